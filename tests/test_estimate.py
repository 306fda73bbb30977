"""Varnel_Percentage: the share of 10000 simulated sessions that reach the goal, with
the simulator found anew in the namespace for each of them. The cases run on both
implementations, the module and the plain reference (the `varnel` fixture)."""

import builtins
import functools
import itertools
import math
import random
import threading
import types

import pytest

import Varnel
from support import (ENDLESS_WHEEL, ERROR, ComparesToRaises, FailingHost, HostFailure, Raises,
                     as_host_module, money_of, run_python, run_until_interrupted)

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
def uniform_wheel(monkeypatch, varnel, events):
    """A host wheel drawing 0 to 36 uniformly from its own seeded generator."""
    def install(seed=2024, note=False):
        draw = functools.partial(random.Random(seed).randrange, 37)

        def spin():
            if note:
                events.append("spin")
            return draw()

        monkeypatch.setattr(varnel, "Oddsmere", as_host_module(spin if note else draw))
    return install


@pytest.fixture
def no_spins(monkeypatch, varnel):
    def refuse():
        raise AssertionError("no spin should be drawn")
    monkeypatch.setattr(varnel, "Oddsmere", types.SimpleNamespace(spin_wheel=refuse))


@pytest.fixture
def one_spin_sessions(monkeypatch, varnel):
    """The implementation's own sessions of (1, 100, 1, 50) win their goal in one spin."""
    monkeypatch.setattr(varnel, "Oddsmere", types.SimpleNamespace(spin_wheel=lambda: 2))


@pytest.fixture
def simulator(monkeypatch, varnel):
    """Binds a stand-in Varnel_Simulator that answers from `answers` (cycled) and
    records its calls."""
    def install(*answers):
        calls = []
        cycle = itertools.cycle(answers)

        def stand_in(*args, **kwargs):
            calls.append((args, kwargs))
            return next(cycle)

        monkeypatch.setattr(varnel, "Varnel_Simulator", stand_in)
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
def test_sessions_that_end_before_any_spin(varnel, no_spins, money, expected):
    result = varnel.Varnel_Percentage(*money, True)
    assert result == expected and type(result) is float


@pytest.fixture
def seeded_random():
    """The random module's shared generator seeded, and restored afterwards."""
    state = random.getstate()
    yield random.seed
    random.setstate(state)


@pytest.mark.parametrize("money", [
    pytest.param(money, id="base {} balance {} goal {} loss {}".format(*money))
    for money in EXACT_CHANCES])
def test_the_estimate_on_the_hosts_wheel_lands_near_the_exact_chance(varnel, seeded_random,
                                                                     money):
    import Oddsmere

    assert varnel.Oddsmere is Oddsmere  # the stand-in host's uniform wheel
    seeded_random(2024)
    exact = EXACT_CHANCES[money]
    standard_error = 100 * math.sqrt(exact / 100 * (1 - exact / 100) / SESSIONS)
    result = varnel.Varnel_Percentage(*money, True)
    assert type(result) is float and round(result, 2) == result
    assert abs(result - exact) < 4.5 * standard_error


def test_the_own_simulator_and_a_call_through_the_namespace_agree(varnel, uniform_wheel,
                                                                   monkeypatch):
    uniform_wheel(seed=7)
    direct = varnel.Varnel_Percentage(1, 100, 10, 50, True)
    own = varnel.Varnel_Simulator
    monkeypatch.setattr(varnel, "Varnel_Simulator", lambda *money: own(*money))
    uniform_wheel(seed=7)
    assert varnel.Varnel_Percentage(1, 100, 10, 50, True) == direct


def test_the_hosts_wheel_follows_the_shared_random_seed(varnel, seeded_random):
    seeded_random(11)
    first = varnel.Varnel_Percentage(1, 100, 10, 50, True)
    seeded_random(11)
    assert varnel.Varnel_Percentage(1, 100, 10, 50, True) == first
    assert 0.0 < first < 100.0


# ---------------------------------------------------------------------------------
# The simulator as found in the namespace

