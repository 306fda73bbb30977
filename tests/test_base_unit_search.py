"""Varnel_Optimal_Base_Unit: the host's base unit with the best estimate, estimating
only the candidates no larger than the money values, the first of equal bests."""

import functools
import gc
import inspect
import random
import sys
import types
from decimal import Decimal
from fractions import Fraction

import pytest

import Varnel

PROGRESS = "Please wait while calculating the optimal base unit ..."


@pytest.fixture
def events():
    return []


@pytest.fixture
def printed(monkeypatch, events):
    lines = []

    def record(*args, **kwargs):
        lines.append(" ".join(map(str, args)))
        events.append("print")

    monkeypatch.setattr(Varnel, "print", record, raising=False)
    return lines


@pytest.fixture
def table(monkeypatch, events):
    """A stand-in Rondaro whose get_base_units answers with the object given."""
    calls = []

    def offer(base_units):
        def get_base_units(*args, **kwargs):
            calls.append((args, kwargs))
            events.append("get_base_units")
            return base_units

        host = types.ModuleType("Rondaro")
        host.get_base_units = get_base_units
        monkeypatch.setattr(Varnel, "Rondaro", host)
        return calls
    return offer


@pytest.fixture
def estimates(monkeypatch, events):
    """A stand-in Varnel_Percentage that answers from a table by base unit and records
    its calls."""
    def install(answers):
        calls = []

        def stand_in(*args, **kwargs):
            calls.append((args, kwargs))
            events.append("estimate")
            return answers[args[0]]

        monkeypatch.setattr(Varnel, "Varnel_Percentage", stand_in)
        return calls
    return install


def search(initial_balance=100, goal=10, max_loss=50):
    return Varnel.Varnel_Optimal_Base_Unit("Casino", "Table 1", "EUR", initial_balance, goal,
                                           max_loss)


# ---------------------------------------------------------------------------------
# Eligibility and choice

def test_only_candidates_within_the_money_values_are_estimated(table, estimates, printed,
                                                               events):
    calls = table([0.1, 0.5, 1, 5])
    estimated = estimates({0.1: 30.5, 0.5: 41.25, 1: 12.0})
    assert search(100, 3, 2) == (0.5, 41.25)
    assert calls == [(("Casino", "Table 1", "EUR"), {})]
    assert estimated == [((unit, 100, 3, 2, True), {}) for unit in (0.1, 0.5, 1)]
    assert printed == [PROGRESS]
    assert events == ["print", "get_base_units", "estimate", "estimate", "estimate"]


@pytest.mark.parametrize("money", [
    pytest.param((100, 5, 50), id="a candidate equal to the goal"),
    pytest.param((5, 10, 50), id="a candidate equal to the initial balance"),
    pytest.param((100, 10, 5), id="a candidate equal to the loss limit"),
])
def test_a_candidate_equal_to_a_money_value_is_eligible(table, estimates, money):
    table([5])
    estimated = estimates({5: 20.0})
    assert search(*money) == (5, 20.0)
    assert len(estimated) == 1


@pytest.mark.parametrize("base_units, answers, chosen", [
    pytest.param([1, 2, 3], {1: 40.0, 2: 55.5, 3: 55.5}, (2, 55.5),
                 id="of two equal bests the earlier wins"),
    pytest.param([3, 2, 1], {1: 40.0, 2: 55.5, 3: 55.5}, (3, 55.5),
                 id="the host's order decides a tie"),
    pytest.param([1, 2, 3], {1: 0.0, 2: 0.0, 3: 0.0}, (1, 0.0),
                 id="no estimate above 0 gives the first candidate"),
    pytest.param([20, 30, 2], {2: 0.0}, (20, 0.0),
                 id="the first candidate even when it is not eligible"),
    pytest.param([7], {7: 61.5}, (7, 61.5), id="a single eligible candidate"),
    pytest.param([70], {}, (70, 0.0), id="a single candidate that is not eligible"),
])
def test_the_best_estimate_wins_and_the_first_of_equal_ones(table, estimates, base_units,
                                                            answers, chosen):
    table(base_units)
    estimates(answers)
    result = search(100, 10, 50)
    assert result == chosen and type(result) is tuple


def test_all_candidates_too_large_are_never_estimated(table, estimates):
    table([60, 75, 100])
    assert search(100, 10, 50) == (60, 0.0)
    assert estimates({}) == []


def test_the_chosen_base_unit_is_the_hosts_own_object(table, estimates):
    first, best = Decimal("0.50"), Fraction(5, 2)
    table([first, best, 1000])
    estimates({first: 10.0, best: 30.0})
    chosen, chance = search(100, 10, 50)
    assert chosen is best and chance == 30.0


@pytest.mark.parametrize("base_unit", [
    pytest.param(0.001, id="a stake that rounds to 0"),
    pytest.param(0, id="a zero base unit"),
    pytest.param(-1, id="a negative base unit"),
    pytest.param(Decimal("0.001"), id="a Decimal stake that rounds to 0"),
])
def test_a_candidate_whose_first_stake_is_not_above_zero_is_not_estimated(table, estimates,
                                                                           base_unit):
    table([base_unit, 0.5])
    estimated = estimates({0.5: 12.5})
    assert search(100, 10, 50) == (0.5, 12.5)
    assert [call[0][0] for call in estimated] == [0.5]


