"""A hostile host cannot break the simulation and the estimates: whatever the host's
wheel returns or raises, and however the host rebinds or deletes the names a session
finds anew for every spin (even from inside the wheel), a session plays as the plain
rules play it, on the namespace as it stands at each lookup; a failure hands back its
own exception object; and a session that never ends can be interrupted."""

import itertools
import math
import types
from decimal import Decimal

import pytest
from hypothesis import given, strategies as st

import Varnel
from hostile_support import HOSTILE, FailingHost, HostFailure, Money, namespace_kept, run_python


@pytest.fixture(autouse=True)
def varnel_namespace():
    """Whatever a test does to the namespace is undone, names and order."""
    with namespace_kept(Varnel):
        yield


EVEN = list(range(2, 37, 2))
LOW = list(range(1, 19))
FIRST_DOZEN = list(range(1, 13))
SECOND_DOZEN = list(range(13, 25))


def plain_session(namespace, base_unit, initial_balance, goal, max_loss):
    """One session as the rules read, finding Oddsmere in `namespace` (a dict, or a
    module's namespace) and its spin_wheel anew for every spin."""
    balance = initial_balance
    initial_balance_1 = initial_balance
    bet_amount = round(4 * base_unit, 2)
    if not bet_amount > 0:
        raise ValueError("the first stake must be greater than 0")
    while balance >= (initial_balance - max_loss) + bet_amount and balance < initial_balance + goal:
        try:
            oddsmere = namespace["Oddsmere"]
        except KeyError:
            raise NameError("name 'Oddsmere' is not defined") from None
        result = oddsmere.spin_wheel()
        hits = 0
        balance = balance - bet_amount
        if result in EVEN:
            balance = round(balance + bet_amount / 2, 2)
            hits += 1
        if result in LOW:
            balance = round(balance + bet_amount / 2, 2)
            hits += 1
        if result in FIRST_DOZEN or result in SECOND_DOZEN:
            balance = round(balance + 3 * bet_amount / 4, 2)
            hits += 1
        if hits >= 2 and balance >= initial_balance_1:
            initial_balance_1 = balance
            bet_amount = round(4 * base_unit, 2)
        elif hits < 2:
            bet_amount = round(2 * bet_amount + 4 * base_unit, 2)
    return "yes" if balance >= initial_balance + goal else "no"


def outcome(function, *args):
    try:
        return ("value", function(*args))
    except Exception as error:  # noqa: BLE001 - any error is an outcome here
        if isinstance(error, ValueError) and "first stake" in str(error):
            return ("error", ValueError, "the first stake is not above 0")
        return ("error", type(error), str(error))


# Winning numbers a host's wheel may return.

class EqualsRaises:
    """A winning number whose comparison raises the test's own exception."""

    error = HostFailure("compared")

    def __eq__(self, other):
        raise self.error

    __hash__ = object.__hash__

    def __repr__(self):
        return "EqualsRaises()"


winning_numbers = st.one_of(
    st.integers(0, 36), st.integers(0, 36), st.integers(-2**70, 2**70), st.booleans(),
    st.floats(allow_nan=True, allow_infinity=True),
    st.integers(0, 36).map(float), st.integers(0, 36).map(Decimal), st.integers(0, 36).map(str),
    st.none(), st.just(EqualsRaises()))

money_values = st.one_of(
    st.integers(1, 400), st.floats(0.01, 400).map(lambda x: round(x, 3)),
    st.decimals("0.01", "400", places=2))


class Wheel:
    """The host's wheel: scripted numbers, then zero (every spin lost, so the stake
    grows until the loss floor stops the session); it can fail at a chosen spin."""

    def __init__(self, numbers, fail_at=None, error=None):
        self.numbers = list(numbers)
        self.fail_at = fail_at
        self.error = error
        self.calls = 0

    def __call__(self):
        self.calls += 1
        if self.calls == self.fail_at:
            raise self.error
        return self.numbers[self.calls - 1] if self.calls <= len(self.numbers) else 0


def host_module(wheel):
    module = types.ModuleType("Oddsmere")
    module.spin_wheel = wheel
    return module


