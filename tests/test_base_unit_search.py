"""Varnel_Optimal_Base_Unit: the host's base unit with the best estimate, estimating
only the candidates no larger than the money values and with a first stake above 0, the
first of equal bests. The cases run on both implementations, the module and the plain
reference (the `varnel` fixture)."""

import functools
import math
import random
import types
from decimal import Decimal
from fractions import Fraction

import pytest
from hypothesis import given, strategies as st

import plain_varnel
import Varnel
from support import (ERROR, HOSTILE, FailingHost, HostFailure, Money, as_host_module,
                     run_until_interrupted)

PROGRESS = "Please wait while calculating the optimal base unit ..."


class SearchHost:
    """The host of a search: Rondaro.get_base_units answers with `units` (made afresh by
    calling it, when it is a function), and a stand-in Varnel_Percentage answers by base
    unit from a dict, or from a function of (host, base_unit); both record their calls."""

    def __init__(self, units, answers=None, events=None):
        self.make_units = units if isinstance(units, types.FunctionType) else lambda: units
        self.answers = answers
        self.events = [] if events is None else events
        self.units = None
        self.asked, self.estimates = [], []

    def get_base_units(self, *args, **kwargs):
        self.asked.append((args, kwargs))
        self.events.append("get_base_units")
        self.units = self.make_units()
        return self.units

    def percentage(self, *args, **kwargs):
        self.estimates.append((args, kwargs))
        self.events.append("estimate")
        if callable(self.answers):
            return self.answers(self, args[0])
        return self.answers[args[0]]

    @property
    def estimated(self):
        """The base units estimated, in order."""
        return [args[0] for args, _ in self.estimates]

    def install(self, module, patch):
        patch.setattr(module, "Rondaro", types.SimpleNamespace(get_base_units=self.get_base_units))
        if self.answers is not None:
            patch.setattr(module, "Varnel_Percentage", self.percentage)


@pytest.fixture
def offer(monkeypatch, varnel, events):
    """Binds a SearchHost of the given base units and estimates in the namespace."""
    def install(units, answers=None):
        host = SearchHost(units, answers, events)
        host.install(varnel, monkeypatch)
        return host
    return install


@pytest.fixture
def search(varnel):
    def run(initial_balance=100, goal=10, max_loss=50):
        return varnel.Varnel_Optimal_Base_Unit("Casino", "Table 1", "EUR", initial_balance, goal,
                                               max_loss)
    return run


# ---------------------------------------------------------------------------------
# Eligibility and choice

def test_only_candidates_within_the_money_values_are_estimated(offer, search, printed, events):
    host = offer([0.1, 0.5, 1, 5], {0.1: 30.5, 0.5: 41.25, 1: 12.0})
    assert search(100, 3, 2) == (0.5, 41.25)
    assert host.asked == [(("Casino", "Table 1", "EUR"), {})]
    assert host.estimates == [((unit, 100, 3, 2, True), {}) for unit in (0.1, 0.5, 1)]
    assert printed == [PROGRESS]
    assert events == ["print", "get_base_units", "estimate", "estimate", "estimate"]


@pytest.mark.parametrize("money", [
    pytest.param((100, 5, 50), id="a candidate equal to the goal"),
    pytest.param((5, 10, 50), id="a candidate equal to the initial balance"),
    pytest.param((100, 10, 5), id="a candidate equal to the loss limit"),
])
def test_a_candidate_equal_to_a_money_value_is_eligible(offer, search, money):
    host = offer([5], {5: 20.0})
    assert search(*money) == (5, 20.0)
    assert host.estimated == [5]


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
    pytest.param([60, 75, 100], {}, (60, 0.0), id="candidates all too large are never estimated"),
])
def test_the_best_estimate_wins_and_the_first_of_equal_ones(offer, search, base_units,
                                                            answers, chosen):
    host = offer(base_units, answers)
    result = search(100, 10, 50)
    assert result == chosen and type(result) is tuple
    assert host.estimated == [unit for unit in base_units if unit <= 10]


