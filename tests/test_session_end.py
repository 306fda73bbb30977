"""The end of a session: the continuation test, the outcome label, the duration and
date, the records and e-mail handed to the host in order, and errors passed through: a
host call or a money operation failing at any point ends the session with that very
exception and nothing after it."""

import datetime
import decimal

import pytest
from hypothesis import given, strategies as st

import Varnel
from scripted_host import assert_raises_as_python, endless_host, play_on
from support import ERROR, FAILING_MONEY, HOSTILE, FailingHost, HostFailure, Raises, money_of

STOPS = [
    # parameters, results, label, spins, balances
    (dict(goal=0), [], "Won", [0], [100]),
    (dict(goal=-5), [], "Won", [0], [100]),
    (dict(max_loss=3), [], "Tied", [0], [100]),
    (dict(max_color=3), [], "Tied", [0], [100]),
    (dict(goal=1), [20], "Won", [0, 1], [100, 101]),
    (dict(max_loss=10), [31], "Lost", [0, 1], [100, 96]),
    (dict(max_loss=11), [20, 19], "Tied", [0, 1, 2], [100, 101, 100]),
    (dict(max_color=10), [20, 31], "Table Limit", [0, 1, 2], [100, 101, 97]),
    (dict(max_color=10), [20, 19], "Tied", [0, 1, 2], [100, 101, 100]),
    (dict(max_loss=16, goal=5), [31, 2], "Won", [0, 1, 2], [100, 96, 105]),
]


class TestStop:
    @pytest.mark.parametrize(
        "parameters, results, label, spins, balances",
        STOPS,
        ids=[
            "a goal of 0 plays no pass and is won",
            "a negative goal plays no pass and is won",
            "a loss limit below the first stake plays no pass and ties",
            "a first stake above the table limit plays no pass and ties",
            "a balance exactly at the goal is won",
            "the loss floor ends a session below the start as lost",
            "the loss floor at exactly the start balance ties",
            "the table limit below the start balance",
            "the table limit at exactly the start balance ties",
            "a balance exactly one stake above the loss floor plays another pass",
        ],
    )
    def test_stop_and_label(self, host, parameters, results, label, spins, balances):
        parameters = dict(parameters)
        host.max_color = parameters.pop("max_color", 500)
        host.results = list(results)
        host.play(**parameters)
        assert host.record()["result"] == label
        assert host.statistics() == (spins, balances)
        assert host.names()[-3:] == ["save_data", "send_email", "run"]
        assert host.calls("update_graph")[-1].args == ("Qor Varnel", spins, balances, 0)

    @pytest.mark.parametrize("answer, operation", [
        pytest.param("500", lambda: 4 <= "500", id="a maximum colour bet given as text"),
    ])
    def test_a_limit_of_the_wrong_type_raises_the_interpreter_s_error(self, host, answer,
                                                                      operation):
        host.answers["max_bets"] = lambda casino, table: [0] * 6 + [answer]
        assert_raises_as_python(host, operation)

    def test_a_maximum_colour_bet_whose_comparison_raises_hands_back_its_exception(self, host):
        host.max_color = Raises(ERROR)
        with pytest.raises(HostFailure) as caught:
            host.play()
        assert caught.value is ERROR

    def test_the_last_pass_settling_nothing_repeats_the_spin_count(self, host):
        host.closed = [True, False]
        host.results = [20]
        host.play(max_loss=6)
        assert host.statistics() == ([0, 1, 1], [100, 101, 97])
        assert host.record()["result"] == "Lost"


class StillClock(datetime.datetime):
    """A clock that stands a second before midnight: the date a session is given does not
    depend on the day the test runs, nor move while it runs."""

    @classmethod
    def now(cls, tz=None):
        return cls(2025, 3, 7, 23, 59, 59)


