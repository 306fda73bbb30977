"""A small host written with type annotations, as a host developer would write one:
it calls every function of both modules. The stub test checks it with `mypy --strict`
against the installed stubs and runs it on the stand-in host, with the form folder, the
user data folder and a scratch folder given by the test."""

import json
import os
import pathlib
import sys
import threading
from decimal import Decimal
from fractions import Fraction
from typing import TYPE_CHECKING

import Add_strategy_Varnel
import Varnel

if TYPE_CHECKING:
    from Varnel import Bankroll, Money, Night, Odds

CASINO, TABLE, CURRENCY = "Typed Casino", "Typed Roulette", "EUR"


def odds_card(odds: "Odds") -> str:
    return (f"Won {odds['Won']:.2f} %, Lost {odds['Lost']:.2f} %, Tied {odds['Tied']:.2f} %, "
            f"Table Limit {odds['Table Limit']:.2f} %; "
            f"{odds['expected_spins']:.1f} spins, {odds['expected_staked']:.2f} staked, "
            f"{odds['expected_balance']:.2f} left per session")


def install(scratch: pathlib.Path) -> list[str]:
    """The installer's own routines on a file of the host's, line by line."""
    page = scratch / "page.html"
    page.write_text("<head>\n<body>\n<p>\n<p>\n<p>\n</body>\n")
    Add_strategy_Varnel.add_code_after_line(page, "\n<meta>", "<head>")
    Add_strategy_Varnel.add_code_after_two_lines(str(page), "<nav>\n", "<body>")
    Add_strategy_Varnel.add_code_after_three_lines(page, "<footer>\n", "<nav>")
    lines = page.read_text().splitlines()
    return [f"form folder {Add_strategy_Varnel.base_path}; the page has {len(lines)} lines"]


def version() -> list[str]:
    """The version the host was built against, as a host shows it in its about box."""
    release: str = Varnel.__version__
    return [f"Varnel {release}"]


def read_variant(scratch: pathlib.Path) -> str:
    form = scratch / "form_data.txt"
    form.write_text(json.dumps({"option_menu_varnel": "V2"}))
    data = Varnel.read_data_from_file(form)
    variant = Varnel.process_glory_four(data)
    assert isinstance(variant, str)
    return variant


def rate(base_unit: "Money", initial_balance: "Money", goal: "Money", max_loss: "Money") -> list[str]:
    """The estimates and the exact odds of one session."""
    money = (base_unit, initial_balance, goal, max_loss)
    simulated = Varnel.Varnel_Simulator(*money)
    estimate = Varnel.Varnel_Percentage(*money, True)
    exact = Varnel.Varnel_Exact_Percentage(*money)
    odds = Varnel.Varnel_Odds(*money, float("inf"), False)
    return [f"{money}: one simulated session reached its goal: {simulated}",
            f"estimate {estimate:.2f} %, exact {exact:.2f} %", odds_card(odds)]


def choose_base_unit() -> list[str]:
    estimated, estimate = Varnel.Varnel_Optimal_Base_Unit(CASINO, TABLE, CURRENCY, 100, 20, 60)
    done: list[float] = []
    best, odds = Varnel.Varnel_Best_Base_Unit(CASINO, TABLE, CURRENCY, 100, 20, 60,
                                              progress=done.append)
    lines = [f"estimated best base unit {estimated} ({estimate:.2f} %), "
             f"the exact search reported {done[-1]:.0%} done"]
    if odds is None:
        return [*lines, f"no base unit of {best} is eligible"]
    return [*lines, f"truly best base unit {best}: {odds_card(odds)}"]