def test_the_chosen_base_unit_is_the_hosts_own_object(offer, search):
    first, best = Decimal("0.50"), Fraction(5, 2)
    offer([first, best, 1000], {first: 10.0, best: 30.0})
    chosen, chance = search(100, 10, 50)
    assert chosen is best and chance == 30.0


@pytest.mark.parametrize("base_unit", [
    pytest.param(0.001, id="a stake that rounds to 0"),
    pytest.param(0, id="a zero base unit"),
    pytest.param(-1, id="a negative base unit"),
    pytest.param(Decimal("0.001"), id="a Decimal stake that rounds to 0"),
])
def test_a_candidate_whose_first_stake_is_not_above_zero_is_not_estimated(offer, search,
                                                                           base_unit):
    host = offer([base_unit, 0.5], {0.5: 12.5})
    assert search(100, 10, 50) == (0.5, 12.5)
    assert host.estimated == [0.5]


def test_the_estimate_is_found_anew_for_every_candidate(offer, search, monkeypatch, varnel):
    offer([1, 2, 3])
    calls = []

    def second(*args):
        calls.append(("second", args[0]))
        return 50.0

    def first(*args):
        calls.append(("first", args[0]))
        monkeypatch.setattr(varnel, "Varnel_Percentage", second)
        return 10.0

    monkeypatch.setattr(varnel, "Varnel_Percentage", first)
    assert search() == (2, 50.0)
    assert calls == [("first", 1), ("second", 2), ("second", 3)]


def test_the_own_estimates_are_those_of_separate_calls(offer, search, monkeypatch, varnel,
                                                       printed):
    def seeded_wheel():
        monkeypatch.setattr(varnel, "Oddsmere",
                            as_host_module(functools.partial(random.Random(99).randrange, 37)))

    base_units = [0.25, 0.5, 1, 2, 20]
    offer(base_units)
    seeded_wheel()
    chosen, chance = search(100, 10, 50)
    seeded_wheel()
    separate = [varnel.Varnel_Percentage(unit, 100, 10, 50, True) for unit in base_units[:4]]
    assert chance == max(separate) and chosen == base_units[separate.index(chance)]
    assert printed == [PROGRESS]


# ---------------------------------------------------------------------------------
# Host lists and estimates of any kind

def by_unit(host, base_unit):
    return float(base_unit * 10 % 97)


def growing(host, base_unit):
    # The host's list grows while it is searched, three candidates at most.
    if len(host.units) < 6:
        host.units.append(base_unit + 1)
    return by_unit(host, base_unit)


def shrinking(host, base_unit):
    if host.units:
        host.units.pop()
    return by_unit(host, base_unit)


def failing(host, base_unit):
    raise ERROR


def not_a_float(host, base_unit):
    return None if base_unit == 1 else 3.0


def nan(host, base_unit):
    return math.nan if base_unit == 1 else 3.0


def unreachable_host():
    raise ERROR


