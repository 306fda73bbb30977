"""A hostile host cannot break a live session: a host call that fails at any point ends
the session with that very exception and nothing after it; answers of the wrong shape
or type raise what the interpreter raises for them, or are played as the values they
are; names rebound or deleted in the middle of a session take effect at their next
lookup; and a session that waits can always be interrupted."""

import operator

import pytest
from hypothesis import given, strategies as st

import Varnel
from hostile_support import (HOSTILE, SESSION, FailingHost, HostFailure, Money, SessionHost,
                             namespace_kept, run_python, time_limit)

@pytest.fixture(autouse=True)
def varnel_namespace():
    """Whatever a test does to the namespace is undone, names and order."""
    with namespace_kept(Varnel):
        yield


ERRORS = {
    "an ordinary error": lambda: HostFailure("the host fails"),
    "a keyboard interrupt": KeyboardInterrupt,
    "an exit request": lambda: SystemExit(3),
    "running out of memory": MemoryError,
}


def play(monkeypatch, host, **parameters):
    with monkeypatch.context() as patch, time_limit(20):
        host.install(patch, Varnel)
        return Varnel.Varnel_Strategy(**{**SESSION, **parameters})


@st.composite
def tables(draw):
    """Short scripts of a table; past them every spin is zero until a limit stops."""
    return dict(
        results=draw(st.lists(st.integers(0, 36), max_size=12)),
        can_bet=draw(st.lists(st.booleans(), max_size=4)),
        closed=draw(st.lists(st.booleans(), max_size=4)),
        light=draw(st.integers(0, 2)),
        la_partage=draw(st.booleans()),
        max_color=draw(st.sampled_from([500, 60, 4])),
    )


@HOSTILE
@given(table=tables(), number=st.sampled_from(["V1", "V2"]), live=st.booleans(),
       error=st.sampled_from(list(ERRORS)), data=st.data())
def test_a_host_call_failing_at_any_point_ends_the_session_with_its_exception(
        monkeypatch, table, number, live, error, data):
    clean = SessionHost(**table)
    assert play(monkeypatch, clean, number=number, liveStats=live) is None
    fail_at = data.draw(st.integers(1, len(clean.log) + 1), label="fail_at")
    failing = FailingHost(fail_at, ERRORS[error]())
    host = SessionHost(failing, **table)
    try:
        result = play(monkeypatch, host, number=number, liveStats=live)
    except BaseException as raised:  # noqa: BLE001 - whatever the host raised
        assert raised is failing.error
        assert host.log == clean.log[:fail_at], "nothing happens after the failing call"
    else:
        assert result is None and fail_at > len(clean.log)
        assert host.log == clean.log


# Answers of the wrong shape or type: the session raises what the interpreter raises
# for the same operation, or plays the value as it is.

class Raises:
    """A value whose comparison, truth test and text raise the test's own exception."""

    def __init__(self, error):
        self.error = error

    def __eq__(self, other):
        raise self.error

    __lt__ = __le__ = __gt__ = __ge__ = __eq__

    def __bool__(self):
        raise self.error

    def __str__(self):
        raise self.error

    __hash__ = object.__hash__


class RaisingIterable:
    """An iterable whose __iter__ raises the test's own TypeError."""

    def __init__(self, error):
        self.error = error

    def __iter__(self):
        raise self.error


class Pairs:
    """A breakdown whose items() yields exactly the given items."""

    def __init__(self, *items):
        self._items = items

    def items(self):
        return iter(self._items)


def python_error(operation):
    """(type, text) of the error the interpreter raises for `operation`."""
    try:
        operation()
    except Exception as error:  # noqa: BLE001 - the interpreter's error is the point
        return type(error), str(error)
    raise AssertionError("the operation raised nothing")


def unpack(value):
    width, height = value


def chips(breakdown):
    for chip, count in breakdown.items():
        for _ in range(count):
            pass


def generator():
    yield 500


