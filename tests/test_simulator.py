"""Varnel_Simulator: one offline session on the host's spins, with the interpreter's
arithmetic on the values as passed, whatever their number type, and the host's names
found anew for every spin, even when the host changes them from inside its wheel.

The cases of a table run on both implementations, the module and the plain reference
(the `varnel` fixture); the comparisons on random and hostile input hold the module
against the reference, which makes the same operations in the same order."""

import builtins
import math
import types
from decimal import Decimal
from fractions import Fraction

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import plain_varnel
import Varnel
from support import (ENDLESS_WHEEL, FAILING_MONEY, HOSTILE, ChangingWheel, Constant, EqualsFour,
                     FailingHost, FloatSub, HostFailure, IntSub, Raises, Script, as_host_module,
                     as_module_subclass, logged, module_with_getattr, money_of, outcome,
                     run_python, run_until_interrupted)


@pytest.fixture
def wheel(monkeypatch, varnel):
    """Binds a stand-in Oddsmere with scripted spins in the implementation's namespace."""
    def install(*numbers):
        script = Script(numbers)
        monkeypatch.setattr(varnel, "Oddsmere", as_host_module(script))
        return script
    return install


def session(module, money, numbers, then="uniform", trace=None):
    """What a session of `module` does with these spins, then `then`: its outcome (see
    support.outcome), and the number of spins it drew. The host stays bound (the test's
    set-up puts the namespace back)."""
    script = Script(numbers, then)
    module.Oddsmere = as_host_module(script)
    extra = {} if trace is None else {"trace": trace}
    return outcome(module.Varnel_Simulator, *money, **extra), script.calls


def agree(money, numbers):
    """The module's session, asserted to be the reference's."""
    expected = session(plain_varnel, money, numbers)
    assert session(Varnel, money, numbers) == expected
    return expected


# Each money value as given, and as other number types of the same value.
KINDS = {
    "as given": lambda v: v,
    "a subclass": lambda v: IntSub(v) if isinstance(v, int) else FloatSub(v),
    "Fractions": Fraction,
    "Decimals": lambda v: Decimal(str(v)),
}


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
def test_the_rules_play_the_listed_balances_and_stakes(money, numbers, balances, stakes,
                                                       answer):
    trace = []
    assert session(plain_varnel, money, numbers, then=None, trace=trace) == \
        (("value", answer), len(numbers))
    assert trace == list(zip(numbers, balances, stakes))


@pytest.mark.parametrize("kind", KINDS.values(), ids=KINDS.keys())
@pytest.mark.parametrize("money, numbers, balances, stakes, answer", SESSIONS)
def test_a_session_gives_the_listed_answer_after_the_listed_spins(
        wheel, varnel, kind, money, numbers, balances, stakes, answer):
    script = wheel(*numbers)
    assert varnel.Varnel_Simulator(*map(kind, money)) == answer
    assert script.calls == len(numbers)


@pytest.mark.parametrize("money, numbers, balances, stakes, answer", SESSIONS)
def test_the_generic_path_does_the_plain_arithmetic_in_its_order(money, numbers, balances,
                                                                  stakes, answer):
    module_values, module_log = logged(money)
    assert session(Varnel, module_values, numbers, then=None)[0] == ("value", answer)
    reference_values, reference_log = logged(money)
    assert session(plain_varnel, reference_values, numbers, then=None)[0] == ("value", answer)
    assert module_log == reference_log


@pytest.mark.parametrize("kind", [lambda v: v, float, IntSub, Fraction],
                         ids=["as given", "floats", "an int subclass", "Fractions"])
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
def test_where_a_session_starts_and_stops(wheel, varnel, kind, money, numbers, answer):
    script = wheel(*numbers)
    assert varnel.Varnel_Simulator(*map(kind, money)) == answer
    assert script.calls == len(numbers)