@HOSTILE
@given(numbers=st.lists(winning_numbers, max_size=30),
       money=st.tuples(money_values, money_values, money_values, money_values),
       fail_at=st.one_of(st.none(), st.integers(1, 12)))
def test_a_session_on_any_wheel_plays_as_the_plain_rules(monkeypatch, numbers, money, fail_at):
    error = HostFailure("the wheel breaks")
    base_unit, initial_balance, goal, max_loss = money
    base_unit = base_unit / 10 if not isinstance(base_unit, int) else base_unit  # short sessions
    money = (base_unit, initial_balance, goal, max_loss)

    plain_wheel = Wheel(numbers, fail_at, error)
    expected = outcome(plain_session, {"Oddsmere": host_module(plain_wheel)}, *money)
    wheel = Wheel(numbers, fail_at, error)
    monkeypatch.setattr(Varnel, "Oddsmere", host_module(wheel))
    assert outcome(Varnel.Varnel_Simulator, *money) == expected
    assert wheel.calls == plain_wheel.calls, "the same spins are asked for"


def test_the_wheel_s_own_exception_object_reaches_the_caller(monkeypatch):
    error = HostFailure("the wheel breaks")
    monkeypatch.setattr(Varnel, "Oddsmere", host_module(Wheel([31, 31], fail_at=3, error=error)))
    with pytest.raises(HostFailure) as caught:
        Varnel.Varnel_Simulator(1, 100, 10, 50)
    assert caught.value is error


@pytest.mark.parametrize("error", [KeyboardInterrupt(), SystemExit(2), MemoryError()],
                         ids=["a keyboard interrupt", "an exit request", "running out of memory"])
def test_interruptions_raised_by_the_wheel_pass_unchanged(monkeypatch, error):
    monkeypatch.setattr(Varnel, "Oddsmere", host_module(Wheel([], fail_at=1, error=error)))
    with pytest.raises(type(error)) as caught:
        Varnel.Varnel_Simulator(1.0, 100.0, 10.0, 50.0)
    assert caught.value is error


# The names of a session changed from inside the wheel, for each kind of host module.

def as_module(wheel):
    return host_module(wheel)


def as_namespace(wheel):
    return types.SimpleNamespace(spin_wheel=wheel)


class HostModule(types.ModuleType):
    pass


def as_module_subclass(wheel):
    module = HostModule("Oddsmere")
    module.spin_wheel = wheel
    return module


HOST_MODULES = {"a module": as_module, "a plain object": as_namespace,
                "a module of a subclass": as_module_subclass}


class Numbers:
    """A second wheel, for the host to switch to."""

    def __init__(self, number):
        self.number = number

    def __call__(self):
        return self.number


def delete_oddsmere(namespace, oddsmere):
    del namespace["Oddsmere"]


def rebind_oddsmere(namespace, oddsmere):
    namespace["Oddsmere"] = as_namespace(Numbers(2))


def rebind_spin_wheel(namespace, oddsmere):
    oddsmere.spin_wheel = Numbers(20)


def delete_spin_wheel(namespace, oddsmere):
    del oddsmere.spin_wheel


def change_class(namespace, oddsmere):
    if isinstance(oddsmere, types.ModuleType):
        class Switched(types.ModuleType):
            spin_wheel = property(lambda self: Numbers(4))
        oddsmere.__class__ = Switched
        vars(oddsmere).pop("spin_wheel", None)
    else:
        oddsmere.spin_wheel = Numbers(4)


def add_module_getattr(namespace, oddsmere):
    # A module-level __getattr__ answers only for names the module does not hold.
    vars(oddsmere).pop("spin_wheel", None)
    if isinstance(oddsmere, types.ModuleType):
        oddsmere.__getattr__ = lambda name: Numbers(6)
    else:
        oddsmere.spin_wheel = Numbers(6)


def rebind_in_builtins(namespace, oddsmere):
    # With the namespace's binding gone, the built-ins' is the one found.
    import builtins
    del namespace["Oddsmere"]
    builtins.Oddsmere = as_namespace(Numbers(8))


