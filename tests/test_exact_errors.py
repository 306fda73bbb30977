"""Errors of the three exact functions that say where they come from: an argument that is
not a number the solve can use, or a progress that is not callable, is refused before
any work with a TypeError naming the function, the parameter and the type received.
Number types of the host's own still take the generic path, and the six functions of
the table keep the interpreter's own errors."""

import math
import operator
from decimal import Decimal
from fractions import Fraction

import pytest

import plain_varnel
import Varnel
from support import IntSub, Table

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