def test_every_session_calls_the_simulator_with_the_four_values_by_position(varnel, simulator):
    calls = simulator("yes", "no", "no", "no")
    money = (0.5, 50.0, 5, 30)
    assert varnel.Varnel_Percentage(*money, True) == 25.0
    assert len(calls) == SESSIONS
    assert all(call == (money, {}) for call in calls)


class YesLike(str):
    pass


class AlwaysEqual:
    def __eq__(self, other):
        return True


# The simulator's answers, cycled, and the estimate or the very exception that ends it,
# with the number of sessions played.
ANSWERS = {
    "a str subclass equal to yes counts": ([YesLike("yes")], 100.0, SESSIONS),
    "every other answer yes gives 50": (["yes", "no"], 50.0, SESSIONS),
    "any answer that compares equal to yes counts":
        ([YesLike("yes"), AlwaysEqual(), "no", "no", "no"], 40.0, SESSIONS),
    "the word in capitals is not yes": (["YES"], 0.0, SESSIONS),
    "the word with a space is not yes": (["yes "], 0.0, SESSIONS),
    "bytes never equal yes": ([b"yes"], 0.0, SESSIONS),
    "True is not the text yes": ([True], 0.0, SESSIONS),
    "one is not the text yes": ([1], 0.0, SESSIONS),
    "None is not yes": ([None], 0.0, SESSIONS),
    "an answer whose comparison raises ends the estimate at that session":
        (["yes", Raises(ERROR)], ERROR, 2),
    "a comparison whose truth test raises ends the estimate":
        ([ComparesToRaises(ERROR)], ERROR, 1),
}


@pytest.mark.parametrize("answers, expected, sessions", ANSWERS.values(), ids=ANSWERS.keys())
def test_only_answers_equal_to_yes_count(varnel, simulator, answers, expected, sessions):
    calls = simulator(*answers)
    if isinstance(expected, BaseException):
        with pytest.raises(type(expected)) as caught:
            varnel.Varnel_Percentage(1, 100, 10, 50, True)
        assert caught.value is expected
    else:
        result = varnel.Varnel_Percentage(1, 100, 10, 50, True)
        assert result == expected and type(result) is float
    assert len(calls) == sessions


def test_a_simulator_failing_at_any_session_hands_back_its_exception(varnel, simulator):
    raised = HostFailure("session 4321")
    answers = ["yes"] * 4320 + [Raises(raised)]
    calls = simulator(*answers)
    with pytest.raises(HostFailure) as caught:
        varnel.Varnel_Percentage(1, 100, 1, 50, True)
    assert caught.value is raised and len(calls) == 4321


def test_a_simulator_rebound_to_the_own_one_hands_over_from_the_next_session(
        monkeypatch, varnel, one_spin_sessions):
    own = varnel.Varnel_Simulator
    calls = []

    def for_a_while(*money):
        calls.append(money)
        if len(calls) == 2500:
            monkeypatch.setattr(varnel, "Varnel_Simulator", own)
        return "no"

    monkeypatch.setattr(varnel, "Varnel_Simulator", for_a_while)
    # 2500 sessions of the stand-in answer "no"; the own 7500 all win.
    assert varnel.Varnel_Percentage(1, 100, 1, 50, True) == 75.0
    assert len(calls) == 2500


def test_a_simulator_that_deletes_itself_ends_the_estimate_with_name_error(varnel):
    def deleting(*money):
        del varnel.Varnel_Simulator
        return "yes"

    varnel.Varnel_Simulator = deleting
    with pytest.raises(NameError, match="name 'Varnel_Simulator' is not defined"):
        varnel.Varnel_Percentage(1, 100, 1, 50, True)


def test_the_simulator_may_be_a_built_in_until_the_namespace_binds_one(monkeypatch, varnel):
    calls = []

    def from_builtins(*money):
        calls.append(money)
        return "yes"

    monkeypatch.delattr(varnel, "Varnel_Simulator")
    monkeypatch.setattr(builtins, "Varnel_Simulator", from_builtins, raising=False)
    assert varnel.Varnel_Percentage(1, 100, 10, 50, True) == 100.0
    assert len(calls) == SESSIONS