CHANGES = {
    "deleting Oddsmere from the namespace": delete_oddsmere,
    "rebinding Oddsmere in the namespace": rebind_oddsmere,
    "rebinding spin_wheel in the host module": rebind_spin_wheel,
    "deleting spin_wheel from the host module": delete_spin_wheel,
    "changing the host module's class": change_class,
    "adding a module __getattr__": add_module_getattr,
    "binding Oddsmere among the built-ins": rebind_in_builtins,
}


class ChangingWheel:
    """A wheel that loses every spin and makes its change to the names at a chosen spin."""

    def __init__(self, change, at, namespace):
        self.change, self.at, self.namespace = change, at, namespace
        self.oddsmere = None
        self.calls = 0

    def __call__(self):
        self.calls += 1
        if self.calls == self.at:
            self.change(self.namespace, self.oddsmere)
        return 31


@pytest.fixture
def no_builtin_oddsmere():
    import builtins
    yield
    vars(builtins).pop("Oddsmere", None)


@pytest.mark.parametrize("make_host", HOST_MODULES.values(), ids=HOST_MODULES.keys())
@pytest.mark.parametrize("change", CHANGES.values(), ids=CHANGES.keys())
@pytest.mark.parametrize("at", [1, 3])
def test_names_changed_by_the_wheel_apply_from_the_next_spin(
        monkeypatch, no_builtin_oddsmere, make_host, change, at):
    import builtins

    def play(namespace, simulate):
        wheel = ChangingWheel(change, at, namespace)
        wheel.oddsmere = make_host(wheel)
        namespace["Oddsmere"] = wheel.oddsmere
        try:
            return outcome(simulate, 1, 100, 50, 100), wheel.calls
        finally:
            vars(builtins).pop("Oddsmere", None)

    # The plain rules on a dict of their own, with the built-ins as their fallback.
    class PlainNamespace(dict):
        def __missing__(self, name):
            if hasattr(builtins, name):
                return getattr(builtins, name)
            raise KeyError(name)

    plain = PlainNamespace()
    expected = play(plain, lambda *money: plain_session(plain, *money))
    got = play(vars(Varnel), Varnel.Varnel_Simulator)
    assert got == expected


def test_a_wheel_that_reenters_the_simulator_plays_both_sessions(monkeypatch):
    inner = []

    def wheel():
        if not inner:
            inner.append("playing")
            inner.append(Varnel.Varnel_Simulator(1, 100, 1, 50))
        return 2

    monkeypatch.setattr(Varnel, "Oddsmere", types.SimpleNamespace(spin_wheel=wheel))
    assert Varnel.Varnel_Simulator(1, 100, 1, 50) == "yes"
    assert inner == ["playing", "yes"]


# Varnel_Percentage on hostile simulators.

class Simulator:
    """A stand-in Varnel_Simulator with a behaviour per call number."""

    def __init__(self, answer):
        self.answer = answer
        self.calls = 0

    def __call__(self, base_unit, initial_balance, goal, max_loss):
        self.calls += 1
        return self.answer(self.calls)


@pytest.fixture
def one_spin_sessions(monkeypatch):
    """The module's own sessions end after one spin: every spin wins the goal."""
    monkeypatch.setattr(Varnel, "Oddsmere", types.SimpleNamespace(spin_wheel=lambda: 2))


def test_a_simulator_that_rebinds_itself_to_the_module_s_own_hands_over(one_spin_sessions):
    own = Varnel.Varnel_Simulator

    def answer(call):
        if call == 2500:
            Varnel.Varnel_Simulator = own
        return "no"

    Varnel.Varnel_Simulator = Simulator(answer)
    # 2500 sessions of the stand-in answer "no"; the module's own 7500 all win.
    assert Varnel.Varnel_Percentage(1, 100, 1, 50, True) == 75.0


def test_a_simulator_that_deletes_itself_ends_the_estimate_with_name_error(one_spin_sessions):
    def answer(call):
        del Varnel.Varnel_Simulator
        return "yes"

    Varnel.Varnel_Simulator = Simulator(answer)
    with pytest.raises(NameError, match="Varnel_Simulator"):
        Varnel.Varnel_Percentage(1, 100, 1, 50, True)


