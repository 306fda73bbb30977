"""A small program without a host, written with type annotations as the author of a
notebook, a service or a headless check would write one: the odds of a few settings from
varnel_odds. The stub test checks it with `mypy --strict` against the installed stubs and
runs it with no display and no host module on the path."""

import sys
from decimal import Decimal
from typing import TYPE_CHECKING

import varnel_odds

if TYPE_CHECKING:
    from varnel_odds import Bankroll, Money, Night, Odds


def chances(odds: "Odds") -> str:
    return (f"Won {odds['Won']:.2f} %, Lost {odds['Lost']:.2f} %, Tied {odds['Tied']:.2f} %, "
            f"Table Limit {odds['Table Limit']:.2f} %, {odds['expected_spins']:.1f} spins")


def settings(base_unit: "Money", initial_balance: "Money", goal: "Money",
             max_loss: "Money") -> list[str]:
    """The chance of the simulated game, the odds and final balances of a session at a La
    Partage table with a limit of 500, and a night of ten such sessions."""
    money = (base_unit, initial_balance, goal, max_loss)
    simulated = varnel_odds.Varnel_Exact_Percentage(*money)
    odds = varnel_odds.Varnel_Odds(*money, 500, True)
    outcomes = varnel_odds.Varnel_Outcomes(*money, 500, True, progress=None)
    worst, label, chance = outcomes[0]
    done: list[float] = []
    night: "Night" = varnel_odds.Varnel_Night(*money, 500, True, 10, progress=done.append)
    return [f"{money}: the simulated game {simulated:.2f} %", chances(odds),
            f"{len(outcomes)} final balances, the lowest {worst} ({label}, {chance:.4f} %)",
            f"after 10 sessions ahead {night['Ahead']:.1f} %, 95th percentile "
            f"{night['percentiles'][95]}; the night reported {done[-1]:.0%} done"]


def plan(base_unit: "Money") -> list[str]:
    """The money a night of ten needs for a 5 % risk, and a map of two goals by two loss
    limits; a night too long, caught by the module's own error."""
    needed: "Bankroll" = varnel_odds.Varnel_Bankroll(base_unit, 100, 20, 60, 500, False, 10, 5)
    rows: list[list["Odds"]] = varnel_odds.Varnel_Map(base_unit, 100, [10, 20], (30, 60), 500,
                                                      False)
    try:
        varnel_odds.Varnel_Night(0.05, 100, 20, 60, 500, False, 1000)
        refused = "not refused"
    except varnel_odds.SizeLimitError as error:
        refused = f"refused beyond {error.limits['net_results']:.0f} net results"
    return [f"a night of 10 needs {needed['bankroll']} for a 5 % risk",
            f"won sessions by goal and loss limit: "
            f"{[[round(odds['Won'], 1) for odds in row] for row in rows]}", refused]


def main() -> None:
    release: str = varnel_odds.__version__
    lines = [f"varnel_odds {release}", *settings(1, 100, 20, 60),
             *settings(Decimal("0.5"), Decimal(100), Decimal(20), Decimal(60)), *plan(1)]
    host = sorted({"Rondaro", "Oddsmere", "Vistrel", "pyautogui", "Varnel"} & set(sys.modules))
    lines.append(f"host modules loaded: {', '.join(host) or 'none'}")
    print("\n".join(lines))


if __name__ == "__main__":
    main()
