"""Errors of the exact functions that say where they come from: an argument that is not a
number the solve can use, or a progress that is not callable, is refused before any work
with a TypeError naming the function, the parameter and the type received; money no
session plays by (NaN, a negative balance, goal or loss limit, a table limit below the
first stake) with a ValueError naming the function and the parameter; an infinite goal or
loss limit as such; and every size refusal is a SizeLimitError with its sizes and limits.
Number types of the host's own still take the generic path, and the six functions of
the table keep the interpreter's own errors."""

import decimal
import math
import operator
import types
from decimal import Decimal
from fractions import Fraction

import pytest

import plain_varnel
import Varnel
from support import FloatSub, IntSub, Table, outcome

INF = float("inf")
SEARCH_PLACE = ("Casino Nord", "Table 7", "EUR")

REFUSED = {
    "a str as base unit": ("Varnel_Odds", ("1", 100, 20, 60, 500, False), {},
                           "Varnel_Odds: base_unit must be a number, not str"),
    "None as money": ("Varnel_Exact_Percentage", (1, None, 20, 60), {},
                      "Varnel_Exact_Percentage: initial_balance must be a number, not NoneType"),
    "None as max_color": ("Varnel_Odds", (1, 100, 20, 60, None, False), {},
                          "Varnel_Odds: max_color must be a number, not NoneType"),
    "a list as goal": ("Varnel_Odds", (1, 100, [20], 60, INF, False), {},
                       "Varnel_Odds: goal must be a number, not list"),
    "a str given by keyword": ("Varnel_Exact_Percentage", (1, 100, 20), {"max_loss": "60"},
                               "Varnel_Exact_Percentage: max_loss must be a number, not str"),
    "the first of two in parameter order": (
        "Varnel_Odds", (b"1", 100, 20, 60, "500", False), {},
        "Varnel_Odds: base_unit must be a number, not bytes"),
    "a str in the search": ("Varnel_Best_Base_Unit", (*SEARCH_PLACE, 100, "20", 60), {},
                            "Varnel_Best_Base_Unit: goal must be a number, not str"),
    "progress not callable": ("Varnel_Odds", (1, 100, 20, 60, 500, False), {"progress": 5},
                              "Varnel_Odds: progress must be callable or None, not int"),
    "progress a str": ("Varnel_Exact_Percentage", (1, 100, 20, 60), {"progress": "bar"},
                       "Varnel_Exact_Percentage: progress must be callable or None, not str"),
    "progress of the search": (
        "Varnel_Best_Base_Unit", (*SEARCH_PLACE, 100, 20, 60), {"progress": [0.5]},
        "Varnel_Best_Base_Unit: progress must be callable or None, not list"),
    "money before progress": ("Varnel_Exact_Percentage", (1, 100, 20, None), {"progress": 1},
                              "Varnel_Exact_Percentage: max_loss must be a number, not NoneType"),
    "a str in the distribution": ("Varnel_Outcomes", (1, 100, 20, 60, "500", False), {},
                                  "Varnel_Outcomes: max_color must be a number, not str"),
    "progress of the distribution": (
        "Varnel_Outcomes", (1, 100, 20, 60, 500, False), {"progress": b"bar"},
        "Varnel_Outcomes: progress must be callable or None, not bytes"),
    "None in a night": ("Varnel_Night", (None, 100, 20, 60, 500, False, 10), {},
                        "Varnel_Night: base_unit must be a number, not NoneType"),
    "progress of a night before its sessions": (
        "Varnel_Night", (1, 100, 20, 60, 500, False, "10"), {"progress": 0.5},
        "Varnel_Night: progress must be callable or None, not float"),
}


@pytest.mark.parametrize("name, args, kwargs, message", REFUSED.values(), ids=REFUSED.keys())
def test_an_argument_the_solve_cannot_use_is_refused_before_any_work(monkeypatch, name, args,
                                                                     kwargs, message):
    host = Table([1, 2])
    monkeypatch.setattr(Varnel, "Rondaro", host)
    with pytest.raises(TypeError) as refused:
        getattr(Varnel, name)(*args, **kwargs)
    assert str(refused.value) == message
    assert host.calls == [], "no host call before the arguments are checked"


