"""Varnel_Simulator: one offline session on the host's spins, with the interpreter's
arithmetic on the values as passed, whatever their number type, and the host's names
found anew for every spin."""

import builtins
import gc
import inspect
import math
import sys
import types
from decimal import Decimal
from fractions import Fraction

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import Varnel


# ---------------------------------------------------------------------------------
# The rules in plain Python, as the oracle of every comparison below

def reference_session(base_unit, initial_balance, goal, max_loss, spin_wheel):
    """One session as the rules read; returns the answer and the trace of
    (winning number, balance after the spin, stake of the next spin)."""
    balance = initial_balance
    initial_balance_1 = initial_balance
    bet_amount = round(4 * base_unit, 2)
    if not bet_amount > 0:
        raise ValueError("the first stake must be greater than 0")
    Even = list(range(2, 37, 2))
    Low = list(range(1, 19))
    First_Dozen = list(range(1, 13))
    Second_Dozen = list(range(13, 25))
    trace = []
    while balance >= (initial_balance - max_loss) + bet_amount and balance < initial_balance + goal:
        result = spin_wheel()
        hits = 0
        balance = balance - bet_amount
        if result in Even:
            balance = round(balance + bet_amount / 2, 2)
            hits += 1
        if result in Low:
            balance = round(balance + bet_amount / 2, 2)
            hits += 1
        if result in First_Dozen or result in Second_Dozen:
            balance = round(balance + 3 * bet_amount / 4, 2)
            hits += 1
        if hits >= 2 and balance >= initial_balance_1:
            initial_balance_1 = balance
            bet_amount = round(4 * base_unit, 2)
        elif hits >= 2 and balance < initial_balance_1:
            pass
        elif hits < 2:
            bet_amount = round(2 * bet_amount + 4 * base_unit, 2)
        trace.append((result, balance, bet_amount))
    return ("yes" if balance >= initial_balance + goal else "no"), trace


class SpinsRanOut(Exception):
    """The session asked for more spins than the test scripted."""


class Script:
    """A spin source that hands out scripted winning numbers and counts the calls."""

    def __init__(self, numbers):
        self.numbers = list(numbers)
        self.calls = 0

    def __call__(self):
        if self.calls == len(self.numbers):
            raise SpinsRanOut(self.calls)
        self.calls += 1
        return self.numbers[self.calls - 1]


def as_host_module(spin_wheel, name="Oddsmere"):
    module = types.ModuleType(name)
    module.spin_wheel = spin_wheel
    return module


@pytest.fixture
def wheel(monkeypatch):
    """Binds a stand-in Oddsmere with scripted spins in Varnel's namespace."""
    def install(*numbers):
        script = Script(numbers)
        monkeypatch.setattr(Varnel, "Oddsmere", as_host_module(script))
        return script
    return install


def outcome(function, money, numbers):
    """What a session does with these spins: its answer or its error, and the number of
    spins it drew."""
    script = Script(numbers)
    try:
        answer = function(*money, script)
    except Exception as error:  # noqa: BLE001 - the error is the outcome compared
        answer = ("raised", type(error))
    return answer, script.calls


def module_session(base_unit, initial_balance, goal, max_loss, script):
    saved = Varnel.Oddsmere
    Varnel.Oddsmere = as_host_module(script)
    try:
        return Varnel.Varnel_Simulator(base_unit, initial_balance, goal, max_loss)
    finally:
        Varnel.Oddsmere = saved


def oracle_session(base_unit, initial_balance, goal, max_loss, script):
    return reference_session(base_unit, initial_balance, goal, max_loss, script)[0]


# ---------------------------------------------------------------------------------
# Number types that take the generic path, and one that logs what is done with it

class IntSub(int):
    """An int subclass: behaves as an int, but the module cannot assume so."""


class FloatSub(float):
    """A float subclass: behaves as a float, but the module cannot assume so."""