class TestReport:
    def test_calls_at_the_end_in_order_with_their_values(self, host, monkeypatch):
        monkeypatch.delenv("VARNEL_SENDER", raising=False)
        monkeypatch.setattr(Varnel, "datetime", StillClock)
        host.results = [20]
        host.play(goal=1)
        end = host.log[-9:]
        assert [c.name for c in end] == [
            "update_graph", "keep_alive", "time", "format_time", "save_balance",
            "save_balance", "save_data", "send_email", "run",
        ]
        record = host.record()
        today = "07/03/2025"
        assert host.calls("save_data")[0].args[0] == [
            today, "Casino Nord", "Qor Varnel", 1, 100, 1, 101.0, "Won", "0 s",
        ]
        assert record["date"] == today
        (email,) = host.calls("send_email")
        assert email.args == (
            "Casino Nord", "Table 7", "player@example.com", "Won", "EUR", 1, 100, 101.0, 1,
            "0 s", "Qor Varnel",
        )
        assert email.kwargs == {"from_addr": "varnel-reports@localhost"}

    def test_the_sender_is_a_setting(self, host, monkeypatch):
        monkeypatch.setenv("VARNEL_SENDER", "reports@casino.example")
        host.max_color = 0
        host.play()
        assert host.calls("send_email")[0].kwargs == {"from_addr": "reports@casino.example"}

    def test_the_session_lists_themselves_are_shown_and_saved(self, host):
        host.results = [31, 20, 2]
        host.play(goal=8)
        graphs = [c for c in host.raw if c.name == "update_graph"]
        spins, balances = (c.args[0] for c in host.raw if c.name == "save_balance")
        assert all(g.args[1] is spins and g.args[2] is balances for g in graphs[1:])
        assert all(g.args[0] == "Qor Varnel" for g in graphs)
        assert spins == [0, 1, 2, 3]

    def test_a_window_that_mutates_the_lists_it_was_handed_does_not_disturb_the_session(
        self, host
    ):
        handed = []

        def update_graph(name, spins, balances, stake):
            handed.append((spins, balances))
            spins.clear()
            balances.append("junk")
            balances[0] = None

        host.answers["update_graph"] = update_graph
        host.results, host.after_results = [31, 2, 20], 0
        host.play()
        spins, balances = (c.args[0] for c in host.raw if c.name == "save_balance")
        # The session's own lists, as the host left them, with what the session appended.
        assert all(pair[0] is spins and pair[1] is balances for pair in handed[1:])
        assert spins == []
        assert balances[-2:] == [host.record()["balance"], "junk"]

    def test_duration_is_truncated_to_whole_seconds(self, host):
        host.clock = [1000.0, 1125.9]
        host.max_color = 0
        host.play()
        (call,) = host.calls("format_time")
        assert call.args == (125,) and type(call.args[0]) is int
        assert host.record()["total_time"] == "125 s"

    @pytest.mark.parametrize("clock, operation", [
        pytest.param("now", lambda: "now" - "now", id="a clock that gives text"),
        pytest.param(float("nan"), lambda: int(float("nan") - float("nan")),
                     id="a clock that gives NaN"),
    ])
    def test_a_clock_of_the_wrong_type_raises_the_interpreter_s_error(self, host, clock,
                                                                      operation):
        host.answers["time"] = lambda: clock
        host.results, host.after_results = [31], 0
        assert_raises_as_python(host, operation)

    def test_a_clock_rebound_by_a_pause_is_the_one_asked_at_the_end(self, host):
        asked = []

        class OtherClock:
            @staticmethod
            def time():
                asked.append("time")
                return 2000.0

            @staticmethod
            def sleep(seconds):
                asked.append(seconds)

        host.light = [True]
        host.max_color = 0
        host.answers["sleep"] = lambda seconds: setattr(Varnel, "time", OtherClock)
        host.play()
        # The first pause (the voice prompt's 7 s) rebinds time: every later pause and the
        # end's clock are the new binding's.
        assert asked and asked[-1] == "time"
        assert host.calls("format_time")[0].args == (2000 - 1000,)

    def test_date_is_today_as_day_month_year(self, host, monkeypatch):
        monkeypatch.setattr(Varnel, "datetime", StillClock)
        host.max_color = 0
        host.play()
        assert host.record()["date"] == "07/03/2025"

    def test_without_live_stats_the_session_returns_after_the_email(self, host):
        host.max_color = 0
        assert host.play(liveStats=False) is None
        assert host.names()[-4:] == ["save_balance", "save_balance", "save_data", "send_email"]
        assert "update_graph" not in host.names()


FAILING = [
    "max_bets", "size", "is_light", "mute", "sleep", "Vistrel", "update_graph", "can_I_bet",
    "click_at", "find_best_combination", "click_at_base_unit", "click_on_even",
    "click_on_twelve", "bet_time_closed", "result_check", "print", "la_partage_tables",
    "format_time", "save_balance", "save_data", "send_email", "run",
]