def spread(base_unit: "Money") -> list[str]:
    """The whole distribution of one session, and of a night of ten."""
    outcomes = Varnel.Varnel_Outcomes(base_unit, 100, 20, 60, 500, False, progress=None)
    worst, label, chance = outcomes[0]
    done: list[float] = []
    night: "Night" = Varnel.Varnel_Night(base_unit, 100, 20, 60, 500, False, 10,
                                         progress=done.append)
    return [f"{len(outcomes)} final balances, the lowest {worst} ({label}, {chance:.4f} %)",
            f"after 10 sessions ahead {night['Ahead']:.1f} %, expected {night['expected_result']:.1f}, "
            f"5th percentile {night['percentiles'][5]}; the night reported {done[-1]:.0%} done"]


def plan_the_night(base_unit: "Money") -> list[str]:
    """A night that stops up 50 or down 200, and the money a night of ten needs."""
    night: "Night" = Varnel.Varnel_Night(base_unit, 100, 20, 60, 500, False, 10,
                                         stop_win=50, stop_loss=200)
    ended = {way: night.get(way, 0.0) for way in ("Win Stop", "Loss Stop", "All Played")}
    needed: "Bankroll" = Varnel.Varnel_Bankroll(base_unit, 100, 20, 60, 500, False, 10, 5)
    money, bust = needed["curve"][0]
    return [f"the night stopped: {', '.join(f'{way} {chance:.1f} %' for way, chance in ended.items())}",
            f"a night of 10 needs {needed['bankroll']} for a 5 % risk ({needed['bust']:.2f} %); "
            f"with {money} it goes bust {bust:.1f} %"]


def refused_as_too_large() -> list[str]:
    """A night too long to hold, caught by its own error type."""
    try:
        Varnel.Varnel_Night(0.05, 100, 20, 60, 500, False, 1000)
    except Varnel.SizeLimitError as refused:
        return [f"refused: {refused.sizes['net_results']:.0f} net results against "
                f"{refused.limits['net_results']:.0f}"]
    return ["not refused"]


def settings_map(base_unit: "Money") -> list[str]:
    """The chance of a won session for two goals by three loss limits."""
    rows = Varnel.Varnel_Map(base_unit, 100, [10, 20], range(30, 91, 30), 500, True)
    won = [[f"{odds['Won']:.1f}" for odds in row] for row in rows]
    return [f"won sessions by goal and loss limit: {won}"]


class Cancelled(Exception):
    """The host's own exception: its Cancel button was pressed."""


def cancel_a_solve() -> list[str]:
    """A solve whose Cancel was pressed before it began: ended at its first report."""
    cancel = threading.Event()
    cancel.set()

    def progress(fraction: float) -> None:
        if cancel.is_set():
            raise Cancelled(fraction)

    try:
        Varnel.Varnel_Exact_Percentage(1, 100, 20, 60, progress=progress)
    except Cancelled as cancelled:
        return [f"the solve was cancelled at {cancelled.args[0]:.0%}"]
    return ["the solve was not cancelled"]


def play(variant: str) -> None:
    Varnel.Varnel_Strategy(CASINO, TABLE, CURRENCY, 1, 100, 20, 60, variant,
                           "player@example.org", 2, False)


def main() -> None:
    scratch = pathlib.Path(sys.argv[1])
    Varnel.Rondaro.configure_table(CASINO, TABLE, bankroll=100, max_color=500, seed=3)
    lines = [*version(), *install(scratch), *rate(1, 100, 20, 60), *rate(0.5, 100.0, 20.0, 60.0),
             *rate(Decimal("0.5"), Decimal(100), Decimal(20), Decimal(60)),
             *rate(Fraction(1, 2), Fraction(100), Fraction(20), Fraction(60)),
             *choose_base_unit(), *spread(1), *spread(Decimal("0.5")), *plan_the_night(1),
             *refused_as_too_large(), *settings_map(1), *settings_map(Decimal("0.5")),
             *cancel_a_solve()]
    variant = read_variant(scratch)
    play(variant)
    lines.append(f"played {variant} in {os.environ['APPDATA']}")
    print("\n".join(lines))


if __name__ == "__main__":
    main()