@pytest.mark.parametrize("kind", [float, FloatSub], ids=["floats", "a float subclass"])
@pytest.mark.parametrize("max_loss, spins", [
    pytest.param(0.39999999999999997, 1, id="a floor plus stake of exactly 0.2 stops it"),
    pytest.param(0.4, 2, id="a floor plus stake just below it lets it spin again"),
])
def test_the_stake_is_taken_unrounded(wheel, varnel, kind, max_loss, spins):
    # 0.3 - 0.1 is 0.19999999999999998 in floats, and the lost spin grows the stake to
    # round(2 * 0.1 + 4 * 0.025, 2) = 0.3. A rounded balance of 0.2 would pass both
    # continuation tests; the unrounded one fails the first.
    assert 0.3 - 0.1 == 0.19999999999999998
    script = wheel(0, 0, 0)
    assert varnel.Varnel_Simulator(*map(kind, (0.025, 0.3, 1, max_loss))) == "no"
    assert script.calls == spins


def test_the_smallest_base_unit_with_a_stake_plays(varnel):
    # A stake of one cent: half a cent of credit rounds as the float's exact value does.
    assert round(4 * 0.00125, 2) == 0.01
    assert session(varnel, (0.00125, 100, 0.02, 50), [20, 0, 2, 4, 6, 8, 10, 12]) == \
        (("value", "yes"), 28)


# ---------------------------------------------------------------------------------
# Winning numbers of any type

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
@pytest.mark.parametrize("money", [(1, 100, 10, 50), (Fraction(1), 100, 10, 50)],
                         ids=["ints", "a Fraction base unit"])
def test_a_winning_number_is_tested_as_the_interpreter_compares_it(varnel, money, number, like):
    rest = [19, 2, 2, 2, 2, 2, 2]
    assert session(varnel, money, [number] + rest) == session(varnel, money, [like] + rest)


@pytest.mark.parametrize("money", [(1, 100, 1, 50), (Fraction(1), 100, 1, 50)],
                         ids=["ints", "a Fraction base unit"])
def test_a_host_number_is_compared_with_each_spot_in_order(varnel, money):
    number = EqualsFour()
    assert session(varnel, money, [number]) == (("value", "yes"), 1)
    assert number.compared == [2, 4, 1, 2, 3, 4, 1, 2, 3, 4]


def test_a_winning_number_that_cannot_be_compared_ends_the_session(wheel, varnel):
    error = ArithmeticError("cannot compare this winning number")
    wheel(Raises(error))
    with pytest.raises(ArithmeticError) as caught:
        varnel.Varnel_Simulator(1, 100, 10, 50)
    assert caught.value is error


# ---------------------------------------------------------------------------------
# The module's native and generic paths against the reference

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