class YesLike(str):
    pass


class EqualsAnswer:
    """An answer whose comparison gives a value whose truth test raises."""

    error = HostFailure("truth of the comparison")

    def __eq__(self, other):
        outer = self

        class Truth:
            def __bool__(self):
                raise outer.error
        return Truth()

    __hash__ = object.__hash__


ANSWERS = {
    "a str subclass equal to yes counts": (lambda call: YesLike("yes"), ("value", 100.0)),
    "bytes never equal yes": (lambda call: b"yes", ("value", 0.0)),
    "True is not the text yes": (lambda call: True, ("value", 0.0)),
    "None is not yes": (lambda call: None, ("value", 0.0)),
    "every other answer yes gives 50": (lambda call: "yes" if call % 2 else "no", ("value", 50.0)),
    "an answer whose comparison raises ends the estimate":
        (lambda call: EqualsRaises(), ("raises", EqualsRaises.error)),
    "a comparison whose truth test raises ends the estimate":
        (lambda call: EqualsAnswer(), ("raises", EqualsAnswer.error)),
}


@pytest.mark.parametrize("answer, expected", ANSWERS.values(), ids=ANSWERS.keys())
def test_only_answers_equal_to_yes_count(answer, expected):
    Varnel.Varnel_Simulator = simulator = Simulator(answer)
    if expected[0] == "raises":
        with pytest.raises(HostFailure) as caught:
            Varnel.Varnel_Percentage(1, 100, 1, 50, True)
        assert caught.value is expected[1] and simulator.calls == 1
    else:
        assert outcome(Varnel.Varnel_Percentage, 1, 100, 1, 50, True) == expected
        assert simulator.calls == 10000


def test_a_simulator_failing_at_any_session_hands_back_its_exception():
    errors = {}

    def answer(call):
        if call == 4321:
            errors["raised"] = HostFailure("session 4321")
            raise errors["raised"]
        return "yes"

    Varnel.Varnel_Simulator = simulator = Simulator(answer)
    with pytest.raises(HostFailure) as caught:
        Varnel.Varnel_Percentage(1, 100, 1, 50, True)
    assert caught.value is errors["raised"] and simulator.calls == 4321


def test_a_quiet_value_whose_truth_test_raises_prints_nothing(capsys):
    class Quiet:
        def __bool__(self):
            raise EqualsAnswer.error

    with pytest.raises(HostFailure) as caught:
        Varnel.Varnel_Percentage(1, 100, 1, 50, Quiet())
    assert caught.value is EqualsAnswer.error
    assert capsys.readouterr().out == ""


# Varnel_Optimal_Base_Unit on hostile base-unit lists and estimates.

def plain_search(base_units, percentage, initial_balance, goal, max_loss):
    """The search as the rules read, with a candidate's first stake above 0 as a
    further condition of eligibility."""
    percentages = []
    for base_unit in base_units:
        if (base_unit <= goal and base_unit <= initial_balance and base_unit <= max_loss
                and round(4 * base_unit, 2) > 0):
            percentages.append(percentage(base_unit, initial_balance, goal, max_loss, True))
        else:
            percentages.append(0.0)
    max_percentage = max(percentages)
    return base_units[percentages.index(max_percentage)], max_percentage


class Table:
    """get_base_units and Varnel_Percentage of one search, made afresh for each run."""

    def __init__(self, make_units, estimate):
        self.make_units = make_units
        self.estimate = estimate
        self.units = None
        self.estimated = []

    def get_base_units(self, casino, table, currency):
        self.units = self.make_units()
        return self.units

    def percentage(self, base_unit, initial_balance, goal, max_loss, quiet):
        self.estimated.append(base_unit)
        return self.estimate(self, base_unit)


def by_unit(table, base_unit):
    return float(base_unit * 10 % 97)


def growing(table, base_unit):
    # The host's list grows while it is searched, three candidates at most.
    if len(table.units) < 6:
        table.units.append(base_unit + 1)
    return by_unit(table, base_unit)


