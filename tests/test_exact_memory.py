"""Memory bounded for any money type: a build counts the positions it finds and the count
of the states counts as it goes, and each refuses as soon as its figure passes the limit,
whatever the estimate of the money values said. Money whose arithmetic makes a chain
without end (comparisons that always answer True, values that never come round again)
is refused with the size limit's error, naming the counts found, within the memory of a
solve at the limits; so is a native chain that the estimate put below the limits."""

import ctypes
import json

import pytest

import Varnel
from support import AgreeingFloat, AheadFloat, run_python

INF = float("inf")

# A solve at the limits holds a few hundred MB (the documentation's largest figure is
# about 440 MB): a refused build stays within twice that beyond what the interpreter
# holds by itself. The sanitized build gives every allocation red zones and keeps 256 MB
# of freed memory in quarantine, and reserves terabytes of address space for its shadow:
# there the peak resident size alone is held, with room for both.
SANITIZED = hasattr(ctypes.CDLL(None), "__sanitizer_get_current_allocated_bytes")
BOUND = (2048 if SANITIZED else 1024) * 2**20

# Runs in an interpreter of its own: the interpreter's own address space and peak, then
# the call under a limit of that much address space and BOUND more (none in the sanitized
# build), and what it raised with the peak resident size it reached.
UNDER_A_LIMIT = """
import json, resource, Varnel
from support import {kind}

def status(field):
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) * 1024 for line in status if line.startswith(field + ":"))

Varnel.Varnel_Odds(1, 100, 20, 60, 500, True)
before = status("VmHWM")
if not {sanitized}:
    limit = status("VmPeak") + {bound}
    resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
money = tuple(map({kind}, (1, 100, 20, 60)))
try:
    Varnel.{function}(*money{rest})
    raised = "nothing"
except ValueError as refused:
    raised = str(refused)
except MemoryError:
    raised = "MemoryError"
print(json.dumps({{"raised": raised, "before": before, "peak": status("VmHWM")}}))
"""

# Money whose orderings always answer True puts any table limit below the first stake, a
# refusal before any work of the functions that take one (below); the simulator's game
# has no table limit.
ENDLESS = {
    "every comparison True, as Varnel_Exact_Percentage":
        ("AgreeingFloat", "Varnel_Exact_Percentage", ""),
    "every ordering True, as Varnel_Exact_Percentage":
        ("AheadFloat", "Varnel_Exact_Percentage", ""),
    "values that never come round again, as Varnel_Night":
        ("DriftingFloat", "Varnel_Night", ", INF, False, 3"),
    "values that never come round again, as Varnel_Exact_Percentage":
        ("DriftingFloat", "Varnel_Exact_Percentage", ""),
    "a type of its own whose values never come round, as Varnel_Odds":
        ("DriftingMoney", "Varnel_Odds", ", 500, True"),
}


@pytest.mark.parametrize("kind, function, rest", ENDLESS.values(), ids=ENDLESS.keys())
def test_money_of_an_endless_chain_is_refused_within_the_memory_of_a_solve(kind, function, rest):
    code = UNDER_A_LIMIT.format(kind=kind, function=function, rest=rest.replace("INF", "float('inf')"),
                                sanitized=SANITIZED, bound=BOUND)
    status, out, err = run_python(code, timeout=300)
    assert status == 0, err
    figures = json.loads(out.splitlines()[-1])
    raised = figures["raised"]
    assert raised.startswith(f"{function}: these money values make at least "), raised
    assert "(balance and stake) than a build of this money finds in 8 seconds" in raised
    assert "the limits are 400,000,000 states and 4,000,000 positions" in raised
    # The counts are what the build found, not what the estimate said.
    found = int(raised.split(" found)")[0].split("(")[-1].replace(",", ""))
    assert raised.startswith(f"{function}: these money values make at least {found:,} states")
    assert found > 10_000
    assert figures["peak"] - figures["before"] <= BOUND, figures


@pytest.mark.parametrize("function, rest", [("Varnel_Odds", (INF, False)),
                                            ("Varnel_Outcomes", (INF, True)),
                                            ("Varnel_Night", (500, False, 10))],
                         ids=["Varnel_Odds", "Varnel_Outcomes", "Varnel_Night"])
@pytest.mark.parametrize("kind", [AgreeingFloat, AheadFloat],
                         ids=["every comparison True", "every ordering True"])
def test_money_whose_orderings_are_all_true_finds_the_table_limit_below_the_first_stake(
        kind, function, rest):
    with pytest.raises(ValueError) as refused:
        getattr(Varnel, function)(*map(kind, (1, 100, 20, 60)), *rest)
    assert str(refused.value) == (f"{function}: max_color must be at least the first stake "
                                  f"(4.0 for base_unit 1.0), not {rest[0]}")


def test_a_chain_that_the_estimate_puts_below_the_limits_is_refused_as_its_states_are_counted():
    # Stakes taken unrounded leave the balances of lost spins off the cents: the chain
    # has about half as many states again as the estimate, which is below the limit.
    with pytest.raises(ValueError) as refused:
        Varnel.Varnel_Exact_Percentage(0.01, 700, 72, 350)
    message = str(refused.value)
    assert message.startswith("Varnel_Exact_Percentage: these money values make at least 400,0")
    states = int(message.split("at least ")[1].split(" states")[0].replace(",", ""))
    positions = int(message.split("at least ")[2].split(" positions")[0].replace(",", ""))
    assert 400_000_000 < states < 401_000_000 and 900_000 < positions < 1_000_000
    assert "the limits are 400,000,000 states and 4,000,000 positions" in message