class Untouchable(float):
    """A number whose every use would be seen: the check reads none of its operations."""

    def __getattribute__(self, name):
        raise AssertionError(f"{name} used")


def test_the_check_uses_no_operation_of_the_values():
    with pytest.raises(TypeError, match="goal must be a number, not str"):
        Varnel.Varnel_Exact_Percentage(Untouchable(1), Untouchable(100), "20", 60)


@pytest.mark.parametrize("money", [
    (Decimal(1), Decimal(100), Decimal(20), Decimal(60)),
    (Fraction(1), Fraction(100), Fraction(20), Fraction(60)),
    (IntSub(1), IntSub(100), IntSub(20), IntSub(60)),
    (True, 100, 20, 60),
], ids=["Decimal", "Fraction", "an int subclass", "a bool"])
def test_number_types_of_the_host_still_take_the_generic_path(money):
    assert Varnel.Varnel_Exact_Percentage(*money) == pytest.approx(
        Varnel.Varnel_Exact_Percentage(*(int(value) for value in money)), abs=1e-9)
    assert Varnel.Varnel_Odds(*money, INF, False, progress=None)["Won"] == pytest.approx(
        Varnel.Varnel_Exact_Percentage(*money), abs=1e-9)


def interpreter_error(operation):
    try:
        operation()
    except TypeError as error:
        return str(error)
    raise AssertionError("no error")


def interpreter_errors_of(value, other):
    """The interpreter's own errors of the operations a session makes with a value:
    rounding it, converting it to a double, comparing it with a value of its own type or
    with `other`."""
    operations = [lambda: round(value, 2), lambda: math.isfinite(value)]
    for left, right in ((value, value), (value, other), (other, value)):
        operations += [lambda left=left, right=right, compare=compare: compare(left, right)
                       for compare in (operator.lt, operator.le, operator.gt, operator.ge)]
    return {interpreter_error(operation) for operation in operations}


def test_a_number_the_solve_cannot_use_fails_with_the_interpreters_own_error():
    # A complex number is a number, but neither rounds, converts to a double nor
    # compares: the interpreter's own error of the first of these the solve makes.
    with pytest.raises(TypeError) as failed:
        Varnel.Varnel_Exact_Percentage(1, 100 + 0j, 20, 60)
    assert str(failed.value) in interpreter_errors_of(100 + 0j, 60)


# The six functions of the table: the same error as the same Python code raises.
TABLE_CALLS = {
    "Varnel_Simulator with a str": ("Varnel_Simulator", ("1", 100, 20, 60)),
    "Varnel_Simulator with None": ("Varnel_Simulator", (1, None, 20, 60)),
    "Varnel_Percentage with a list": ("Varnel_Percentage", (1, 100, [20], 60, True)),
    "Varnel_Optimal_Base_Unit with a str": (
        "Varnel_Optimal_Base_Unit", (*SEARCH_PLACE, 100, "20", 60)),
}


@pytest.mark.parametrize("name, args", TABLE_CALLS.values(), ids=TABLE_CALLS.keys())
def test_the_table_functions_raise_the_interpreters_own_errors(monkeypatch, name, args):
    host = Table([1, 2])
    monkeypatch.setattr(Varnel, "Rondaro", host)
    monkeypatch.setattr(plain_varnel, "Rondaro", host)
    monkeypatch.setattr(Varnel, "print", lambda *args: None, raising=False)
    monkeypatch.setattr(plain_varnel, "print", lambda *args: None, raising=False)
    with pytest.raises(Exception) as module:
        getattr(Varnel, name)(*args)
    with pytest.raises(Exception) as reference:
        getattr(plain_varnel, name)(*args)
    assert (type(module.value), str(module.value)) == (type(reference.value),
                                                        str(reference.value))
    assert not str(module.value).startswith(name)