# The host's base units, the estimates, what the search gives (a pair, or the very
# exception object, or the type and text of the interpreter's error) and which
# candidates it estimated, for (initial_balance, goal, max_loss) = (100, 50, 20).
SEARCHES = {
    "a tuple is a sequence like a list": ((1, 2, 3), by_unit, (3, 30.0), [1, 2, 3]),
    "a list that grows during the search is searched to its end":
        (lambda: [1, 2, 3], growing, (4, 40.0), [1, 2, 3, 2, 3, 4]),
    "a list that shrinks during the search is searched to its end":
        (lambda: [1, 2, 3, 4], shrinking, (2, 20.0), [1, 2]),
    "a candidate of another number type is compared as it is":
        ([Decimal("0.5"), 1.5, 2], by_unit, (2, 20.0), [Decimal("0.5"), 1.5, 2]),
    "a NaN estimate is compared as max compares it": ([1, 2], nan, (1, math.nan), [1, 2]),
    "a mapping is iterated by its keys and indexed by position":
        ({1: "a", 0: "b"}, by_unit, ("b", 10.0), [1]),
    "a generator is estimated, then cannot be indexed":
        (lambda: (unit for unit in [1, 2, 60]), by_unit,
         (TypeError, "'generator' object is not subscriptable"), [1, 2]),
    "an empty list leaves nothing for max":
        ([], by_unit, (ValueError, "max() iterable argument is empty"), []),
    "a candidate given as text cannot be compared":
        ([1, "1"], by_unit, (TypeError, "'<=' not supported between instances of 'str' and 'int'"),
         [1]),
    "a candidate of None cannot be compared":
        ([1, None], by_unit,
         (TypeError, "'<=' not supported between instances of 'NoneType' and 'int'"), [1]),
    "a complex candidate cannot be compared":
        ([1, 1j], by_unit,
         (TypeError, "'<=' not supported between instances of 'complex' and 'int'"), [1]),
    "an estimate of None cannot be compared by max":
        ([1, 2], not_a_float,
         (TypeError, "'>' not supported between instances of 'float' and 'NoneType'"), [1, 2]),
    "an estimate that fails ends the search": ([1, 2], failing, ERROR, [1]),
    "a host that fails to list the base units ends the search":
        (unreachable_host, by_unit, ERROR, []),
}


@pytest.mark.parametrize("units, estimate, expected, estimated", SEARCHES.values(),
                         ids=SEARCHES.keys())
def test_a_search_over_any_host_list_follows_the_rules(offer, search, printed, units, estimate,
                                                       expected, estimated):
    host = offer(units, estimate)
    if isinstance(expected, BaseException):
        with pytest.raises(type(expected)) as caught:
            search(100, 50, 20)
        assert caught.value is expected
    elif isinstance(expected[0], type):
        with pytest.raises(expected[0]) as caught:
            search(100, 50, 20)
        assert str(caught.value) == expected[1]
    else:
        assert search(100, 50, 20) == expected
    assert host.estimated == estimated
    assert printed == [PROGRESS]


@HOSTILE
@given(units=st.lists(st.sampled_from([0.5, 1.0, 5.0, 500.0]), min_size=1, max_size=5),
       fail_at=st.integers(1, 40))
def test_a_search_on_failing_candidates_hands_back_the_failure(monkeypatch, printed, units,
                                                               fail_at):
    def search(module):
        host = FailingHost(fail_at)
        table = SearchHost(lambda: [Money(unit, host) for unit in units],
                           lambda table, base_unit: float(base_unit.value))
        with monkeypatch.context() as patch:
            table.install(module, patch)
            try:
                result = ("value", module.Varnel_Optimal_Base_Unit("casino", "table", "EUR",
                                                                   100.0, 50.0, 20.0))
            except HostFailure as error:
                result = ("raised", error)
        return host, table, result

    reference_host, reference, expected = search(plain_varnel)
    host, table, got = search(Varnel)
    assert host.count == reference_host.count, "the same operations, in the same order"
    if reference_host.failed:
        assert got == ("raised", host.error)
    else:
        assert got[0] == expected[0] == "value"
        # The host's own object at the position the rules chose (found by identity:
        # comparing money values is a host operation).
        position = next(i for i, unit in enumerate(reference.units) if unit is expected[1][0])
        assert got[1][0] is table.units[position]
        assert got[1][1] == expected[1][1]


def test_a_search_over_an_endless_list_can_be_interrupted():
    # Every candidate is too large to be estimated; the host's sequence never ends.
    code, out, err = run_until_interrupted("""
        import itertools, types
        Varnel.Rondaro = types.SimpleNamespace(
            get_base_units=lambda *args: itertools.count(Decimal(1000)))
    """, 'Varnel.Varnel_Optimal_Base_Unit("casino", "table", "EUR", 100, 10, 50)',
        interrupt_after=0.5)
    assert (code, out) == (0, "Please wait while calculating the optimal base unit ...\n"
                           "interrupted\n"), err