class Logged:
    """An exact number (a Fraction inside) that logs every operation made with it, with
    its operands, in order: two sessions that log the same did the same arithmetic."""

    def __init__(self, value, log):
        self.value = value if isinstance(value, Fraction) else Fraction(value)
        self.log = log

    def _wrap(self, value):
        return Logged(value, self.log) if isinstance(value, Fraction) else value

    def _operate(self, name, other, operation, reflected=False):
        other_value = other.value if isinstance(other, Logged) else other
        left, right = (other_value, self.value) if reflected else (self.value, other_value)
        self.log.append((name, left, right))
        return self._wrap(operation(left, right))

    def __add__(self, other): return self._operate("+", other, lambda a, b: a + b)
    def __radd__(self, other): return self._operate("+", other, lambda a, b: a + b, True)
    def __sub__(self, other): return self._operate("-", other, lambda a, b: a - b)
    def __rsub__(self, other): return self._operate("-", other, lambda a, b: a - b, True)
    def __mul__(self, other): return self._operate("*", other, lambda a, b: a * b)
    def __rmul__(self, other): return self._operate("*", other, lambda a, b: a * b, True)
    def __truediv__(self, other): return self._operate("/", other, lambda a, b: a / b)
    def __ge__(self, other): return self._operate(">=", other, lambda a, b: a >= b)
    def __gt__(self, other): return self._operate(">", other, lambda a, b: a > b)
    def __le__(self, other): return self._operate("<=", other, lambda a, b: a <= b)
    def __lt__(self, other): return self._operate("<", other, lambda a, b: a < b)

    def __round__(self, digits):
        self.log.append(("round", self.value, digits))
        return self._wrap(round(self.value, digits))

    def __repr__(self):
        return f"Logged({self.value})"


def logged(money):
    log = []
    return [Logged(value, log) for value in money], log


# ---------------------------------------------------------------------------------
# Sessions on scripted spins

SESSIONS = [
    pytest.param((1, 100, 10, 50), [20, 31, 4, 2, 12],
                 [101, 97, 106, 109, 112], [4, 12, 4, 4, 4], "yes",
                 id="a won spin, a lost one, then wins back to the fresh stake up to the goal"),
    pytest.param((1, 100, 10, 20), [0, 0], [96, 84], [12, 28], "no",
                 id="two zeros leave too little above the loss floor for the next stake"),
    pytest.param((1, 100, 50, 100), [0, 20, 5, 0, 0, 0], [96, 99, 102, 98, 86, 58],
                 [12, 12, 4, 12, 28, 60], "no",
                 id="a won spin below the peak keeps the stake, one at the peak resets it"),
    pytest.param((0.25, 100, 1, 50), [19, 26, 2], [99.75, 98.25, 103.5],
                 [3.0, 7.0, 1.0], "yes",
                 id="a lone dozen or a lone even number loses and grows the stake"),
]


@pytest.mark.parametrize("money, numbers, balances, stakes, answer", SESSIONS)
def test_a_session_plays_the_listed_balances_and_stakes(wheel, money, numbers, balances,
                                                        stakes, answer):
    expected, trace = reference_session(*money, Script(numbers))
    assert [balance for _, balance, _ in trace] == balances
    assert [stake for _, _, stake in trace] == stakes
    assert expected == answer

    for kind in (lambda v: v, IntSub if isinstance(money[0], int) else FloatSub, Fraction,
                 lambda v: Decimal(str(v))):
        script = wheel(*numbers)
        assert Varnel.Varnel_Simulator(*map(kind, money)) == answer
        assert script.calls == len(numbers)


@pytest.mark.parametrize("money, numbers, balances, stakes, answer", SESSIONS)
def test_the_generic_path_does_the_plain_arithmetic_in_its_order(wheel, money, numbers,
                                                                  balances, stakes, answer):
    module_values, module_log = logged(money)
    wheel(*numbers)
    assert Varnel.Varnel_Simulator(*module_values) == answer

    oracle_values, oracle_log = logged(money)
    assert reference_session(*oracle_values, Script(numbers))[0] == answer
    assert module_log == oracle_log


@pytest.mark.parametrize("money, numbers, answer", [
    pytest.param((1, 100, 0, 50), [], "yes", id="a goal of 0 is reached before any spin"),
    pytest.param((1, 100, -5, 50), [], "yes", id="a negative goal is reached before any spin"),
    pytest.param((1, 100, 10, 3), [], "no", id="a loss limit below the first stake plays nothing"),
    pytest.param((1, 100, 10, 4), [0], "no",
                 id="a loss limit equal to the first stake allows exactly one spin"),
    pytest.param((1, 100, 1, 50), [20], "yes",
                 id="a balance exactly at the goal ends the session as reached"),
    pytest.param((1, 100, 10, 16), [0, 0], "no",
                 id="a balance exactly at the loss floor plus the stake still spins"),
    pytest.param((1, 100, 10, 50), [0, 37, -1], "no",
                 id="zero and numbers beyond the wheel win nothing"),
])
def test_where_a_session_starts_and_stops(wheel, money, numbers, answer):
    assert oracle_outcome(money, numbers) == (answer, len(numbers))
    for kind in (lambda v: v, float, IntSub, Fraction):
        script = wheel(*numbers)
        assert Varnel.Varnel_Simulator(*map(kind, money)) == answer
        assert script.calls == len(numbers)