# ---------------------------------------------------------------------------------
# Money values no session can play by, refused before any work

NIGHT = (500, False, 10)  # the table and the sessions of a night after the four values
# Each function with the live game's six values as its own, and what follows them.
LIVE_GAME = {"Varnel_Odds": (), "Varnel_Outcomes": (), "Varnel_Night": (10,),
             "Varnel_Bankroll": (10, 5)}

MONEY_REFUSED = {
    "a negative balance": ("Varnel_Exact_Percentage", (1, -100, 20, 60), {},
                           "initial_balance must be at least 0, not -100"),
    "a negative goal": ("Varnel_Odds", (1, 100, -20, 60, 500, False), {},
                        "goal must be at least 0, not -20"),
    "a negative loss limit": ("Varnel_Outcomes", (1, 100, 20, -60, 500, False), {},
                              "max_loss must be at least 0, not -60"),
    "a NaN goal": ("Varnel_Exact_Percentage", (1, 100, math.nan, 60), {}, "goal must not be NaN"),
    "a NaN base unit": ("Varnel_Odds", (math.nan, 100, 20, 60, 500, False), {},
                        "base_unit must not be NaN"),
    "a NaN table limit": ("Varnel_Night", (1, 100, 20, 60, math.nan, False, 10), {},
                          "max_color must not be NaN"),
    "a Decimal NaN balance": ("Varnel_Bankroll", (1, Decimal("NaN"), 20, 60, 500, False, 10, 5), {},
                              "initial_balance must not be NaN"),
    "a negative Decimal loss limit": ("Varnel_Odds", (1, 100, 20, Decimal("-60.5"), 500, False), {},
                                      "max_loss must be at least 0, not Decimal('-60.5')"),
    "a negative Fraction goal": ("Varnel_Outcomes", (1, 100, Fraction(-1, 2), 60, 500, False), {},
                                 "goal must be at least 0, not Fraction(-1, 2)"),
    "a negative int subclass": ("Varnel_Exact_Percentage", (1, IntSub(-5), 20, 60), {},
                                "initial_balance must be at least 0, not -5"),
    "a negative float subclass of a float whose code runs nothing": (
        "Varnel_Odds", (1, 100, 20, FloatSub(-0.5), 500, False), {},
        "max_loss must be at least 0, not -0.5"),
    "a negative balance of the search": ("Varnel_Best_Base_Unit", (*SEARCH_PLACE, -100, 20, 60), {},
                                         "initial_balance must be at least 0, not -100"),
    "a NaN goal of the search": ("Varnel_Best_Base_Unit", (*SEARCH_PLACE, 100, math.nan, 60), {},
                                 "goal must not be NaN"),
    "the first value the parameters' order checks": (
        "Varnel_Night", (1, -100, math.nan, 60, 500, False, 10), {},
        "initial_balance must be at least 0, not -100"),
    "a table limit below the first stake": ("Varnel_Odds", (1, 100, 20, 60, 3, False), {},
                                            "max_color must be at least the first stake "
                                            "(4 for base_unit 1), not 3"),
    "a negative table limit": ("Varnel_Outcomes", (1, 100, 20, 60, -5, False), {},
                               "max_color must be at least the first stake "
                               "(4 for base_unit 1), not -5"),
    "a table limit below a float first stake": ("Varnel_Night", (0.5, 100, 20, 60, 1.5, True, 10), {},
                                                "max_color must be at least the first stake "
                                                "(2.0 for base_unit 0.5), not 1.5"),
    "a Decimal table limit below the first stake": (
        "Varnel_Bankroll", (Decimal("0.25"), 100, 20, 60, Decimal("0.99"), False, 10, 5), {},
        "max_color must be at least the first stake (Decimal('1.00') for base_unit "
        "Decimal('0.25')), not Decimal('0.99')"),
}


