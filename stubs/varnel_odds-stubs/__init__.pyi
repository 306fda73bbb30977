# Type information for the package varnel_odds, the exact odds without a host, for type
# checkers and editors; its functions are compiled and carry none. Varnel's stubs take
# the types and the exact functions that both modules bind from here.

from collections.abc import Callable
from decimal import Decimal
from fractions import Fraction
from typing import Any, TypeAlias, TypedDict

# For a type checker only (the modules have no such names): a money value as a caller
# passes it. int and float are solved natively; another number type goes through the
# interpreter's own arithmetic.
Money: TypeAlias = int | float | Decimal | Fraction

# For a type checker only: the odds of a live session that Varnel_Odds returns, each
# outcome's chance in percent and the expectations per session.
Odds = TypedDict(
    "Odds",
    {
        "Won": float,
        "Lost": float,
        "Tied": float,
        "Table Limit": float,
        "expected_balance": float,
        "expected_spins": float,
        "expected_staked": float,
    },
)

# What the exact functions call with the fraction of their work done, from 0 to 1; its
# answer is not used, and what it raises ends the call.
_Progress: TypeAlias = Callable[[float], object]

# For a type checker only: the night of sessions that Varnel_Night returns, chances in
# percent; net results are floats for int and float money values, else of the money's type.
Night = TypedDict(
    "Night",
    {
        "Ahead": float,
        "Even": float,
        "Behind": float,
        "expected_result": float,
        "percentiles": dict[int, Any],
        "distribution": list[tuple[Any, float]],
    },
)

def Varnel_Exact_Percentage(
    base_unit: Money,
    initial_balance: Money,
    goal: Money,
    max_loss: Money,
    *,
    progress: _Progress | None = None,
) -> float: ...
def Varnel_Odds(
    base_unit: Money,
    initial_balance: Money,
    goal: Money,
    max_loss: Money,
    max_color: Money,
    la_partage: bool,
    *,
    progress: _Progress | None = None,
) -> Odds: ...

# One (final_balance, label, chance) per final balance and label, in ascending order of
# final balance; the final balance is a float for int and float money values, else of
# the money's type.
def Varnel_Outcomes(
    base_unit: Money,
    initial_balance: Money,
    goal: Money,
    max_loss: Money,
    max_color: Money,
    la_partage: bool,
    *,
    progress: _Progress | None = None,
) -> list[tuple[Any, str, float]]: ...
def Varnel_Night(
    base_unit: Money,
    initial_balance: Money,
    goal: Money,
    max_loss: Money,
    max_color: Money,
    la_partage: bool,
    sessions: int,
    *,
    progress: _Progress | None = None,
) -> Night: ...

# The installed distribution's version, e.g. "0.1.0": importlib.metadata.version("varnel").
__version__: str