WRONG_SHAPES = {
    "max_bets without item 6":
        ("max_bets", lambda c, t: (1, 2, 3), lambda: (1, 2, 3)[6]),
    "max_bets as a mapping without key 6":
        ("max_bets", lambda c, t: {}, lambda: {}[6]),
    "max_bets as None":
        ("max_bets", lambda c, t: None, lambda: operator.getitem(None, 6)),
    "max_bets as a generator":
        ("max_bets", lambda c, t: generator(), lambda: generator()[6]),
    "a maximum colour bet given as text":
        ("max_bets", lambda c, t: [0] * 6 + ["500"], lambda: 4 <= "500"),
    "a screen size of one value":
        ("size", lambda: (1920,), lambda: unpack((1920,))),
    "a screen size of three values":
        ("size", lambda: (1920, 1080, 32), lambda: unpack((1920, 1080, 32))),
    "a screen size of None":
        ("size", lambda: None, lambda: unpack(None)),
    "a screen size of a number":
        ("size", lambda: 1920, lambda: unpack(1920)),
    "a screen size given as text":
        ("size", lambda: ("1920", "1080"), lambda: "1920" / 2),
    "a breakdown with a float count":
        ("find_best_combination", lambda *a: {1: 1.0}, lambda: chips({1: 1.0})),
    "a breakdown with a count given as text":
        ("find_best_combination", lambda *a: Pairs("ab"), lambda: chips(Pairs("ab"))),
    "a breakdown whose item is a single value":
        ("find_best_combination", lambda *a: Pairs((1,)), lambda: chips(Pairs((1,)))),
    "a breakdown whose item has three values":
        ("find_best_combination", lambda *a: Pairs((1, 1, 1)), lambda: chips(Pairs((1, 1, 1)))),
    "a breakdown whose item is a number":
        ("find_best_combination", lambda *a: Pairs(5), lambda: chips(Pairs(5))),
    "a breakdown without items":
        ("find_best_combination", lambda *a: [(1, 1)], lambda: chips([(1, 1)])),
    "a breakdown whose items are not iterable":
        ("find_best_combination", lambda *a: Pairs.__new__(Pairs), lambda: chips(Pairs.__new__(Pairs))),
    "a La Partage list that is a number":
        ("la_partage_tables", lambda: 7, lambda: "Table 7" in 7),
    "a clock that gives text":
        ("time", lambda: "now", lambda: "now" - "now"),
    "a clock that gives NaN":
        ("time", lambda: float("nan"), lambda: int(float("nan") - float("nan"))),
}


@pytest.mark.parametrize("name, answer, operation", WRONG_SHAPES.values(), ids=WRONG_SHAPES.keys())
def test_an_answer_of_the_wrong_shape_raises_the_interpreter_s_error(
        monkeypatch, name, answer, operation):
    host = SessionHost(results=[31])
    host.answers[name] = answer
    expected = python_error(operation)
    with pytest.raises(expected[0]) as caught:
        play(monkeypatch, host)
    assert str(caught.value) == expected[1]


def test_a_count_beyond_any_machine_size_ends_the_session_with_overflow_error(monkeypatch):
    host = SessionHost()
    host.answers["find_best_combination"] = lambda *args: {1: 10**30}
    with pytest.raises(OverflowError):
        play(monkeypatch, host)
    assert "click_on_first_half" not in host.names()


ERROR = HostFailure("raised by the host's own value")

RAISING_VALUES = {
    "a light answer whose truth test raises": ("is_light", lambda c, t: Raises(ERROR)),
    "a betting-window answer whose truth test raises": ("can_I_bet", lambda c, t, k: Raises(ERROR)),
    "a winning number whose text raises": ("result_check", lambda c, t, w: Raises(ERROR)),
    "a maximum colour bet whose comparison raises":
        ("max_bets", lambda c, t: [0] * 6 + [Raises(ERROR)]),
}


@pytest.mark.parametrize("name, answer", RAISING_VALUES.values(), ids=RAISING_VALUES.keys())
def test_a_value_that_raises_hands_back_its_own_exception(monkeypatch, name, answer):
    host = SessionHost(results=[31])
    host.answers[name] = answer
    with pytest.raises(HostFailure) as caught:
        play(monkeypatch, host)
    assert caught.value is ERROR


def test_the_screen_size_iterable_s_own_type_error_reaches_the_host(monkeypatch):
    error = TypeError("the host's own TypeError")
    host = SessionHost()
    host.answers["size"] = lambda: RaisingIterable(error)
    with pytest.raises(TypeError) as caught:
        play(monkeypatch, host)
    assert caught.value is error