@pytest.mark.parametrize("name, args, kwargs, message", MONEY_REFUSED.values(),
                         ids=MONEY_REFUSED.keys())
def test_money_no_session_plays_by_is_refused_naming_the_function_and_parameter(
        monkeypatch, name, args, kwargs, message):
    host = Table([1, 2])
    monkeypatch.setattr(Varnel, "Rondaro", host)
    with pytest.raises(ValueError) as refused:
        getattr(Varnel, name)(*args, **kwargs)
    assert type(refused.value) is ValueError
    assert str(refused.value) == f"{name}: {message}"
    assert host.calls == [], "no host call before the arguments are checked"


def test_a_table_limit_of_the_first_stake_is_played():
    # The stake may not grow: the first lost spin ends the session at the table limit.
    odds = Varnel.Varnel_Odds(1, 100, 10, 50, 4, False)
    assert odds["Table Limit"] > 0


def test_the_search_rates_a_candidate_above_the_tables_limit_as_its_table_plays_it(monkeypatch):
    # The table's own limit is no argument: a base unit whose first stake it does not take
    # cannot win there, and is rated so.
    monkeypatch.setattr(Varnel, "Rondaro", Table([50, 1], max_color=100))
    best, odds = Varnel.Varnel_Best_Base_Unit(*SEARCH_PLACE, 100, 60, 60)
    assert best == 1 and odds["Won"] > 0


INFINITE = {
    "an infinite goal": ((1, 100, INF, 60), "goal", "toward an infinite goal"),
    "an infinite loss limit": ((1, 100, 20, INF), "max_loss", "with an infinite loss limit"),
}
ALL_EXACT = {"Varnel_Exact_Percentage": (), **LIVE_GAME}


@pytest.mark.parametrize("function", ALL_EXACT)
@pytest.mark.parametrize("money, parameter, plays_on", INFINITE.values(), ids=INFINITE.keys())
def test_an_infinite_goal_or_loss_limit_is_told_as_such(function, money, parameter, plays_on):
    table = () if function == "Varnel_Exact_Percentage" else (500, False)
    with pytest.raises(Varnel.SizeLimitError) as refused:
        getattr(Varnel, function)(*money, *table, *ALL_EXACT[function])
    assert str(refused.value) == (
        f"{function}: {parameter} is infinite: a session that plays on {plays_on} has an "
        "unbounded number of states (balance, stake and peak) to solve; the limits are "
        "400,000,000 states and 4,000,000 positions.")
    assert refused.value.sizes == {"states": INF, "positions": INF}


def test_an_infinite_decimal_is_told_as_such_where_the_game_takes_it_as_it_is():
    # The simulator's game keeps its values as passed; the live game rounds them, and
    # round() of an infinite Decimal is the Decimal's own error.
    with pytest.raises(Varnel.SizeLimitError, match="^Varnel_Exact_Percentage: goal is infinite: "):
        Varnel.Varnel_Exact_Percentage(1, 100, Decimal("Infinity"), 60)
    with pytest.raises(decimal.InvalidOperation):
        Varnel.Varnel_Odds(1, 100, Decimal("Infinity"), 60, 500, False)


@pytest.mark.parametrize("listed", [False, True], ids=["solved in turn", "solved ahead"])
def test_the_search_tells_an_infinite_goal_as_the_odds_do(monkeypatch, listed):
    base_units = [1, 2] if listed else iter([1, 2])
    monkeypatch.setattr(Varnel, "Rondaro", Table(base_units))
    with pytest.raises(Varnel.SizeLimitError) as refused:
        Varnel.Varnel_Best_Base_Unit(*SEARCH_PLACE, 100, INF, 60)
    assert str(refused.value).startswith("Varnel_Odds: goal is infinite: ")


def test_an_infinite_goal_reached_at_once_is_no_refusal():
    # A session that ends before its first spin holds no chain to bound.
    assert Varnel.Varnel_Odds(1, 100, INF, 2, 500, False)["Tied"] == 100.0


