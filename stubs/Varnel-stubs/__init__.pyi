# Type information for the Varnel extension module, for type checkers and editors; the
# module itself is compiled and carries none.

import json as json
import math as math
import os as os
import random as random
import threading as threading
import time as time
import types
from collections.abc import Callable, Sequence
from datetime import datetime as datetime
from decimal import Decimal
from fractions import Fraction
from typing import Any, Literal, Protocol, TypeAlias, TypedDict

# What the module binds when it loads. The host's own modules and the libraries are typed
# as plain modules: a type checker of the host need not know them for Varnel's sake.
Rondaro: types.ModuleType
Oddsmere: types.ModuleType
Image: types.ModuleType
ImageTk: types.ModuleType
iio: types.ModuleType
pyautogui: types.ModuleType
Vistrel: types.ModuleType

# For a type checker only (the module has no such names): a money value as the host passes
# it. int and float are solved natively; another number type goes through the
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

class _FormData(Protocol):
    def get(self, key: str, /) -> Any: ...

def read_data_from_file(file_path: str | os.PathLike[str], /) -> Any: ...
def process_glory_four(data: _FormData, /) -> Any: ...

# casino, table, currency and version are the host's own values, passed on to its calls
# unchanged; number 0 reads the variant from the saved form, else it is "V1" or "V2".
def Varnel_Strategy(
    casino: object,
    table: object,
    currency: object,
    base_unit: Money,
    initial_balance: Money,
    goal: Money,
    max_loss: Money,
    number: int | str,
    to_addr: str,
    version: object,
    liveStats: bool,
) -> None: ...
def Varnel_Simulator(
    base_unit: Money,
    initial_balance: Money,
    goal: Money,
    max_loss: Money,
) -> Literal["yes", "no"]: ...
def Varnel_Percentage(
    base_unit: Money,
    initial_balance: Money,
    goal: Money,
    max_loss: Money,
    quiet: bool,
) -> float: ...

# The base unit returned is the host's own object from Rondaro.get_base_units.
def Varnel_Optimal_Base_Unit(
    casino: object,
    table: object,
    currency: object,
    initial_balance: Money,
    goal: Money,
    max_loss: Money,
) -> tuple[Any, float]: ...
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

# None in place of the odds when no base unit of the table is eligible.
def Varnel_Best_Base_Unit(
    casino: object,
    table: object,
    currency: object,
    initial_balance: Money,
    goal: Money,
    max_loss: Money,
    *,
    progress: _Progress | None = None,
) -> tuple[Any, Odds | None]: ...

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

# The installed distribution's version, e.g. "0.1.0": importlib.metadata.version("varnel").
__version__: str