class EqualsRaises:
    """A winning number whose comparison raises, whose text is fine."""

    def __eq__(self, other):
        raise ERROR

    __hash__ = object.__hash__

    def __str__(self):
        return "?"


def test_a_winning_number_whose_comparison_raises_hands_back_its_exception(monkeypatch):
    host = SessionHost(results=[EqualsRaises()])
    with pytest.raises(HostFailure) as caught:
        play(monkeypatch, host)
    assert caught.value is ERROR


PLAYED_AS_THEY_ARE = {
    "a winning number of None wins nothing": ([None], ("print", ("result:None",), {})),
    "a winning number given as text wins nothing": (["20"], ("print", ("result:20",), {})),
    "a float winning number is the number it equals": ([20.0], ("print", ("result:20.0",), {})),
    "True is the number 1": ([True], ("print", ("result:True",), {})),
}


@pytest.mark.parametrize("results, printed", PLAYED_AS_THEY_ARE.values(),
                         ids=PLAYED_AS_THEY_ARE.keys())
def test_winning_numbers_of_any_type_are_compared_as_the_interpreter_does(
        monkeypatch, results, printed):
    host = SessionHost(results=results)
    assert play(monkeypatch, host, liveStats=False) is None
    assert host.log.count(printed) == 1
    first = host.log.index(printed)
    won = results[0] in range(1, 19) or results[0] in (20, 22, 24)
    # A won spin at the peak starts afresh with base placement, a lost one doubles up.
    next_placement = [name for name, _, _ in host.log[first:]
                      if name in ("find_best_combination", "click_at_repeat")][0]
    assert next_placement == ("find_best_combination" if won else "click_at_repeat")


@pytest.mark.parametrize("count, spot_clicks", [(-3, 0), (0, 0), (True, 4), (2, 8)],
                         ids=["a negative count clicks no spot", "a count of 0 clicks no spot",
                              "True counts once", "a count of 2 clicks two sequences"])
def test_counts_are_repetitions_as_a_range_makes_them(monkeypatch, count, spot_clicks):
    host = SessionHost(results=[2], max_color=4)
    host.answers["find_best_combination"] = lambda *args: {1: count}
    play(monkeypatch, host, goal=1)
    clicks = [n for n in host.names() if n.startswith("click_on_")]
    assert len(clicks) == spot_clicks


# Host code that changes the namespace or the session's lists during the session.

def test_a_window_that_mutates_the_lists_it_was_handed_does_not_disturb_the_session(monkeypatch):
    host = SessionHost(results=[31, 2, 20])
    handed = []

    def update_graph(name, spins, balances, stake):
        handed.append((spins, balances))
        spins.clear()
        balances.append("junk")
        balances[0] = None

    host.answers["update_graph"] = update_graph
    saved, records = [], []
    host.answers["save_balance"] = saved.append
    host.answers["save_data"] = records.append
    assert play(monkeypatch, host) is None
    spins, balances = saved
    # The session's own lists, as the host left them, with what the session appended.
    assert all(pair[0] is spins and pair[1] is balances for pair in handed[1:])
    assert spins == []
    assert balances[-2:] == [records[0][6], "junk"]


def test_a_host_that_deletes_rondaro_mid_session_gets_name_error_at_the_next_lookup(monkeypatch):
    host = SessionHost()

    def mute(casino, table):
        del Varnel.Rondaro

    host.answers["mute"] = mute
    host.answers["is_light"] = lambda casino, table: True
    with pytest.raises(NameError, match="name 'Rondaro' is not defined"):
        play(monkeypatch, host)
    assert host.names()[-1] == "mute"


def test_a_clock_rebound_by_a_pause_is_the_one_asked_at_the_end(monkeypatch):
    host = SessionHost(light=1)
    asked = []

    class OtherClock:
        @staticmethod
        def time():
            asked.append("time")
            return 2000.0

        @staticmethod
        def sleep(seconds):
            asked.append(seconds)

    host.answers["sleep"] = lambda seconds: setattr(Varnel, "time", OtherClock)
    formatted = []
    host.answers["format_time"] = formatted.append
    play(monkeypatch, host)
    # The first pause (the voice prompt's 7 s) rebinds time: every later pause and the
    # end's clock are the new binding's.
    assert asked and asked[-1] == "time"
    assert formatted == [2000 - 1000]