def shrinking(table, base_unit):
    if table.units:
        table.units.pop()
    return by_unit(table, base_unit)


def failing(table, base_unit):
    raise HostFailure("the estimate fails")


def not_a_float(table, base_unit):
    return None if base_unit == 1 else 3.0


def nan(table, base_unit):
    return math.nan if base_unit == 1 else 3.0


SEARCHES = {
    "a generator is estimated, then cannot be indexed":
        (lambda: (unit for unit in [1, 2, 3]), by_unit),
    "an empty list leaves nothing for max": (list, by_unit),
    "a tuple is a sequence like a list": (lambda: (1, 2, 3), by_unit),
    "a list that grows during the search": (lambda: [1, 2, 3], growing),
    "a list that shrinks during the search": (lambda: [1, 2, 3, 4], shrinking),
    "candidates given as text cannot be compared": (lambda: ["1", "2"], by_unit),
    "a candidate of another number type is compared as it is":
        (lambda: [Decimal("0.5"), 1.5, 2], by_unit),
    "an estimate that fails ends the search": (lambda: [1, 2], failing),
    "an estimate of None cannot be compared by max": (lambda: [1, 2], not_a_float),
    "a NaN estimate is compared as max compares it": (lambda: [1, 2], nan),
    "a mapping is iterated by its keys and indexed by position":
        (lambda: {1: "a", 0: "b"}, by_unit),
}


@pytest.mark.parametrize("make_units, estimate", SEARCHES.values(), ids=SEARCHES.keys())
def test_a_search_over_any_host_list_follows_the_plain_rules(
        monkeypatch, capsys, make_units, estimate):
    money = (100, 50, 20)
    plain = Table(make_units, estimate)
    expected = outcome(lambda: plain_search(plain.get_base_units(None, None, None),
                                            plain.percentage, *money))
    table = Table(make_units, estimate)
    monkeypatch.setattr(Varnel, "Rondaro", types.SimpleNamespace(get_base_units=table.get_base_units))
    monkeypatch.setattr(Varnel, "Varnel_Percentage", table.percentage)
    got = outcome(Varnel.Varnel_Optimal_Base_Unit, "casino", "table", "EUR", *money)
    assert got == expected
    assert table.estimated == plain.estimated
    assert capsys.readouterr().out == "Please wait while calculating the optimal base unit ...\n"


def test_the_estimate_s_own_exception_object_ends_the_search(monkeypatch):
    error = HostFailure("estimate")

    def percentage(*args):
        raise error

    monkeypatch.setattr(Varnel, "Rondaro", types.SimpleNamespace(get_base_units=lambda *a: [1]))
    monkeypatch.setattr(Varnel, "Varnel_Percentage", percentage)
    with pytest.raises(HostFailure) as caught:
        Varnel.Varnel_Optimal_Base_Unit("casino", "table", "EUR", 100, 50, 20)
    assert caught.value is error


# Sessions that never end by the rules stop when the user interrupts them.

NEVER_ENDING = {
    "a float session on a wheel of plain C code": "(1.0, 100.0, float('inf'), 50.0)",
    "a session of ints on a wheel of plain C code": "(1, 100, 10**400, 50)",
    "a Decimal session on a wheel of plain C code":
        "(Decimal(1), Decimal(100), Decimal('Infinity'), Decimal(50))",
}


@pytest.mark.parametrize("money", NEVER_ENDING.values(), ids=NEVER_ENDING.keys())
def test_a_session_that_never_ends_can_be_interrupted(money):
    # Every spin wins and the goal is never reached; the wheel runs no Python code.
    code, out, err = run_python(f"""
        import itertools, types
        from decimal import Decimal
        import Varnel
        Varnel.Oddsmere = types.SimpleNamespace(spin_wheel=itertools.repeat(2).__next__)
        print("ready", flush=True)
        try:
            Varnel.Varnel_Simulator{money}
        except KeyboardInterrupt:
            print("interrupted")
    """, interrupt_after=1.0, timeout=30)
    assert (code, out) == (0, "interrupted\n"), err