def test_a_missing_simulator_is_a_name_error_after_the_progress_line(monkeypatch, varnel,
                                                                     printed):
    monkeypatch.delattr(varnel, "Varnel_Simulator")
    with pytest.raises(NameError, match="name 'Varnel_Simulator' is not defined"):
        varnel.Varnel_Percentage(1, 100, 10, 50, False)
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
        varnel, uniform_wheel, printed, events, quiet, lines):
    uniform_wheel(note=True)
    varnel.Varnel_Percentage(1, 100, 10, 50, quiet)
    assert printed == lines
    assert events[0] == ("print" if lines else "spin")
    assert events.count("print") == len(lines)


def test_the_progress_line_goes_to_the_interpreters_print(varnel, uniform_wheel, capsys):
    uniform_wheel()
    varnel.Varnel_Percentage(1, 100, 10, 50, False)
    assert capsys.readouterr().out == PROGRESS + "\n"


def test_a_quiet_value_without_a_truth_value_ends_the_estimate_first(varnel, simulator,
                                                                     printed, capsys):
    calls = simulator("yes")
    with pytest.raises(HostFailure) as caught:
        varnel.Varnel_Percentage(1, 100, 10, 50, Raises(ERROR))
    assert caught.value is ERROR
    assert calls == [] and printed == [] and capsys.readouterr().out == ""


# ---------------------------------------------------------------------------------
# Errors

def test_a_first_stake_not_above_zero_is_refused_after_the_progress_line(varnel, no_spins,
                                                                         printed):
    with pytest.raises(ValueError, match="first stake"):
        varnel.Varnel_Percentage(0.001, 100, 10, 50, False)
    assert printed == [PROGRESS]


def test_the_hosts_exception_ends_the_estimate_unchanged(monkeypatch, varnel):
    raised = OSError("the wheel went offline")
    spins = iter(range(1000))

    def failing():
        if next(spins) == 999:
            raise raised
        return 19

    monkeypatch.setattr(varnel, "Oddsmere", types.SimpleNamespace(spin_wheel=failing))
    with pytest.raises(OSError) as caught:
        varnel.Varnel_Percentage(1, 100, 10, 50, True)
    assert caught.value is raised


def test_values_the_interpreter_rejects_raise_its_own_error(varnel, no_spins):
    with pytest.raises(TypeError):
        varnel.Varnel_Percentage("1", 100, 10, 50, True)


@pytest.mark.parametrize("fail_at", [1, 7, 12_345, 99_999])
def test_an_estimate_on_failing_money_hands_back_the_failure(monkeypatch, varnel, no_spins,
                                                             fail_at):
    # A goal already reached: every session ends before its first spin.
    host = FailingHost(fail_at)
    with pytest.raises(HostFailure) as caught:
        varnel.Varnel_Percentage(*money_of((1.0, 100.0, -1.0, 20.0), host), True)
    assert caught.value is host.error and host.count == fail_at


# ---------------------------------------------------------------------------------
# The module on the host's threads, nested, and interrupted

def test_estimates_on_several_threads_are_those_of_one_thread(monkeypatch):
    local = threading.local()
    monkeypatch.setattr(Varnel, "Oddsmere", types.SimpleNamespace(spin_wheel=lambda: local.wheel()))
    def python_wheel():
        numbers = iter(list(range(37)) * 2000)
        return lambda: next(numbers)

    kinds = {  # per thread: a wheel of Python code or of plain C code, and money values
        "python": (python_wheel, (1, 100, 10, 50)),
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


def test_an_estimate_of_sessions_that_never_end_can_be_interrupted():
    code, out, err = run_until_interrupted(
        ENDLESS_WHEEL, 'Varnel.Varnel_Percentage(1.0, 100.0, float("inf"), 50.0, True)')
    assert (code, out) == (0, "interrupted\n"), err