def test_a_session_rebinding_its_own_name_plays_on(monkeypatch):
    host = SessionHost(results=[2], max_color=4)
    original = Varnel.Varnel_Strategy
    host.answers["click_at"] = lambda x, y: setattr(Varnel, "Varnel_Strategy", None)
    monkeypatch.setattr(Varnel, "Varnel_Strategy", original)
    with monkeypatch.context() as patch, time_limit(20):
        host.install(patch, Varnel)
        assert original(**{**SESSION, "goal": 1}) is None
    assert host.names()[-1] == "run"


def test_a_deleted_print_is_the_built_in_one(monkeypatch, capsys):
    host = SessionHost(results=[2], max_color=4)
    with monkeypatch.context() as patch, time_limit(20):
        host.install(patch, Varnel)
        patch.delattr(Varnel, "print")
        Varnel.Varnel_Strategy(**{**SESSION, "goal": 1})
    assert capsys.readouterr().out == "result:2\n"


# Re-entry and waits.

def test_a_host_call_that_starts_the_session_again_ends_in_recursion_error():
    code, out, err = run_python("""
        import Varnel
        from hostile_support import SESSION, SessionHost

        class Patch:
            def setattr(self, obj, name, value, raising=True):
                setattr(obj, name, value)

        host = SessionHost()
        host.answers["max_bets"] = lambda casino, table: Varnel.Varnel_Strategy(**SESSION)
        host.install(Patch(), Varnel)
        try:
            Varnel.Varnel_Strategy(**SESSION)
        except RecursionError:
            print("RecursionError")
    """)
    assert (code, out) == (0, "RecursionError\n"), err


def test_the_wait_for_the_saved_form_can_be_interrupted(tmp_path):
    # The host never saves the form: the session waits, and Ctrl+C must end it.
    appdata = tmp_path / "appdata"
    (appdata / "Trevanta_Roulette").mkdir(parents=True)
    (appdata / "Trevanta_Roulette" / "form_data.txt").write_bytes(b"")
    code, out, err = run_python(f"""
        import os
        os.environ["APPDATA"] = {str(appdata)!r}
        import Varnel
        from hostile_support import SESSION, SessionHost

        class Patch:
            def setattr(self, obj, name, value, raising=True):
                setattr(obj, name, value)

        SessionHost().install(Patch(), Varnel)
        print("ready", flush=True)
        try:
            Varnel.Varnel_Strategy(**{{**SESSION, "number": 0}})
        except KeyboardInterrupt:
            print("interrupted")
    """, interrupt_after=1.0, timeout=30)
    assert (code, out) == (0, "interrupted\n"), err


# Money values of the host's own number type, failing at any of their operations.

@HOSTILE
@given(table=tables(), values=st.tuples(st.sampled_from([0.5, 1.0, 2.5]), st.sampled_from([40.0, 100.0]),
                                        st.sampled_from([-1.0, 2.0, 10.0]),
                                        st.sampled_from([3.0, 20.0, 60.0])),
       data=st.data())
def test_money_failing_at_any_operation_ends_the_session_with_that_failure(
        monkeypatch, table, values, data):
    def money(host):
        return dict(zip(["base_unit", "initial_balance", "goal", "max_loss"],
                        (Money(value, host) for value in values)))

    counter = FailingHost(0)
    clean = SessionHost(**table)
    assert play(monkeypatch, clean, **money(counter)) is None
    fail_at = data.draw(st.integers(1, counter.count + 1), label="fail_at")
    failing = FailingHost(fail_at)
    host = SessionHost(**table)
    try:
        play(monkeypatch, host, **money(failing))
    except HostFailure as raised:
        assert raised is failing.error
        # No host call after the failing operation (names only: comparing the logged
        # money values would be operations too).
        names = host.names()
        assert names == clean.names()[:len(names)]
    else:
        assert fail_at > counter.count
        assert host.names() == clean.names()
