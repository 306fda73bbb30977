# Type information for the package varnel_odds, the exact odds without a host, for type
# checkers and editors; its functions are compiled and carry none. Varnel's stubs take
# the types and the exact functions that both modules bind from here.

from collections.abc import Callable, Sequence
from decimal import Decimal
from fractions import Fraction
from typing import Any, NotRequired, TypeAlias, TypedDict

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
# With a stop given (stop_win or stop_loss), over the nights as they stopped, with the
# chance of each way the night ended and the expected number of sessions played.
Night = TypedDict(
    "Night",
    {
        "Ahead": float,
        "Even": float,
        "Behind": float,
        "expected_result": float,
        "percentiles": dict[int, Any],
        "distribution": list[tuple[Any, float]],
        "Win Stop": NotRequired[float],
        "Loss Stop": NotRequired[float],
        "All Played": NotRequired[float],
        "expected_sessions": NotRequired[float],
    },
)

# For a type checker only: the money a night needs that Varnel_Bankroll returns; the
# bankroll (and each of the curve's) is money as Varnel_Night's net results are, the
# chances of going bust in percent.
Bankroll = TypedDict(
    "Bankroll",
    {
        "bankroll": Any,
        "bust": float,
        "expected_result": float,
        "expected_sessions": float,
        "curve": list[tuple[Any, float]],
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
    stop_win: Money | None = None,
    stop_loss: Money | None = None,
    progress: _Progress | None = None,
) -> Night: ...

# risk in percent, above 0 and below 100.
def Varnel_Bankroll(
    base_unit: Money,
    initial_balance: Money,
    goal: Money,
    max_loss: Money,
    max_color: Money,
    la_partage: bool,
    sessions: int,
    risk: float,
    *,
    progress: _Progress | None = None,
) -> Bankroll: ...

# One row per goal, in order, each with the odds of every loss limit, in order.
def Varnel_Map(
    base_unit: Money,
    initial_balance: Money,
    goals: Sequence[Money],
    max_losses: Sequence[Money],
    max_color: Money,
    la_partage: bool,
    *,
    progress: _Progress | None = None,
) -> list[list[Odds]]: ...

# The error of a call whose work is beyond the size limits of an exact answer; sizes and
# limits are keyed alike ("states", "positions", "net_results", "products", ...).
class SizeLimitError(ValueError):
    sizes: dict[str, float]
    limits: dict[str, float]

# The installed distribution's version, e.g. "0.1.0": importlib.metadata.version("varnel").
__version__: str