END = ["format_time", "save_balance", "save_balance", "save_data", "send_email", "run"]


class TestErrors:
    @pytest.mark.parametrize("failing", FAILING, ids=[f"{name} fails" for name in FAILING])
    def test_an_error_ends_the_session_at_once_and_unchanged(self, host, failing):
        error = RuntimeError(f"{failing} broke")
        host.failures[failing] = error
        host.light = [True]
        host.results = [31, 2]
        with pytest.raises(RuntimeError) as raised:
            host.play(goal=1)
        assert raised.value is error
        names = host.names()
        assert names[-1] == failing
        if failing in END:
            done = END[: END.index(failing) + 1]
            assert names[-len(done) :] == done
        else:
            assert not set(END) & set(names)

    def test_an_arithmetic_error_passes_through_with_nothing_saved(self, host):
        # A float balance and a decimal stake cannot be added in the continuation test.
        with pytest.raises(TypeError, match="unsupported operand"):
            host.play(base_unit=decimal.Decimal(1), initial_balance=100.0)
        assert host.names()[-1] == "keep_alive"
        assert not set(END) & set(host.names())

    def test_a_failing_comparison_of_the_winning_number_passes_through(self, host):
        error = ZeroDivisionError("no comparison")

        class Unreadable:
            __hash__ = None

            def __eq__(self, other):
                raise error

            def __str__(self):
                return "?"

        host.results = [Unreadable()]
        with pytest.raises(ZeroDivisionError) as raised:
            host.play()
        assert raised.value is error
        assert host.names()[-1] == "print"
        assert not set(END) & set(host.names())


# A host whose table follows short scripts; past them every spin is zero until a limit
# stops the session.
tables = st.fixed_dictionaries(dict(
    results=st.lists(st.integers(0, 36), max_size=12),
    can_bet=st.lists(st.booleans(), max_size=4),
    closed=st.lists(st.booleans(), max_size=4),
    light=st.integers(0, 2).map(lambda n: [True] * n),
    la_partage=st.sampled_from([[], ["Table 7"]]),
    max_color=st.sampled_from([500, 60, 4]),
))

INTERRUPTIONS = {
    "an ordinary error": lambda: HostFailure("the host fails"),
    "a keyboard interrupt": KeyboardInterrupt,
    "an exit request": lambda: SystemExit(3),
    "running out of memory": MemoryError,
}


@HOSTILE
@given(table=tables, number=st.sampled_from(["V1", "V2"]), live=st.booleans(),
       error=st.sampled_from(list(INTERRUPTIONS)), data=st.data())
def test_a_host_call_failing_at_any_point_ends_the_session_with_its_exception(
        monkeypatch, table, number, live, error, data):
    clean = endless_host(**table)
    assert play_on(monkeypatch, clean, number=number, liveStats=live) is None
    fail_at = data.draw(st.integers(1, len(clean.log) + 1), label="fail_at")
    failing = FailingHost(fail_at, INTERRUPTIONS[error]())
    host = endless_host(failing, **table)
    try:
        result = play_on(monkeypatch, host, number=number, liveStats=live)
    except BaseException as raised:  # noqa: BLE001 - whatever the host raised
        assert raised is failing.error
        assert host.log == clean.log[:fail_at], "nothing happens after the failing call"
    else:
        assert result is None and fail_at > len(clean.log)
        assert host.log == clean.log


@HOSTILE
@given(table=tables, values=FAILING_MONEY, data=st.data())
def test_money_failing_at_any_operation_ends_the_session_with_that_failure(
        monkeypatch, table, values, data):
    def money(host):
        return dict(zip(["base_unit", "initial_balance", "goal", "max_loss"],
                        money_of(values, host)))

    counter = FailingHost(0)
    clean = endless_host(**table)
    assert play_on(monkeypatch, clean, **money(counter)) is None
    fail_at = data.draw(st.integers(1, counter.count + 1), label="fail_at")
    failing = FailingHost(fail_at)
    host = endless_host(**table)
    try:
        play_on(monkeypatch, host, **money(failing))
    except HostFailure as raised:
        assert raised is failing.error
        # No host call after the failing operation (names only: comparing the logged
        # money values would be operations too).
        names = host.names()
        assert names == clean.names()[:len(names)]
    else:
        assert fail_at > counter.count
        assert host.names() == clean.names()