def test_an_estimate_of_sessions_that_never_end_can_be_interrupted():
    code, out, err = run_python("""
        import itertools, types
        import Varnel
        Varnel.Oddsmere = types.SimpleNamespace(spin_wheel=itertools.repeat(2).__next__)
        print("ready", flush=True)
        try:
            Varnel.Varnel_Percentage(1.0, 100.0, float("inf"), 50.0, True)
        except KeyboardInterrupt:
            print("interrupted")
    """, interrupt_after=1.0, timeout=30)
    assert (code, out) == (0, "interrupted\n"), err


def test_other_threads_run_while_a_session_never_ends():
    # The host's other thread asks for the interruption: it gets its turn to run.
    code, out, err = run_python("""
        import _thread, itertools, threading, time, types
        import Varnel
        Varnel.Oddsmere = types.SimpleNamespace(spin_wheel=itertools.repeat(2).__next__)

        def stop():
            time.sleep(0.5)
            _thread.interrupt_main()

        threading.Thread(target=stop, daemon=True).start()
        try:
            Varnel.Varnel_Simulator(1.0, 100.0, float("inf"), 50.0)
        except KeyboardInterrupt:
            print("interrupted")
    """, timeout=30)
    assert (code, out) == (0, "interrupted\n"), err


def test_a_search_over_an_endless_list_can_be_interrupted():
    # Every candidate is too large to be estimated; the host's sequence never ends.
    code, out, err = run_python("""
        import itertools, types
        from decimal import Decimal
        import Varnel
        Varnel.Rondaro = types.SimpleNamespace(
            get_base_units=lambda *args: itertools.count(Decimal(1000)))
        print("ready", flush=True)
        try:
            Varnel.Varnel_Optimal_Base_Unit("casino", "table", "EUR", 100, 10, 50)
        except KeyboardInterrupt:
            print("interrupted")
    """, interrupt_after=0.5, timeout=30)
    assert (code, out) == (0, "Please wait while calculating the optimal base unit ...\n"
                           "interrupted\n"), err


def test_itertools_is_a_wheel_like_any_other(monkeypatch):
    monkeypatch.setattr(Varnel, "Oddsmere",
                        types.SimpleNamespace(spin_wheel=itertools.cycle([31, 2, 4]).__next__))
    wheel = itertools.cycle([31, 2, 4]).__next__
    assert Varnel.Varnel_Simulator(1, 100, 10, 50) == plain_session(
        {"Oddsmere": types.SimpleNamespace(spin_wheel=wheel)}, 1, 100, 10, 50)


# Money values of the host's own number type, failing at any of their operations.

def money_of(values, host):
    return tuple(Money(value, host) for value in values)


def run_counted(function, *args):
    """("value", result) or ("raised", exception object)."""
    try:
        return ("value", function(*args))
    except HostFailure as error:
        return ("raised", error)


plain_money = st.tuples(st.sampled_from([0.5, 1.0, 2.5]), st.sampled_from([40.0, 100.0]),
                        st.sampled_from([-1.0, 2.0, 10.0]), st.sampled_from([3.0, 20.0, 60.0]))


@HOSTILE
@given(values=plain_money, numbers=st.lists(st.integers(0, 36), max_size=15), data=st.data())
def test_money_failing_at_any_operation_fails_the_session_at_that_operation(
        monkeypatch, values, numbers, data):
    counter = FailingHost(0)
    clean = run_counted(plain_session, {"Oddsmere": host_module(Wheel(numbers))},
                        *money_of(values, counter))
    fail_at = data.draw(st.integers(1, counter.count + 1), label="fail_at")

    plain_host = FailingHost(fail_at)
    expected = run_counted(plain_session, {"Oddsmere": host_module(Wheel(numbers))},
                           *money_of(values, plain_host))
    host = FailingHost(fail_at)
    monkeypatch.setattr(Varnel, "Oddsmere", host_module(Wheel(numbers)))
    got = run_counted(Varnel.Varnel_Simulator, *money_of(values, host))
    if plain_host.failed:
        assert got == ("raised", host.error)
    else:
        assert got == expected == clean
    assert host.count == plain_host.count, "the same operations, in the same order"