def oracle_outcome(money, numbers):
    return outcome(oracle_session, money, numbers)


@pytest.mark.parametrize("max_loss, spins", [
    pytest.param(0.39999999999999997, 1, id="a floor plus stake of exactly 0.2 stops it"),
    pytest.param(0.4, 2, id="a floor plus stake just below it lets it spin again"),
])
def test_the_stake_is_taken_unrounded(wheel, max_loss, spins):
    # 0.3 - 0.1 is 0.19999999999999998 in floats, and the lost spin grows the stake to
    # round(2 * 0.1 + 4 * 0.025, 2) = 0.3. A rounded balance of 0.2 would pass both
    # continuation tests; the unrounded one fails the first.
    assert 0.3 - 0.1 == 0.19999999999999998
    money = (0.025, 0.3, 1, max_loss)
    assert oracle_outcome(money, [0, 0, 0]) == ("no", spins)
    for kind in (float, FloatSub):
        script = wheel(0, 0, 0)
        assert Varnel.Varnel_Simulator(*map(kind, money)) == "no"
        assert script.calls == spins


# ---------------------------------------------------------------------------------
# Winning numbers of any type

class EqualsFour:
    """A winning number of the host's own type that equals 4 and logs its comparisons."""

    def __init__(self):
        self.compared = []

    def __eq__(self, other):
        self.compared.append(other)
        return other == 4

    __hash__ = None


class Unequal:
    def __eq__(self, other):
        raise ArithmeticError("cannot compare this winning number")


@pytest.mark.parametrize("number, like", [
    pytest.param(20.0, 20, id="a float equal to a pocket wins like the pocket"),
    pytest.param(True, 1, id="True wins like 1"),
    pytest.param(False, 0, id="False wins like 0"),
    pytest.param(Fraction(26), 26, id="a Fraction equal to a pocket wins like the pocket"),
    pytest.param(IntSub(13), 13, id="an int subclass wins like its value"),
    pytest.param("7", 0, id="a string wins nothing"),
    pytest.param(None, 0, id="None wins nothing"),
    pytest.param(12.5, 0, id="a float between pockets wins nothing"),
    pytest.param(37, 0, id="37 wins nothing"),
    pytest.param(-2, 0, id="a negative number wins nothing"),
    pytest.param(2 ** 70 + 2, 0, id="an int beyond any pocket wins nothing"),
])
def test_a_winning_number_is_tested_as_the_interpreter_compares_it(number, like):
    rest = [19, 2, 2, 2, 2, 2, 2]
    for money in ((1, 100, 10, 50), (Fraction(1), 100, 10, 50)):
        expected = outcome(module_session, money, [like] + rest)
        assert outcome(module_session, money, [number] + rest) == expected
        assert outcome(oracle_session, money, [number] + rest) == expected


def test_a_host_number_is_compared_with_each_spot_in_order():
    for money in ((1, 100, 1, 50), (Fraction(1), 100, 1, 50)):
        in_module, in_oracle = EqualsFour(), EqualsFour()
        assert module_session(*money, Script([in_module])) == \
            oracle_session(*money, Script([in_oracle])) == "yes"
        assert in_module.compared == in_oracle.compared == [2, 4, 1, 2, 3, 4, 1, 2, 3, 4]


def test_a_winning_number_that_cannot_be_compared_ends_the_session(wheel):
    wheel(Unequal())
    with pytest.raises(ArithmeticError, match="cannot compare"):
        Varnel.Varnel_Simulator(1, 100, 10, 50)


# ---------------------------------------------------------------------------------
# Native and generic paths against the oracle

def cents(low, high):
    return st.integers(low, high).map(lambda c: Fraction(c, 100))


