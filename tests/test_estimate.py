"""Varnel_Percentage: the share of 10000 simulated sessions that reach the goal, with
the simulator found anew in the namespace for each of them."""

import builtins
import functools
import gc
import inspect
import math
import random
import sys
import types

import pytest

import Varnel

PROGRESS = "Please wait while calculating the probability ..."
SESSIONS = 10000

# Exact chances, in percent, that one session reaches its goal on a uniform wheel
# (base_unit, initial_balance, goal, max_loss): chance.
EXACT_CHANCES = {
    (1, 100, 20, 60): 44.175565,
    (0.5, 50, 5, 30): 62.044577,
    (5, 1000, 100, 400): 54.637683,
    (0.1, 10, 2, 9): 61.023569,
}


@pytest.fixture
def events():
    return []


@pytest.fixture
def printed(monkeypatch, events):
    """Lines printed through the namespace's print, also noted in `events`."""
    lines = []

    def record(*args, **kwargs):
        lines.append(" ".join(map(str, args)))
        events.append("print")

    monkeypatch.setattr(Varnel, "print", record, raising=False)
    return lines


@pytest.fixture
def uniform_wheel(monkeypatch, events):
    """A host wheel drawing 0 to 36 uniformly from its own seeded generator."""
    def install(seed=2024, note=False):
        draw = functools.partial(random.Random(seed).randrange, 37)

        def spin():
            if note:
                events.append("spin")
            return draw()

        wheel = types.ModuleType("Oddsmere")
        wheel.spin_wheel = spin if note else draw
        monkeypatch.setattr(Varnel, "Oddsmere", wheel)
    return install


@pytest.fixture
def no_spins(monkeypatch):
    def refuse():
        raise AssertionError("no spin should be drawn")
    monkeypatch.setattr(Varnel, "Oddsmere", types.SimpleNamespace(spin_wheel=refuse))