# ---------------------------------------------------------------------------------
# SizeLimitError: every size refusal, with its sizes and limits

SIZE_REFUSED = {
    "a chain too large to solve": ("Varnel_Exact_Percentage", (0.01, 10000, 1000, 5000), {},
                                   {"states", "positions"}),
    "the odds of a chain too large": ("Varnel_Odds", (0.01, 10000, 1000, 5000, INF, False), {},
                                      {"states", "positions"}),
    "a candidate of the search": ("Varnel_Best_Base_Unit", (*SEARCH_PLACE, 10000, 1000, 5000), {},
                                  {"states", "positions"}),
    "a distribution too large": ("Varnel_Outcomes", (0.01, 10000, 1000, 5000, INF, False), {},
                                 {"states", "positions"}),
    "a night of a chain too large": ("Varnel_Night", (0.01, 10000, 1000, 5000, INF, False, 2), {},
                                     {"states", "positions"}),
    "a night too long to hold": ("Varnel_Night", (0.05, 100, 20, 60, 500, False, 1000), {},
                                 {"net_results"}),
    "a night with stops too long to hold": (
        "Varnel_Night", (0.05, 100, 20, 60, 500, False, 1000), {"stop_win": 20},
        {"net_results", "products"}),
    "the bankrolls of a chain too large": (
        "Varnel_Bankroll", (0.01, 10000, 1000, 5000, INF, False, 2, 1), {}, {"states", "positions"}),
    "the bankrolls of a night too long": ("Varnel_Bankroll", (0.05, 100, 20, 60, 500, False, 1000, 1),
                                          {}, {"net_results", "products"}),
}


@pytest.mark.parametrize("name, args, kwargs, counted", SIZE_REFUSED.values(),
                         ids=SIZE_REFUSED.keys())
def test_every_size_refusal_is_a_size_limit_error_with_its_sizes_and_limits(
        monkeypatch, name, args, kwargs, counted):
    monkeypatch.setattr(Varnel, "Rondaro", Table([0.01, 1]))
    with pytest.raises(ValueError) as refused:
        getattr(Varnel, name)(*args, **kwargs)
    error = refused.value
    assert isinstance(error, Varnel.SizeLimitError)
    assert str(error).startswith("Varnel_Odds: " if name == "Varnel_Best_Base_Unit" else f"{name}: ")
    assert set(error.sizes) == set(error.limits) == counted
    assert any(error.sizes[key] > error.limits[key] for key in counted)
    # The limits are those the message names.
    for key, limit in error.limits.items():
        assert f"{limit:,.0f} {key.replace('_', ' ')}" in str(error)


def test_the_error_is_a_value_error_bound_before_the_version():
    assert issubclass(Varnel.SizeLimitError, ValueError)
    assert Varnel.SizeLimitError.__module__ == "Varnel"
    names = list(vars(Varnel))
    assert names.index("SizeLimitError") > names.index("Varnel_Bankroll")
    # Caught as the ValueError it is, as every existing handler catches it.
    try:
        Varnel.Varnel_Exact_Percentage(0.01, 10000, 1000, 5000)
    except ValueError as refused:
        assert refused.limits == {"states": 400e6, "positions": 4e6}


# The six functions of the table take the values the exact functions refuse, as the same
# Python code does.
SIX_TAKE = {
    "a negative balance": (1, -100, 20, 60),
    "a NaN goal": (1, 100, math.nan, 60),
    "a negative loss limit": (1, 100, 20, -60),
}


@pytest.mark.parametrize("money", SIX_TAKE.values(), ids=SIX_TAKE.keys())
def test_the_simulator_plays_the_values_the_exact_functions_refuse(money):
    spins = [20, 31, 4, 2, 12, 0, 7, 1] * 5
    answers = []
    for module in (Varnel, plain_varnel):
        module.Oddsmere = types.SimpleNamespace(spin_wheel=iter(spins).__next__)
        answers.append(outcome(module.Varnel_Simulator, *money))
    assert answers[0] == answers[1]