@settings(max_examples=400, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(money_values, spins)
def test_native_and_generic_sessions_agree_with_the_reference(money, numbers):
    *values, size = money
    exact = [v * size for v in values]
    for kind, subclass in ((float, FloatSub), (math.floor, IntSub)):
        plain = [kind(v) for v in exact]
        expected = agree(plain, numbers)
        assert session(Varnel, [subclass(v) for v in plain], numbers) == expected
    agree(exact, numbers)
    agree([Decimal(v.numerator) / Decimal(v.denominator) for v in exact], numbers)


@settings(max_examples=200, deadline=None)
@given(st.tuples(*[st.floats(-1e6, 1e6, allow_nan=False) for _ in range(4)]), spins)
def test_float_sessions_agree_for_any_float_values(money, numbers):
    expected = agree(money, numbers)
    assert session(Varnel, [FloatSub(v) for v in money], numbers) == expected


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
        agree(money, numbers)


@pytest.mark.parametrize("kind", [int, IntSub], ids=["ints", "an int subclass"])
@pytest.mark.parametrize("money, numbers", [
    pytest.param((20461054302960, -1066134811710279, 678468816651136, 327376868847360),
                 [0, 1, 19], id="a balance past 2^50 exactly at the floor plus the stake"),
    pytest.param((63568671913218, -1089563534457429, 1012250383564267, 1017098750611488),
                 [0, 20, 0], id="a won spin after the balance passed 2^50"),
    pytest.param((60549562126468, -973153125327036, 507022083223791, 968792994023488),
                 [0, 1, 0], id="a stake grown from a balance past 2^50"),
])
def test_a_session_whose_ints_outgrow_a_double_goes_on_exactly(varnel, kind, money, numbers):
    # Whole numbers start on the module's native path and go on on the generic one once
    # they grow large: the spin after that meets the loss floor plus the stake exactly,
    # so the state handed over must be exact for the session to play its last spin.
    assert session(varnel, [kind(v) for v in money], numbers) == (("value", "no"), 3)


# Winning numbers and money values a host may hand over.

winning_numbers = st.one_of(
    st.integers(0, 36), st.integers(0, 36), st.integers(-2**70, 2**70), st.booleans(),
    st.floats(allow_nan=True, allow_infinity=True),
    st.integers(0, 36).map(float), st.integers(0, 36).map(Decimal), st.integers(0, 36).map(str),
    st.none(), st.just(Raises()))

host_money = st.one_of(
    st.integers(1, 400), st.floats(0.01, 400).map(lambda x: round(x, 3)),
    st.decimals("0.01", "400", places=2))


@HOSTILE
@given(numbers=st.lists(winning_numbers, max_size=30),
       money=st.tuples(host_money, host_money, host_money, host_money),
       fail_at=st.one_of(st.none(), st.integers(1, 12)))
def test_a_session_on_any_wheel_plays_as_the_reference(numbers, money, fail_at):
    base_unit, *rest = money
    base_unit = base_unit / 10 if not isinstance(base_unit, int) else base_unit  # short sessions
    error = HostFailure("the wheel breaks")
    outcomes = []
    for module in (plain_varnel, Varnel):
        script = Script(numbers, then=0, fail_at=fail_at, error=error)
        module.Oddsmere = as_host_module(script)
        outcomes.append((outcome(module.Varnel_Simulator, base_unit, *rest), script.calls))
    reference, got = outcomes
    assert got == reference, "the same answer or error, after the same spins"


# ---------------------------------------------------------------------------------
# The first stake must be above zero

@pytest.mark.parametrize("base_unit, shown", [
    pytest.param(0, "0 for base_unit 0", id="a zero base unit"),
    pytest.param(0.0, "0.0 for base_unit 0.0", id="a zero float base unit"),
    pytest.param(-1, "-4 for base_unit -1", id="a negative base unit"),
    pytest.param(0.001, "0.0 for base_unit 0.001", id="a base unit whose stake rounds to 0"),
    pytest.param(0.00124, "0.0 for base_unit 0.00124",
                 id="a base unit just below an eighth of a cent"),
    pytest.param(math.nan, "nan for base_unit nan", id="a NaN base unit"),
    pytest.param(Decimal("0.001"), "Decimal('0.00') for base_unit Decimal('0.001')",
                 id="a Decimal whose stake rounds to 0"),
    pytest.param(Fraction(1, 1000), "Fraction(0, 1) for base_unit Fraction(1, 1000)",
                 id="a Fraction whose stake rounds to 0"),
    pytest.param(IntSub(0), "0 for base_unit 0", id="an int subclass zero"),
])
def test_a_first_stake_not_above_zero_is_refused_before_any_spin(wheel, varnel, base_unit,
                                                                 shown):
    script = wheel(0, 2, 4)
    with pytest.raises(ValueError) as caught:
        varnel.Varnel_Simulator(base_unit, 100, 10, 50)
    assert str(caught.value) == ("the first stake, 4 x base_unit rounded to 2 decimals, "
                                 f"must be greater than 0; got {shown}")
    assert script.calls == 0


def test_a_goal_of_zero_is_still_refused_with_a_zero_stake(wheel, varnel):
    wheel()
    with pytest.raises(ValueError, match="first stake"):
        varnel.Varnel_Simulator(0, 100, 0, 50)


@pytest.mark.parametrize("money, error", [
    pytest.param(("1", 100, 10, 50), TypeError, id="a string base unit"),
    pytest.param((1, "100", 10, 50), TypeError, id="a string balance"),
    pytest.param((1, 100, None, 50), TypeError, id="no goal"),
    pytest.param((1j, 100, 10, 50), TypeError, id="a complex base unit"),
    pytest.param((Decimal("NaN"), 100, 10, 50), ArithmeticError, id="a Decimal NaN"),
])
def test_values_the_interpreter_rejects_raise_its_own_error(wheel, varnel, money, error):
    script = wheel(20, 20, 20)
    with pytest.raises(error):
        varnel.Varnel_Simulator(*money)
    assert script.calls == 0


# ---------------------------------------------------------------------------------
# The host's names, found anew for every spin

def test_the_host_module_may_be_a_built_in_until_the_namespace_binds_one(monkeypatch, varnel):
    from_builtins, from_module = Script([0]), Script([20, 20, 20])

    def first_spin():
        monkeypatch.setattr(varnel, "Oddsmere", as_host_module(from_module), raising=False)
        return from_builtins()

    monkeypatch.delattr(varnel, "Oddsmere")
    monkeypatch.setattr(builtins, "Oddsmere", as_host_module(first_spin), raising=False)
    # 0 loses (96, stake 12); three times 20: 99, 102 (the peak: stake 4), then 103.
    assert varnel.Varnel_Simulator(1, 100, 3, 50) == "yes"
    assert (from_builtins.calls, from_module.calls) == (1, 3)


@pytest.mark.parametrize("host, spin_wheel", [
    pytest.param(lambda spin: types.SimpleNamespace(spin_wheel=spin), Script,
                 id="any object"),
    pytest.param(lambda spin: type("Wheel", (), {"spin_wheel": staticmethod(spin)}), Script,
                 id="a class with a static method"),
    pytest.param(module_with_getattr, Script, id="a module whose __getattr__ answers"),
    pytest.param(as_host_module, lambda numbers: iter(numbers).__next__,
                 id="a module whose wheel is plain C code"),
])
def test_the_host_module_may_be_any_object_with_the_attribute(monkeypatch, varnel, host,
                                                              spin_wheel):
    # Five spins reach the goal; a sixth would be one more than the wheel holds.
    monkeypatch.setattr(varnel, "Oddsmere", host(spin_wheel([20, 31, 4, 2, 12])))
    assert varnel.Varnel_Simulator(1, 100, 10, 50) == "yes"


def test_a_missing_host_module_is_a_name_error(monkeypatch, varnel):
    monkeypatch.delattr(varnel, "Oddsmere")
    with pytest.raises(NameError, match="name 'Oddsmere' is not defined"):
        varnel.Varnel_Simulator(1, 100, 10, 50)


def test_a_host_module_without_spin_wheel_is_an_attribute_error(monkeypatch, varnel):
    monkeypatch.setattr(varnel, "Oddsmere", types.ModuleType("Oddsmere"))
    with pytest.raises(AttributeError, match="spin_wheel"):
        varnel.Varnel_Simulator(1, 100, 10, 50)


# The names of a session changed from inside the wheel, for each kind of host module.

HOST_MODULES = {"a module": as_host_module,
                "a plain object": lambda wheel: types.SimpleNamespace(spin_wheel=wheel),
                "a module of a subclass": as_module_subclass}


# Each change returns the wheel it switched to, if any.

def delete_oddsmere(namespace, oddsmere):
    del namespace["Oddsmere"]


def rebind_oddsmere(namespace, oddsmere):
    namespace["Oddsmere"] = types.SimpleNamespace(spin_wheel=Constant(2))
    return namespace["Oddsmere"].spin_wheel


def rebind_spin_wheel(namespace, oddsmere):
    oddsmere.spin_wheel = Constant(20)
    return oddsmere.spin_wheel


def delete_spin_wheel(namespace, oddsmere):
    del oddsmere.spin_wheel


def change_class(namespace, oddsmere):
    later = Constant(4)
    if isinstance(oddsmere, types.ModuleType):
        class Switched(types.ModuleType):
            spin_wheel = property(lambda self: later)
        oddsmere.__class__ = Switched
        vars(oddsmere).pop("spin_wheel", None)
    else:
        oddsmere.spin_wheel = later
    return later


def add_module_getattr(namespace, oddsmere):
    # A module-level __getattr__ answers only for names the module does not hold.
    later = Constant(6)
    vars(oddsmere).pop("spin_wheel", None)
    if isinstance(oddsmere, types.ModuleType):
        oddsmere.__getattr__ = lambda name: later
    else:
        oddsmere.spin_wheel = later
    return later


def rebind_in_builtins(namespace, oddsmere):
    # With the namespace's binding gone, the built-ins' is the one found.
    del namespace["Oddsmere"]
    builtins.Oddsmere = types.SimpleNamespace(spin_wheel=Constant(8))
    return builtins.Oddsmere.spin_wheel


# Each change, and what the next spin finds: the number the new wheel gives, or the error.
CHANGES = {
    "deleting Oddsmere from the namespace": (delete_oddsmere, NameError),
    "rebinding Oddsmere in the namespace": (rebind_oddsmere, 2),
    "rebinding spin_wheel in the host module": (rebind_spin_wheel, 20),
    "deleting spin_wheel from the host module": (delete_spin_wheel, AttributeError),
    "changing the host module's class": (change_class, 4),
    "adding a module __getattr__": (add_module_getattr, 6),
    "binding Oddsmere among the built-ins": (rebind_in_builtins, 8),
}


@pytest.fixture
def no_builtin_oddsmere():
    yield
    vars(builtins).pop("Oddsmere", None)


@pytest.mark.parametrize("make_host", HOST_MODULES.values(), ids=HOST_MODULES.keys())
@pytest.mark.parametrize("change, found", CHANGES.values(), ids=CHANGES.keys())
@pytest.mark.parametrize("at", [1, 3], ids=["at the first spin", "at the third spin"])
def test_names_changed_by_the_wheel_apply_from_the_next_spin(
        varnel, no_builtin_oddsmere, make_host, change, found, at):
    money = (1, 100, 10, 200)  # the loss floor lets lost spins go on
    wheel = ChangingWheel(change, at, vars(varnel))
    wheel.oddsmere = varnel.Oddsmere = make_host(wheel)
    got = outcome(varnel.Varnel_Simulator, *money)
    assert wheel.calls == at, "the old wheel is not asked again"
    if isinstance(found, type):
        assert got[:2] == ("raised", found)
    else:
        # As a session on a wheel that gives `found` from the next spin on.
        vars(builtins).pop("Oddsmere", None)
        assert (got, at + wheel.later.calls) == session(varnel, money, [31] * at, then=found)


def test_a_wheel_that_reenters_the_simulator_plays_both_sessions(monkeypatch, varnel):
    inner = []

    def wheel():
        if not inner:
            inner.append("playing")
            inner.append(varnel.Varnel_Simulator(1, 100, 1, 50))
        return 2

    monkeypatch.setattr(varnel, "Oddsmere", types.SimpleNamespace(spin_wheel=wheel))
    assert varnel.Varnel_Simulator(1, 100, 1, 50) == "yes"
    assert inner == ["playing", "yes"]


# ---------------------------------------------------------------------------------
# Errors of the host's wheel

@pytest.mark.parametrize("error", [
    pytest.param(LookupError("the wheel is stuck"), id="an ordinary error"),
    pytest.param(KeyboardInterrupt(), id="a keyboard interrupt"),
    pytest.param(SystemExit(2), id="an exit request"),
    pytest.param(MemoryError(), id="running out of memory"),
])
@pytest.mark.parametrize("money, numbers, fail_at", [
    pytest.param((1, 100, 10, 50), [], 1, id="at the first spin of an int session"),
    pytest.param((1.0, 100.0, 10.0, 50.0), [31, 31], 3, id="at the third spin of a float session"),
])
def test_the_hosts_own_exception_passes_through_unchanged(monkeypatch, varnel, error, money,
                                                          numbers, fail_at):
    script = Script(numbers, fail_at=fail_at, error=error)
    monkeypatch.setattr(varnel, "Oddsmere", as_host_module(script))
    with pytest.raises(type(error)) as caught:
        varnel.Varnel_Simulator(*money)
    assert caught.value is error and script.calls == fail_at


@HOSTILE
@given(values=FAILING_MONEY, numbers=st.lists(st.integers(0, 36), max_size=15), data=st.data())
def test_money_failing_at_any_operation_fails_the_session_at_that_operation(
        values, numbers, data):
    def play(module, host):
        module.Oddsmere = as_host_module(Script(numbers, then=0))
        try:
            return ("value", module.Varnel_Simulator(*money_of(values, host)))
        except HostFailure as error:
            return ("raised", error)

    counter = FailingHost(0)
    clean = play(plain_varnel, counter)
    fail_at = data.draw(st.integers(1, counter.count + 1), label="fail_at")
    reference_host, host = FailingHost(fail_at), FailingHost(fail_at)
    expected, got = play(plain_varnel, reference_host), play(Varnel, host)
    assert host.count == reference_host.count, "the same operations, in the same order"
    if reference_host.failed:
        assert got == ("raised", host.error)
    else:
        assert got == expected == clean


def test_a_won_spin_below_the_peak_compares_the_balance_with_the_peak_again(varnel):
    # 0 loses (96.0, stake 12.0), 20 wins below the peak (99.0): the progression asks
    # whether the balance is below the peak before it keeps the stake. 43 operations in
    # all; a copy of the rules that skipped that comparison made 42.
    counter = FailingHost(0)
    varnel.Oddsmere = as_host_module(Script([0, 20], then=0))
    assert varnel.Varnel_Simulator(*money_of((1.0, 100.0, 10.0, 20.0), counter)) == "no"
    assert counter.count == 43


def test_a_host_that_recurses_into_the_simulator_meets_the_recursion_limit():
    # In a fresh interpreter, so that the first error the module hands back is this one.
    code, out, err = run_python("""
        import types
        import Varnel

        def spin_wheel():
            Varnel.Varnel_Simulator(1, 100, 10, 50)
            return 0

        Varnel.Oddsmere = types.SimpleNamespace(spin_wheel=spin_wheel)
        try:
            Varnel.Varnel_Simulator(1, 100, 10, 50)
        except RecursionError:
            print("RecursionError")
    """)
    assert (code, out) == (0, "RecursionError\n"), err


# ---------------------------------------------------------------------------------
# Sessions that never end by the rules stop when the user interrupts them

NEVER_ENDING = {
    "a float session on a wheel of plain C code": "(1.0, 100.0, float('inf'), 50.0)",
    "a session of ints on a wheel of plain C code": "(1, 100, 10**400, 50)",
    "a Decimal session on a wheel of plain C code":
        "(Decimal(1), Decimal(100), Decimal('Infinity'), Decimal(50))",
}


@pytest.mark.parametrize("money", NEVER_ENDING.values(), ids=NEVER_ENDING.keys())
def test_a_session_that_never_ends_can_be_interrupted(money):
    # Every spin wins and the goal is never reached; the wheel runs no Python code.
    code, out, err = run_until_interrupted(ENDLESS_WHEEL, f"Varnel.Varnel_Simulator{money}")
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