def test_the_estimate_is_found_anew_for_every_candidate(table, monkeypatch):
    table([1, 2, 3])
    calls = []

    def second(*args):
        calls.append(("second", args[0]))
        return 50.0

    def first(*args):
        calls.append(("first", args[0]))
        monkeypatch.setattr(Varnel, "Varnel_Percentage", second)
        return 10.0

    monkeypatch.setattr(Varnel, "Varnel_Percentage", first)
    assert search() == (2, 50.0)
    assert calls == [("first", 1), ("second", 2), ("second", 3)]


def test_the_modules_own_estimates_are_those_of_separate_calls(table, monkeypatch, printed):
    def seeded_wheel():
        wheel = types.ModuleType("Oddsmere")
        wheel.spin_wheel = functools.partial(random.Random(99).randrange, 37)
        monkeypatch.setattr(Varnel, "Oddsmere", wheel)

    base_units = [0.25, 0.5, 1, 2, 20]
    table(base_units)
    seeded_wheel()
    chosen, chance = search(100, 10, 50)
    seeded_wheel()
    separate = [Varnel.Varnel_Percentage(unit, 100, 10, 50, True) for unit in base_units[:4]]
    assert chance == max(separate) and chosen == base_units[separate.index(chance)]
    assert printed == [PROGRESS]


# ---------------------------------------------------------------------------------
# Errors

def test_an_empty_list_is_a_value_error_after_the_progress_line(table, printed):
    table([])
    with pytest.raises(ValueError):
        search()
    assert printed == [PROGRESS]


def test_a_generator_is_estimated_then_cannot_be_indexed(table, estimates):
    table(unit for unit in [1, 2, 60])
    estimated = estimates({1: 5.0, 2: 9.0})
    with pytest.raises(TypeError, match="not subscriptable"):
        search()
    assert len(estimated) == 2


@pytest.mark.parametrize("candidate", [
    pytest.param("1", id="a string"), pytest.param(None, id="None"),
    pytest.param(1j, id="a complex number"),
])
def test_a_candidate_that_cannot_be_compared_is_a_type_error(table, estimates, printed,
                                                             candidate):
    table([1, candidate])
    estimated = estimates({1: 5.0})
    with pytest.raises(TypeError):
        search()
    assert printed == [PROGRESS] and len(estimated) == 1


def test_the_hosts_exception_ends_the_search_unchanged(monkeypatch, printed):
    raised = ConnectionError("the casino is offline")

    def get_base_units(*args):
        raise raised

    monkeypatch.setattr(Varnel, "Rondaro", types.SimpleNamespace(get_base_units=get_base_units))
    with pytest.raises(ConnectionError) as caught:
        search()
    assert caught.value is raised and printed == [PROGRESS]


def test_a_failing_estimate_ends_the_search(table, monkeypatch):
    table([1, 2])

    def failing(*args):
        raise ZeroDivisionError("estimate failed")

    monkeypatch.setattr(Varnel, "Varnel_Percentage", failing)
    with pytest.raises(ZeroDivisionError, match="estimate failed"):
        search()


def test_the_signature_takes_six_parameters_by_position_or_keyword(table, estimates):
    assert str(inspect.signature(Varnel.Varnel_Optimal_Base_Unit)) == \
        "(casino, table, currency, initial_balance, goal, max_loss)"
    calls = table([1])
    estimates({1: 3.0})
    assert Varnel.Varnel_Optimal_Base_Unit(max_loss=50, goal=10, initial_balance=100,
                                           currency="EUR", table="T", casino="C") == (1, 3.0)
    assert calls == [(("C", "T", "EUR"), {})]
    with pytest.raises(TypeError, match="unexpected keyword argument 'base_unit'"):
        Varnel.Varnel_Optimal_Base_Unit("C", "T", "EUR", 100, 10, 50, base_unit=1)


def test_failing_searches_leave_every_reference_count_as_it_was(monkeypatch, printed):
    raised = LookupError("stuck")
    base_units = [Fraction(1, 2), 5.5, 1000.5]
    generator_units = [Fraction(1, 4), 2.5]
    money = [float(text) for text in ("100.5", "10.5", "50.5")]
    casino = object()
    host = types.SimpleNamespace()
    answers = iter(range(10 ** 9))

    def flaky_estimate(*args):
        if next(answers) % 3 == 2:
            raise raised
        return 12.5

    def offer(*args):
        kind = next(answers) % 3
        if kind == 0:
            return base_units
        if kind == 1:
            return (unit for unit in generator_units)
        raise raised

    host.get_base_units = offer
    monkeypatch.setattr(Varnel, "Rondaro", host)
    monkeypatch.setattr(Varnel, "Varnel_Percentage", flaky_estimate)
    watched = base_units + generator_units + money + [casino, host, raised]

    def search_many():
        for _ in range(3000):
            try:
                Varnel.Varnel_Optimal_Base_Unit(casino, "T", "EUR", *money)
            except (LookupError, TypeError):
                pass

    before = [sys.getrefcount(value) for value in watched]
    search_many()
    raised.__traceback__ = None
    gc.collect()
    assert [sys.getrefcount(value) for value in watched] == before