MONEY_SIZES = st.sampled_from([1, 1, 1, 7, 2 ** 30, 2 ** 48, 2 ** 50 // 100, 2 ** 52 // 100])

money_values = st.tuples(
    cents(1, 2000),         # base unit
    cents(0, 500_000),      # initial balance
    cents(-500, 50_000),    # goal
    cents(-500, 400_000),   # loss limit
    MONEY_SIZES,
)
spins = st.lists(st.one_of(st.integers(0, 36), st.sampled_from([0, 19, 25, 37, -3, 20.0])),
                 min_size=0, max_size=60)


def as_floats(values):
    return [float(v) for v in values]


def as_ints(values):
    return [math.floor(v) for v in values]


@settings(max_examples=400, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(money_values, spins)
def test_native_and_generic_sessions_agree_with_the_plain_rules(money, numbers):
    *values, size = money
    for kind, subclass in ((as_floats, FloatSub), (as_ints, IntSub)):
        plain = kind([v * size for v in values])
        expected = outcome(oracle_session, plain, numbers)
        assert outcome(module_session, plain, numbers) == expected
        assert outcome(module_session, [subclass(v) for v in plain], numbers) == expected
    exact = [v * size for v in values]
    expected = outcome(oracle_session, exact, numbers)
    assert outcome(module_session, exact, numbers) == expected
    decimals = [Decimal(v.numerator) / Decimal(v.denominator) for v in exact]
    assert outcome(module_session, decimals, numbers) == outcome(oracle_session, decimals, numbers)


@settings(max_examples=200, deadline=None)
@given(st.tuples(*[st.floats(-1e6, 1e6, allow_nan=False) for _ in range(4)]), spins)
def test_float_sessions_agree_for_any_float_values(money, numbers):
    expected = outcome(oracle_session, money, numbers)
    assert outcome(module_session, money, numbers) == expected
    assert outcome(module_session, [FloatSub(v) for v in money], numbers) == expected


@pytest.mark.parametrize("money", [
    pytest.param((2 ** 44, 2 ** 50, 2 ** 50, 2 ** 50), id="stakes that grow past 2^50"),
    pytest.param((2 ** 50, 2 ** 50, 1, 2 ** 50), id="money values at 2^50"),
    pytest.param((2 ** 50 + 1, 2 ** 52, 2 ** 52, 2 ** 52), id="money values past 2^50"),
    pytest.param((3, 2 ** 53 + 1, 1, 2 ** 53), id="a balance a double cannot hold"),
    pytest.param((2 ** 49 + 1, 2 ** 55 + 3, 2 ** 54 + 1, 2 ** 55), id="ints well past 2^53"),
    pytest.param((True, 100, 1, 50), id="a bool base unit"),
    pytest.param((1, True, True, True), id="bool balances"),
    pytest.param((2 ** 45 + 0.5, 2 ** 51, 2 ** 49, 2 ** 51), id="large floats"),
    pytest.param((math.inf, 100, 10, 50), id="an infinite base unit"),
    pytest.param((1, math.inf, 10, 50), id="an infinite balance"),
    pytest.param((1, 100, math.nan, 50), id="a NaN goal"),
    pytest.param((1, math.nan, 10, 50), id="a NaN balance"),
])
def test_large_and_special_values_follow_the_interpreter(money):
    for numbers in ([0] * 40, [19, 26, 0, 0, 2, 4, 6, 8, 1, 3, 20, 0, 0, 0] * 3, [2] * 40):
        assert outcome(module_session, money, numbers) == outcome(oracle_session, money, numbers)


@pytest.mark.parametrize("money, numbers", [
    pytest.param((20461054302960, -1066134811710279, 678468816651136, 327376868847360),
                 [0, 1, 19], id="a balance past 2^50 exactly at the floor plus the stake"),
    pytest.param((63568671913218, -1089563534457429, 1012250383564267, 1017098750611488),
                 [0, 20, 0], id="a won spin after the balance passed 2^50"),
    pytest.param((60549562126468, -973153125327036, 507022083223791, 968792994023488),
                 [0, 1, 0], id="a stake grown from a balance past 2^50"),
])
def test_a_session_whose_ints_outgrow_a_double_goes_on_exactly(money, numbers):
    # Whole numbers start on the native path and go on on the generic one once they
    # grow large: the spin after that meets the loss floor plus the stake exactly, so
    # the state handed over must be exact for the session to play its last spin.
    assert outcome(oracle_session, money, numbers) == ("no", 3)
    assert outcome(module_session, money, numbers) == ("no", 3)
    assert outcome(module_session, [IntSub(v) for v in money], numbers) == ("no", 3)


# ---------------------------------------------------------------------------------
# The first stake must be above zero

@pytest.mark.parametrize("base_unit", [
    pytest.param(0, id="a zero base unit"),
    pytest.param(0.0, id="a zero float base unit"),
    pytest.param(-1, id="a negative base unit"),
    pytest.param(0.001, id="a base unit whose stake rounds to 0"),
    pytest.param(0.00124, id="a base unit just below an eighth of a cent"),
    pytest.param(math.nan, id="a NaN base unit"),
    pytest.param(Decimal("0.001"), id="a Decimal whose stake rounds to 0"),
    pytest.param(Fraction(1, 1000), id="a Fraction whose stake rounds to 0"),
    pytest.param(IntSub(0), id="an int subclass zero"),
])
def test_a_first_stake_not_above_zero_is_refused_before_any_spin(wheel, base_unit):
    script = wheel(0, 2, 4)
    with pytest.raises(ValueError, match=r"first stake, 4 x base_unit rounded to 2 decimals, "
                                         r"must be greater than 0; got .* for base_unit"):
        Varnel.Varnel_Simulator(base_unit, 100, 10, 50)
    assert script.calls == 0


def test_the_smallest_base_unit_with_a_stake_plays():
    assert round(4 * 0.00125, 2) == 0.01
    money, numbers = (0.00125, 100, 0.02, 50), [20, 0, 2, 4, 6, 8, 10, 12]
    answer, spins = outcome(module_session, money, numbers)
    assert (answer, spins) == outcome(oracle_session, money, numbers)
    assert spins >= 1


def test_a_goal_of_zero_is_still_refused_with_a_zero_stake(wheel):
    wheel()
    with pytest.raises(ValueError):
        Varnel.Varnel_Simulator(0, 100, 0, 50)


# ---------------------------------------------------------------------------------
# The host's names, found anew for every spin

def test_a_rebound_host_module_applies_from_the_next_spin(monkeypatch):
    second = Script([20, 20, 20])

    def first_spin():
        monkeypatch.setattr(Varnel, "Oddsmere", as_host_module(second))
        return 0

    monkeypatch.setattr(Varnel, "Oddsmere", as_host_module(first_spin))
    # 0 loses (96, stake 12); three times 20: 99, 102 (the peak: stake 4), then 103.
    assert Varnel.Varnel_Simulator(1, 100, 3, 50) == "yes"
    assert second.calls == 3


def test_a_rebound_spin_wheel_applies_from_the_next_spin(monkeypatch):
    host = as_host_module(None)
    later = Script([20, 20, 20])

    def first_spin():
        host.spin_wheel = later
        return 0

    host.spin_wheel = first_spin
    monkeypatch.setattr(Varnel, "Oddsmere", host)
    assert Varnel.Varnel_Simulator(1, 100, 3, 50) == "yes"
    assert later.calls == 3


def test_a_host_module_whose_class_changes_is_asked_anew(monkeypatch):
    later = Script([20, 20, 20])

    class Renamed(types.ModuleType):
        @property
        def spin_wheel(self):
            return later

    host = as_host_module(None)

    def first_spin():
        host.__class__ = Renamed
        return 0

    host.spin_wheel = first_spin
    monkeypatch.setattr(Varnel, "Oddsmere", host)
    assert Varnel.Varnel_Simulator(1, 100, 3, 50) == "yes"
    assert later.calls == 3


def test_the_host_module_may_be_a_built_in_until_the_namespace_binds_one(monkeypatch):
    from_builtins, from_module = Script([0]), Script([20, 20, 20])

    def first_spin():
        monkeypatch.setattr(Varnel, "Oddsmere", as_host_module(from_module), raising=False)
        return from_builtins()

    monkeypatch.delattr(Varnel, "Oddsmere")
    monkeypatch.setattr(builtins, "Oddsmere", as_host_module(first_spin), raising=False)
    assert Varnel.Varnel_Simulator(1, 100, 3, 50) == "yes"
    assert (from_builtins.calls, from_module.calls) == (1, 3)


@pytest.mark.parametrize("host", [
    pytest.param(lambda spin: types.SimpleNamespace(spin_wheel=spin), id="any object"),
    pytest.param(lambda spin: type("Wheel", (), {"spin_wheel": staticmethod(spin)}),
                 id="a class with a static method"),
    pytest.param(lambda spin: module_with_getattr(spin), id="a module whose __getattr__ answers"),
])
def test_the_host_module_may_be_any_object_with_the_attribute(monkeypatch, host):
    script = Script([20, 31, 4, 2, 12])
    monkeypatch.setattr(Varnel, "Oddsmere", host(script))
    assert Varnel.Varnel_Simulator(1, 100, 10, 50) == "yes"
    assert script.calls == 5


def module_with_getattr(spin):
    module = types.ModuleType("Oddsmere")
    module.__getattr__ = lambda name: spin if name == "spin_wheel" else None
    return module


def test_a_missing_host_module_is_a_name_error(monkeypatch):
    monkeypatch.delattr(Varnel, "Oddsmere")
    with pytest.raises(NameError, match="name 'Oddsmere' is not defined"):
        Varnel.Varnel_Simulator(1, 100, 10, 50)


def test_a_host_module_without_spin_wheel_is_an_attribute_error(monkeypatch):
    monkeypatch.setattr(Varnel, "Oddsmere", types.ModuleType("Oddsmere"))
    with pytest.raises(AttributeError, match="spin_wheel"):
        Varnel.Varnel_Simulator(1, 100, 10, 50)


def test_the_hosts_own_exception_passes_through_unchanged(monkeypatch):
    raised = LookupError("the wheel is stuck")

    def stuck():
        raise raised

    monkeypatch.setattr(Varnel, "Oddsmere", as_host_module(stuck))
    with pytest.raises(LookupError) as caught:
        Varnel.Varnel_Simulator(1, 100, 10, 50)
    assert caught.value is raised


# ---------------------------------------------------------------------------------
# The function as the host calls it

def test_the_signature_takes_four_parameters_by_position_or_keyword(wheel):
    assert str(inspect.signature(Varnel.Varnel_Simulator)) == \
        "(base_unit, initial_balance, goal, max_loss)"
    wheel(20, 31, 4, 2, 12)
    assert Varnel.Varnel_Simulator(max_loss=50, goal=10, base_unit=1, initial_balance=100) == "yes"


@pytest.mark.parametrize("args, kwargs, message", [
    pytest.param((1, 100, 10), {}, "missing 1 required positional argument: 'max_loss'",
                 id="a missing parameter"),
    pytest.param((1, 100, 10, 50, 0), {}, "takes 4 positional arguments but 5 were given",
                 id="an extra argument"),
    pytest.param((1, 100, 10), {"loss": 50}, "unexpected keyword argument 'loss'",
                 id="an unknown keyword"),
    pytest.param((1, 100, 10, 50), {"goal": 10}, "multiple values for argument 'goal'",
                 id="a parameter given twice"),
])
def test_wrong_calls_are_type_errors(args, kwargs, message):
    with pytest.raises(TypeError, match=message):
        Varnel.Varnel_Simulator(*args, **kwargs)


@pytest.mark.parametrize("money, error", [
    pytest.param(("1", 100, 10, 50), TypeError, id="a string base unit"),
    pytest.param((1, "100", 10, 50), TypeError, id="a string balance"),
    pytest.param((1, 100, None, 50), TypeError, id="no goal"),
    pytest.param((1j, 100, 10, 50), TypeError, id="a complex base unit"),
    pytest.param((Decimal("NaN"), 100, 10, 50), ArithmeticError, id="a Decimal NaN"),
])
def test_values_the_interpreter_rejects_raise_its_own_error(wheel, money, error):
    script = wheel(20, 20, 20)
    with pytest.raises(error) as caught:
        Varnel.Varnel_Simulator(*money)
    with pytest.raises(type(caught.value)):
        reference_session(*money, Script([20, 20, 20]))
    assert script.calls == 0


def test_failing_sessions_leave_every_reference_count_as_it_was(monkeypatch):
    raised = LookupError("stuck")
    spins = iter(range(10 ** 9))

    def sometimes_stuck():
        number = next(spins)
        if number % 7 == 6:
            raise raised
        return number % 37

    host = as_host_module(sometimes_stuck)
    monkeypatch.setattr(Varnel, "Oddsmere", host)
    floats = [float(text) for text in ("1.5", "1000.25", "50.5", "400.75")]
    exact = [Fraction(3, 2), Decimal("1000"), 50, 400]
    text = "".join(["1", "0"])
    watched = floats + exact + [text, host, sometimes_stuck, raised]

    def play_many():
        for _ in range(2000):
            for money in (floats, exact, [text, 1000, 50, 400]):
                try:
                    Varnel.Varnel_Simulator(*money)
                except (LookupError, TypeError):
                    pass

    before = [sys.getrefcount(value) for value in watched]
    play_many()
    raised.__traceback__ = None
    gc.collect()
    assert [sys.getrefcount(value) for value in watched] == before
