# Type information for the Varnel extension module, for type checkers and editors; the
# module itself is compiled and carries none.

import json as json
import math as math
import os as os
import random as random
import threading as threading
import time as time
import types
from datetime import datetime as datetime
from typing import Any, Literal, Protocol

# What the module binds when it loads. The host's own modules and the libraries are typed
# as plain modules: a type checker of the host need not know them for Varnel's sake.
Rondaro: types.ModuleType
Oddsmere: types.ModuleType
Image: types.ModuleType
ImageTk: types.ModuleType
iio: types.ModuleType
pyautogui: types.ModuleType
Vistrel: types.ModuleType

# The money values, the odds and the night as the stubs of varnel_odds declare them (for
# a type checker only: the module has no such names).
from varnel_odds import Bankroll as Bankroll, Money as Money, Night as Night, Odds as Odds, _Progress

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
# The exact functions that varnel_odds binds as well, in the order of the module's table,
# as its stubs declare them.
from varnel_odds import Varnel_Exact_Percentage as Varnel_Exact_Percentage
from varnel_odds import Varnel_Odds as Varnel_Odds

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

from varnel_odds import Varnel_Outcomes as Varnel_Outcomes
from varnel_odds import Varnel_Night as Varnel_Night
from varnel_odds import Varnel_Bankroll as Varnel_Bankroll
from varnel_odds import Varnel_Map as Varnel_Map

# The error of a call whose work is beyond the size limits of an exact answer; sizes and
# limits are keyed alike ("states", "positions", "net_results", "products", ...).
class SizeLimitError(ValueError):
    sizes: dict[str, float]
    limits: dict[str, float]

# The installed distribution's version, e.g. "0.1.0": importlib.metadata.version("varnel").
__version__: str