@pytest.fixture
def simulator(monkeypatch):
    """Binds a stand-in Varnel_Simulator that answers from `answers` (cycled) and
    records its calls."""
    def install(*answers):
        calls = []
        cycle = iter(answers * (SESSIONS // len(answers) + 1))

        def stand_in(*args, **kwargs):
            calls.append((args, kwargs))
            return next(cycle)

        monkeypatch.setattr(Varnel, "Varnel_Simulator", stand_in)
        return calls
    return install


# ---------------------------------------------------------------------------------
# The estimate

@pytest.mark.parametrize("money, expected", [
    pytest.param((1, 100, 0, 50), 100.0, id="a goal of 0 is reached by every session"),
    pytest.param((1, 100, -3, 50), 100.0, id="a negative goal is reached by every session"),
    pytest.param((1, 100, 10, 3), 0.0, id="a loss limit below the first stake plays nothing"),
    pytest.param((0.5, 100, 10, 1.99), 0.0, id="a float loss limit below the first stake"),
])
def test_sessions_that_end_before_any_spin(no_spins, money, expected):
    result = Varnel.Varnel_Percentage(*money, True)
    assert result == expected and type(result) is float


@pytest.mark.parametrize("money", [
    pytest.param(money, id="base {} balance {} goal {} loss {}".format(*money))
    for money in EXACT_CHANCES])
def test_the_estimate_lands_near_the_exact_chance(uniform_wheel, money):
    uniform_wheel()
    exact = EXACT_CHANCES[money]
    standard_error = 100 * math.sqrt(exact / 100 * (1 - exact / 100) / SESSIONS)
    result = Varnel.Varnel_Percentage(*money, True)
    assert type(result) is float and round(result, 2) == result
    assert abs(result - exact) < 4.5 * standard_error


def test_the_module_simulator_and_a_call_through_the_namespace_agree(uniform_wheel, monkeypatch):
    uniform_wheel(seed=7)
    direct = Varnel.Varnel_Percentage(1, 100, 10, 50, True)
    own = Varnel.Varnel_Simulator
    monkeypatch.setattr(Varnel, "Varnel_Simulator", lambda *money: own(*money))
    uniform_wheel(seed=7)
    assert Varnel.Varnel_Percentage(1, 100, 10, 50, True) == direct


def test_the_hosts_wheel_follows_the_shared_random_seed():
    import Oddsmere

    assert Varnel.Oddsmere is Oddsmere
    random.seed(11)
    first = Varnel.Varnel_Percentage(1, 100, 10, 50, True)
    random.seed(11)
    assert Varnel.Varnel_Percentage(1, 100, 10, 50, True) == first
    assert 0.0 < first < 100.0


# ---------------------------------------------------------------------------------
# The simulator as found in the namespace

def test_every_session_calls_the_simulator_with_the_four_values_by_position(simulator):
    calls = simulator("yes", "no", "no", "no")
    money = (0.5, 50.0, 5, 30)
    assert Varnel.Varnel_Percentage(*money, True) == 25.0
    assert len(calls) == SESSIONS
    assert all(call == (money, {}) for call in calls)


@pytest.mark.parametrize("answer", [
    pytest.param("YES", id="the word in capitals"),
    pytest.param(True, id="True"),
    pytest.param("yes ", id="the word with a space"),
    pytest.param(b"yes", id="bytes"),
    pytest.param(1, id="one"),
])
def test_only_an_answer_equal_to_yes_counts(simulator, answer):
    simulator(answer)
    assert Varnel.Varnel_Percentage(1, 100, 10, 50, True) == 0.0


def test_an_answer_that_compares_equal_to_yes_counts(simulator):
    class Yes(str):
        pass

    class AlwaysEqual:
        def __eq__(self, other):
            return True

    simulator(Yes("yes"), AlwaysEqual(), "no", "no", "no")
    assert Varnel.Varnel_Percentage(1, 100, 10, 50, True) == 40.0


def test_an_answer_that_cannot_be_compared_ends_the_estimate(simulator):
    class Unequal:
        def __eq__(self, other):
            raise ArithmeticError("no comparison")

    calls = simulator("yes", Unequal())
    with pytest.raises(ArithmeticError, match="no comparison"):
        Varnel.Varnel_Percentage(1, 100, 10, 50, True)
    assert len(calls) == 2


def test_a_simulator_rebound_during_the_estimate_is_used_from_the_next_session(monkeypatch,
                                                                              no_spins):
    own = Varnel.Varnel_Simulator
    calls = []

    def for_a_while(*money):
        calls.append(money)
        if len(calls) == 100:
            monkeypatch.setattr(Varnel, "Varnel_Simulator", own)
        return "no"

    monkeypatch.setattr(Varnel, "Varnel_Simulator", for_a_while)
    # With a goal of 0 the module's own simulator answers "yes" without a spin.
    assert Varnel.Varnel_Percentage(1, 100, 0, 50, True) == 99.0
    assert len(calls) == 100


def test_the_simulator_may_be_a_built_in_until_the_namespace_binds_one(monkeypatch):
    calls = []

    def from_builtins(*money):
        calls.append(money)
        return "yes"

    monkeypatch.delattr(Varnel, "Varnel_Simulator")
    monkeypatch.setattr(builtins, "Varnel_Simulator", from_builtins, raising=False)
    assert Varnel.Varnel_Percentage(1, 100, 10, 50, True) == 100.0
    assert len(calls) == SESSIONS


def test_a_missing_simulator_is_a_name_error(monkeypatch, printed):
    monkeypatch.delattr(Varnel, "Varnel_Simulator")
    with pytest.raises(NameError, match="name 'Varnel_Simulator' is not defined"):
        Varnel.Varnel_Percentage(1, 100, 10, 50, False)
    assert printed == [PROGRESS]


# ---------------------------------------------------------------------------------
# The progress line

@pytest.mark.parametrize("quiet, lines", [
    pytest.param(False, [PROGRESS], id="False prints the line"),
    pytest.param(None, [PROGRESS], id="None prints the line"),
    pytest.param(0, [PROGRESS], id="0 prints the line"),
    pytest.param("", [PROGRESS], id="an empty string prints the line"),
    pytest.param([], [PROGRESS], id="an empty list prints the line"),
    pytest.param(True, [], id="True prints nothing"),
    pytest.param(1, [], id="1 prints nothing"),
    pytest.param("quiet", [], id="a string prints nothing"),
])
def test_the_progress_line_comes_once_before_the_sessions_unless_quiet(
        uniform_wheel, printed, events, quiet, lines):
    uniform_wheel(note=True)
    Varnel.Varnel_Percentage(1, 100, 10, 50, quiet)
    assert printed == lines
    assert events[0] == ("print" if lines else "spin")
    assert events.count("print") == len(lines)


def test_the_progress_line_goes_to_the_interpreters_print(uniform_wheel, capsys):
    uniform_wheel()
    Varnel.Varnel_Percentage(1, 100, 10, 50, False)
    assert capsys.readouterr().out == PROGRESS + "\n"


def test_a_quiet_value_without_a_truth_value_ends_the_estimate_first(simulator, printed):
    class Undecided:
        def __bool__(self):
            raise ValueError("neither true nor false")

    calls = simulator("yes")
    with pytest.raises(ValueError, match="neither true nor false"):
        Varnel.Varnel_Percentage(1, 100, 10, 50, Undecided())
    assert calls == [] and printed == []


# ---------------------------------------------------------------------------------
# Errors

def test_a_first_stake_not_above_zero_is_refused_after_the_progress_line(no_spins, printed):
    with pytest.raises(ValueError, match="first stake"):
        Varnel.Varnel_Percentage(0.001, 100, 10, 50, False)
    assert printed == [PROGRESS]


def test_the_hosts_exception_ends_the_estimate_unchanged(monkeypatch):
    raised = OSError("the wheel went offline")
    spins = iter(range(1000))

    def failing():
        if next(spins) == 999:
            raise raised
        return 19

    monkeypatch.setattr(Varnel, "Oddsmere", types.SimpleNamespace(spin_wheel=failing))
    with pytest.raises(OSError) as caught:
        Varnel.Varnel_Percentage(1, 100, 10, 50, True)
    assert caught.value is raised


def test_values_the_interpreter_rejects_raise_its_own_error(no_spins):
    with pytest.raises(TypeError):
        Varnel.Varnel_Percentage("1", 100, 10, 50, True)


def test_the_signature_takes_five_parameters_by_position_or_keyword(no_spins):
    assert str(inspect.signature(Varnel.Varnel_Percentage)) == \
        "(base_unit, initial_balance, goal, max_loss, quiet)"
    assert Varnel.Varnel_Percentage(quiet=True, max_loss=50, goal=0, initial_balance=100,
                                    base_unit=1) == 100.0
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'quiet'"):
        Varnel.Varnel_Percentage(1, 100, 10, 50)


def test_failing_estimates_leave_every_reference_count_as_it_was(monkeypatch):
    raised = LookupError("stuck")
    spins = iter(range(10 ** 9))

    def sometimes_stuck():
        number = next(spins)
        if number % 97 == 96:
            raise raised
        return number % 37

    host = types.SimpleNamespace(spin_wheel=sometimes_stuck)
    monkeypatch.setattr(Varnel, "Oddsmere", host)
    money = [float(text) for text in ("1.5", "1000.25", "50.5", "400.75")]
    quiet = object()
    watched = money + [quiet, host, sometimes_stuck, raised]

    def estimate_many():
        for _ in range(300):
            try:
                Varnel.Varnel_Percentage(*money, quiet)
            except LookupError:
                pass

    before = [sys.getrefcount(value) for value in watched]
    estimate_many()
    raised.__traceback__ = None
    gc.collect()
    assert [sys.getrefcount(value) for value in watched] == before