@pytest.mark.parametrize("fail_at", [1, 7, 12_345, 99_999])
def test_an_estimate_on_failing_money_hands_back_the_failure(monkeypatch, fail_at):
    # A goal already reached: every session ends before its first spin.
    monkeypatch.setattr(Varnel, "Oddsmere", host_module(Wheel([])))
    host = FailingHost(fail_at)
    result = run_counted(Varnel.Varnel_Percentage, *money_of((1.0, 100.0, -1.0, 20.0), host), True)
    assert result == ("raised", host.error) and host.count == fail_at


@HOSTILE
@given(units=st.lists(st.sampled_from([0.5, 1.0, 5.0, 500.0]), min_size=1, max_size=5),
       fail_at=st.integers(1, 40))
def test_a_search_on_failing_candidates_hands_back_the_failure(monkeypatch, units, fail_at):
    def search(host):
        table = Table(lambda: [Money(unit, host) for unit in units], by_money)
        return table, run_counted(plain_search, table.get_base_units(None, None, None),
                                  table.percentage, 100.0, 50.0, 20.0)

    def by_money(table, base_unit):
        return float(base_unit.value)

    plain_host = FailingHost(fail_at)
    plain, expected = search(plain_host)
    host = FailingHost(fail_at)
    table = Table(lambda: [Money(unit, host) for unit in units], by_money)
    monkeypatch.setattr(Varnel, "Rondaro", types.SimpleNamespace(get_base_units=table.get_base_units))
    monkeypatch.setattr(Varnel, "Varnel_Percentage", table.percentage)
    monkeypatch.setattr(Varnel, "print", lambda *args: None, raising=False)
    got = run_counted(Varnel.Varnel_Optimal_Base_Unit, "casino", "table", "EUR", 100.0, 50.0, 20.0)
    if plain_host.failed:
        assert got == ("raised", host.error)
    else:
        assert got[0] == expected[0] == "value"
        # The host's own object at the position the plain rules chose (found by identity:
        # comparing money values is a host operation).
        position = next(i for i, unit in enumerate(plain.units) if unit is expected[1][0])
        assert got[1][0] is table.units[position]
        assert got[1][1] == expected[1][1]
    assert host.count == plain_host.count


# Several host threads at once.

def test_estimates_on_several_threads_are_those_of_one_thread(monkeypatch):
    import threading

    local = threading.local()
    monkeypatch.setattr(Varnel, "Oddsmere", types.SimpleNamespace(spin_wheel=lambda: local.wheel()))
    kinds = {  # per thread: a wheel of Python code or of plain C code, and money values
        "python": (lambda: Wheel(list(range(37)) * 2000), (1, 100, 10, 50)),
        "c": (lambda: itertools.cycle(range(37)).__next__, (0.5, 50.0, 5.0, 30.0)),
    }

    def estimate(kind):
        make_wheel, money = kinds[kind]
        local.wheel = make_wheel()
        return Varnel.Varnel_Percentage(*money, True)

    alone = {kind: estimate(kind) for kind in kinds}
    results, errors = {}, []

    def worker(index, kind):
        try:
            results[index] = (kind, estimate(kind))
        except BaseException as error:  # noqa: BLE001 - reported below
            errors.append(error)

    threads = [threading.Thread(target=worker, args=(i, kind))
               for i, kind in enumerate(["python", "c"] * 3)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(60)
    assert errors == [] and len(results) == len(threads)
    assert all(value == alone[kind] for kind, value in results.values())


def test_a_simulator_that_starts_the_estimate_again_ends_in_recursion_error():
    # Without a limit of its own the nesting would exhaust the C stack: it must end in
    # the interpreter's RecursionError, in a process that stays alive.
    code, out, err = run_python("""
        import Varnel
        Varnel.Varnel_Simulator = lambda *money: Varnel.Varnel_Percentage(*money, True)
        try:
            Varnel.Varnel_Percentage(1, 100, 10, 50, True)
        except RecursionError:
            print("RecursionError")
    """)
    assert (code, out) == (0, "RecursionError\n"), err
