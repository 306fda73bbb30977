"""Plays Varnel end to end on the stand-in host.

1. installs the strategy into a fresh copy of the sample host form, as the host
   does by importing Add_strategy_Varnel, and shows the lines it added;
2. saves the form with a variant, as the host does when the user presses send;
3. estimates the chance of reaching the goal, beside the exact chance on a fair wheel;
4. searches the table's best base unit: each candidate's estimate and exact chances, the
   estimate's pick and the truly best one at this table;
5. shows the odds of one session at this table, with each outcome's average result and
   the worst result, the odds of a night of sessions, and a picture of both
   distributions;
6. maps the chance of a won session and the expected result over goals and loss limits
   around the chosen ones, and draws the map;
7. plays one live session on the simulated table and reports where its records went.

Everything the demo writes stays under its output folder (the user data root of the
session is set to a folder in it).
"""

import argparse
import contextlib
import decimal
import difflib
import fractions
import importlib
import json
import math
import os
import pathlib
import random
import shutil
import sys
import time

from varnel_odds._cards import (CURRENCY, describe_table, draw_distributions, money, percent,
                                plural, show_night_card, show_odds_card, solved)
from varnel_odds._options import OneLineErrorParser, positive_money, session_count

ROOT = pathlib.Path(__file__).resolve().parent.parent
SAMPLE_FORM = ROOT / "standin" / "sample_form"

# The demo's table, in the currency that the cards print.
CASINO, TABLE = "Demo Casino", "Demo Roulette"

# The sessions of one Varnel_Percentage estimate.
SESSIONS = 10000


def pause_scale(text):
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a number: {text!r}") from None
    if not 0 <= value <= 1:
        raise argparse.ArgumentTypeError(f"must be between 0 and 1: {text!r}")
    return value


def parse_arguments(argv):
    parser = OneLineErrorParser(
        prog="demo", description="Play Varnel end to end on the stand-in host's simulated table.")
    parser.add_argument("--base-unit", type=positive_money, default=1,
                        help="stake of one spot in a fresh bet (default: 1)")
    parser.add_argument("--balance", type=positive_money, default=100,
                        help="start balance (default: 100)")
    parser.add_argument("--goal", type=positive_money, default=20,
                        help="profit at which the session stops as won (default: 20)")
    parser.add_argument("--max-loss", type=positive_money, default=60,
                        help="loss at which the session stops (default: 60)")
    parser.add_argument("--variant", choices=["V1", "V2"], default="V1",
                        help="V1: 1-18 + even + first two dozens; V2: 19-36 + odd + last two dozens")
    parser.add_argument("--la-partage", action="store_true",
                        help="play at a table that refunds half the even-chance stakes on zero")
    parser.add_argument("--sessions", type=session_count, default=10,
                        help="sessions of the night whose odds are shown (default: 10)")
    parser.add_argument("--seed", type=int, default=None,
                        help="seed of the wheel and the table, for a repeatable run")
    parser.add_argument("--pause-scale", type=pause_scale, default=0.2,
                        help="the session's pauses are real, shortened by this factor (default: 0.2)")
    parser.add_argument("--output", type=pathlib.Path, default=ROOT / "demo-output",
                        help="folder for the form copy, the user data and the chart")
    parser.add_argument("--quiet", action="store_true",
                        help="print only the outcome and where the records went")
    args = parser.parse_args(argv)
    refuse_a_base_unit_the_chips_cannot_make(parser, args.base_unit)
    return args


def refuse_a_base_unit_the_chips_cannot_make(parser, base_unit):
    """Ends the demo with an option error when the table's chips cannot make the base unit:
    the live session would refuse it at its first bet. The demo's table has the stand-in's
    default chips, and the stand-in breaks an amount into them largest first, in cents."""
    import Rondaro

    def cents(amount):
        return int(fractions.Fraction(Rondaro.exact(amount)) * 100)

    chips = Rondaro.DEFAULT_CHIPS
    left = cents(base_unit)
    for chip_cents in sorted(map(cents, chips), reverse=True):
        left %= chip_cents
    if left:
        named = ", ".join(map(str, chips[:-1])) + f" and {chips[-1]}"
        parser.error(f"argument --base-unit: the table's chips ({named}) cannot make "
                     f"{base_unit}; choose a base unit that they make")


class Console:
    def __init__(self, quiet):
        self.quiet = quiet

    def modules_output(self):
        """Where the modules' own lines go: the console, or nowhere in quiet mode."""
        if self.quiet:
            return contextlib.redirect_stdout(open(os.devnull, "w"))
        return contextlib.nullcontext()

    def step(self, title):
        if not self.quiet:
            print(f"\n== {title} ==", flush=True)

    def say(self, text=""):
        if not self.quiet:
            print(text, flush=True)


def install_strategy(form_dir, console):
    """Imports the installer with the form copy as the host's unpack folder."""
    if form_dir.exists():
        shutil.rmtree(form_dir)
    shutil.copytree(SAMPLE_FORM, form_dir)
    before = {name: (form_dir / name).read_text().splitlines() for name in ("index.html", "scripts.js")}
    sys._MEIPASS = str(form_dir)
    try:
        sys.modules.pop("Add_strategy_Varnel", None)
        importlib.import_module("Add_strategy_Varnel")
    finally:
        del sys._MEIPASS
    for name, old in before.items():
        new = (form_dir / name).read_text().splitlines()
        added = [line for tag, line in _changes(old, new) if tag == "+"]
        console.say(f"{form_dir / name}: {plural(len(added), 'line')} added")
        for line in added:
            console.say(f"  + {line}")


def _changes(old, new):
    for line in difflib.ndiff(old, new):
        if line[:1] in "+-":
            yield line[0], line[2:]


def save_form(user_data, variant, console):
    user_data.mkdir(parents=True, exist_ok=True)
    form = {"option_menu_strategy": "Varnel", "option_menu_varnel": variant}
    path = user_data / "form_data.txt"
    path.write_text(json.dumps(form))
    console.say(f"form saved to {path}: {form}")


def interval(chance, sessions=SESSIONS):
    """The 95 % interval, in percent, of a chance estimated from `sessions` sessions: the
    normal approximation, clipped to 0 to 100."""
    share = chance / 100
    half_width = 1.96 * math.sqrt(max(0.0, share * (1 - share)) / sessions) * 100
    return max(0.0, chance - half_width), min(100.0, chance + half_width)


def table_game(Rondaro):
    """The table's maximum colour bet and La Partage rule, read as the live session reads them."""
    return Rondaro.max_bets(CASINO, TABLE)[6], TABLE in Rondaro.la_partage_tables()


class ProgressBar:
    """Wraps Varnel_Percentage so that each candidate's sessions fill a bar, which then gives
    way to the candidate's row: the estimate and its 95 % interval, the exact chance of the
    simulated game and the exact chance of a won session in the table's live game."""

    WIDTH = 30
    BASE_UNIT = 10  # the width of the base unit's column: "100.00 EUR"
    BAR_LENGTH = 2 + BASE_UNIT + 2 + WIDTH + 2
    HEADER = (f"  {'base unit':>{BASE_UNIT}}  {'estimate':>8}  {'95 % interval':>16}"
              f"  {'exact':>8}  {'at this table':>13}")

    def __init__(self, varnel, console, max_color, la_partage):
        self.varnel = varnel
        self.console = console
        self.max_color = max_color
        self.la_partage = la_partage
        self.estimate = varnel.Varnel_Percentage
        self.simulate = varnel.Varnel_Simulator
        self.unsolved = None  # why a chance is missing, the first time one is
        self.header_shown = False

    def __enter__(self):
        self.varnel.Varnel_Percentage = self.percentage
        return self

    def __exit__(self, *exc):
        self.varnel.Varnel_Percentage = self.estimate
        self.varnel.Varnel_Simulator = self.simulate

    def percentage(self, base_unit, initial_balance, goal, max_loss, quiet):
        done = 0

        def counting_simulator(*args):
            nonlocal done
            done += 1
            if done % 500 == 0:
                self.draw(base_unit, done / SESSIONS)
            return self.simulate(*args)

        if not self.header_shown:
            self.show(self.HEADER + "\n")
            self.header_shown = True
        self.varnel.Varnel_Simulator = counting_simulator
        try:
            chance = self.estimate(base_unit, initial_balance, goal, max_loss, quiet)
        finally:
            self.varnel.Varnel_Simulator = self.simulate
        exact, why = solved(self.varnel.Varnel_Exact_Percentage, base_unit, initial_balance, goal,
                            max_loss)
        odds, why_at_table = solved(self.varnel.Varnel_Odds, base_unit, initial_balance, goal,
                                    max_loss, self.max_color, self.la_partage)
        self.unsolved = self.unsolved or why or why_at_table
        # The row is padded to cover the bar it replaces.
        self.show(f"\r{self.row(base_unit, chance, exact, odds):<{self.BAR_LENGTH}}\n")
        return chance

    @classmethod
    def row(cls, base_unit, chance, exact, odds):
        low, high = interval(chance)

        def column(value, width):
            return f"{'-' if value is None else percent(value):>{width}}"

        return (f"  {money(base_unit):>{cls.BASE_UNIT}}  {column(chance, 8)}"
                f"  {f'[{low:.2f}, {high:.2f}]':>16}  {column(exact, 8)}"
                f"  {column(None if odds is None else odds['Won'], 13)}")

    def draw(self, base_unit, share):
        # A bar that fills in place needs a terminal; elsewhere only the finished row shows.
        if not sys.stdout.isatty():
            return
        filled = int(share * self.WIDTH)
        bar = f"[{'#' * filled}{'.' * (self.WIDTH - filled)}]"
        self.show(f"\r  {money(base_unit):>{self.BASE_UNIT}}  {bar}")

    def show(self, text):
        if not self.console.quiet:
            sys.stdout.write(text)
            sys.stdout.flush()


class ScaledTime:
    """The module's `time` for the demo: real pauses, shortened by a factor."""

    def __init__(self, scale):
        self.scale = scale

    def time(self):
        return time.time()

    def sleep(self, seconds):
        time.sleep(seconds * self.scale)


def main(argv=None):
    args = parse_arguments(argv)
    console = Console(args.quiet)
    output = args.output.resolve()
    user_root = output / "appdata"
    user_data = user_root / "Trevanta_Roulette"
    os.environ["APPDATA"] = str(user_root)
    if args.seed is not None:
        random.seed(args.seed)

    console.step("Installing the strategy into the host form")
    install_strategy(output / "form", console)

    import Rondaro
    import Varnel

    console.step("Saving the form")
    save_form(user_data, args.variant, console)

    table = Rondaro.configure_table(CASINO, TABLE, bankroll=args.balance, la_partage=args.la_partage,
                                    seed=args.seed)

    max_color, la_partage = table_game(Rondaro)

    console.step("Chance of reaching the goal")
    with console.modules_output():
        chance = Varnel.Varnel_Percentage(args.base_unit, args.balance, args.goal, args.max_loss,
                                          args.quiet)
    show_chance(Varnel, args, chance, console)

    console.step("Best base unit of the table")
    with ProgressBar(Varnel, console, max_color, la_partage) as rows, console.modules_output():
        best, best_chance = Varnel.Varnel_Optimal_Base_Unit(CASINO, TABLE, CURRENCY, args.balance,
                                                            args.goal, args.max_loss)
    show_best(Varnel, args, rows, best, best_chance, max_color, la_partage, console)

    console.step("Odds of one session at this table")
    outcomes = show_odds_card(Varnel, args, max_color, la_partage, console)

    console.step(f"A night of {plural(args.sessions, 'session')} at this table")
    night = show_night_card(Varnel, args, max_color, la_partage, console)
    if outcomes is not None and night is not None:
        picture = draw_distributions(output / "outcomes.png", args,
                                     describe_table(max_color, la_partage), outcomes, night)
        console.say(f"picture of both distributions: {picture}")

    console.step("A map of the settings at this table")
    settings = show_map(Varnel, args, max_color, la_partage, console)
    if settings is not None:
        picture = draw_map(output / "map.png", args, describe_table(max_color, la_partage),
                           *settings)
        console.say(f"picture of the map: {picture}")

    console.step(f"Live session, variant {args.variant}"
                 f"{' at a La Partage table' if args.la_partage else ''}")
    Varnel.time = ScaledTime(args.pause_scale)
    with console.modules_output():
        Varnel.Varnel_Strategy(CASINO, TABLE, CURRENCY, args.base_unit, args.balance, args.goal,
                               args.max_loss, 0, "player@example.org", "demo", True)
    report(Rondaro, table, user_data)
    return 0


def show_chance(Varnel, args, chance, console):
    """The estimate, its 95 % interval and the exact chance that the estimate approaches."""
    console.say(f"base unit {money(args.base_unit)}: {percent(chance)} of {SESSIONS} simulated "
                f"sessions reach {money(args.goal, signed=True)} before "
                f"{money(-args.max_loss, signed=True)}")
    low, high = interval(chance)
    console.say(f"  95 % interval of the estimate: {low:.2f} % to {high:.2f} %")
    exact, why = solved(Varnel.Varnel_Exact_Percentage, args.base_unit, args.balance, args.goal,
                        args.max_loss)
    if exact is None:
        console.say(f"  exact chance on a fair wheel: not solved ({why})")
    else:
        console.say(f"  exact chance on a fair wheel: {percent(exact)}")


def show_best(Varnel, args, rows, best, best_chance, max_color, la_partage, console):
    """The estimate's pick beside the truly best base unit of the table's live game."""
    console.say("  exact: the simulated game on a fair wheel")
    console.say(f"  at this table: a won live session on a fair wheel, "
                f"{describe_table(max_color, la_partage)}")
    if rows.unsolved:
        console.say(f"  -: not solved ({rows.unsolved})")
    console.say(f"best base unit by the estimate: {money(best)} ({percent(best_chance)})")
    try:
        truly_best, odds = Varnel.Varnel_Best_Base_Unit(CASINO, TABLE, CURRENCY, args.balance,
                                                        args.goal, args.max_loss)
    except ValueError as error:
        console.say(f"truly best base unit: not solved ({error})")
        return
    if odds is None:
        console.say("truly best base unit: none of the table's base units can play these values")
        return
    console.say(f"truly best base unit at this table: {money(truly_best)} "
                f"({percent(odds['Won'])} of sessions won)")


# The settings the map solves around the chosen ones: from a quarter to twice each chosen
# value, in eighths of it.
MAP_EIGHTHS = range(2, 17)


def around(value, largest=None):
    """The goals or loss limits of the map around a chosen one: the chosen value times each
    of the map's factors, in whole cents and above 0, none above `largest` (a loss limit
    beyond the balance is no limit of its own), and the chosen value itself, ascending;
    each an int when it is whole, as the options give amounts."""
    chosen = decimal.Decimal(str(value))
    amounts = {chosen}
    for eighths in MAP_EIGHTHS:
        amount = (chosen * eighths / 8).quantize(decimal.Decimal("0.01"))
        if amount > 0 and (largest is None or amount <= decimal.Decimal(str(largest))):
            amounts.add(amount)
    return [int(amount) if amount == amount.to_integral_value() else float(amount)
            for amount in sorted(amounts)]


def show_map(Varnel, args, max_color, la_partage, console):
    """The map of the settings around the chosen ones: its range, the lowest and highest
    chance of a won session on it and at the chosen settings. Returns the goals, the loss
    limits and the rows of their odds, or None when the map is not solved."""
    goals, losses = around(args.goal), around(args.max_loss, largest=args.balance)
    rows, why = solved(Varnel.Varnel_Map, args.base_unit, args.balance, goals, losses, max_color,
                       la_partage)
    if rows is None:
        console.say(f"not solved ({why})")
        return None
    for line in map_card(args, goals, losses, rows):
        console.say(line)
    return goals, losses, rows


def map_card(args, goals, losses, rows):
    """The lines of the map's card: its goals and loss limits, the settings of its lowest
    and highest chance of a won session, and that chance at the chosen settings."""
    def settings(goal, loss):
        return f"goal {money(goal, signed=True)}, loss limit {money(-loss, signed=True)}"

    cells = [(odds["Won"], goal, loss) for goal, row in zip(goals, rows)
             for loss, odds in zip(losses, row)]
    lowest, highest = min(cells), max(cells)
    chosen = rows[goals.index(args.goal)][losses.index(args.max_loss)]
    return [f"{plural(len(goals), 'goal')} from {money(goals[0], signed=True)} to "
            f"{money(goals[-1], signed=True)} by {plural(len(losses), 'loss limit')} from "
            f"{money(-losses[0], signed=True)} to {money(-losses[-1], signed=True)}, "
            f"base unit {money(args.base_unit)}, balance {money(args.balance)}, on a fair wheel:",
            f"  won sessions, fewest: {percent(lowest[0])} at {settings(*lowest[1:])}",
            f"  won sessions, most:   {percent(highest[0])} at {settings(*highest[1:])}",
            f"  at the chosen {settings(args.goal, args.max_loss)}: {percent(chosen['Won'])}, "
            f"expected result {money(chosen['expected_balance'] - args.balance, signed=True)} "
            f"per session"]


def map_figure(args, table, goals, losses, rows):
    """The picture of the map: the chance of a won session over the loss limits and goals
    as a heat map with its colour scale, contour lines of the expected result per session,
    and the chosen settings marked."""
    from matplotlib.figure import Figure
    from matplotlib.lines import Line2D

    figure = Figure(figsize=(7, 5.2), dpi=100, layout="constrained")
    axes = figure.subplots()
    won = [[odds["Won"] for odds in row] for row in rows]
    result = [[odds["expected_balance"] - args.balance for odds in row] for row in rows]
    heat = axes.pcolormesh(losses, goals, won, shading="nearest", cmap="viridis",
                           vmin=0.0, vmax=100.0)
    scale = figure.colorbar(heat, ax=axes)
    scale.set_label("chance of a won session (%)")
    legend = []
    if len(goals) > 1 and len(losses) > 1:
        lines = axes.contour(losses, goals, result, colors="white", linewidths=1,
                             linestyles="solid")
        axes.clabel(lines, fmt=lambda value: f"{value:+.2f}", fontsize=8)
        legend.append(Line2D([], [], color="white", linewidth=1,
                             label=f"expected result per session ({CURRENCY})"))
    chosen, = axes.plot([args.max_loss], [args.goal], linestyle="none", marker="*",
                        markersize=16, color="tab:red", markeredgecolor="white",
                        label=f"chosen: goal {money(args.goal, signed=True)}, "
                              f"loss limit {money(-args.max_loss, signed=True)}")
    legend.append(chosen)
    axes.set_xlabel(f"loss limit ({CURRENCY})")
    axes.set_ylabel(f"goal ({CURRENCY})")
    axes.set_title("Chance of a won session")
    axes.set_facecolor("0.5")  # behind the white contour lines' legend entry
    axes.legend(handles=legend, loc="upper center", bbox_to_anchor=(0.5, -0.12), ncols=1,
                frameon=True, facecolor="0.6")
    figure.suptitle(f"base unit {money(args.base_unit)}, balance {money(args.balance)},\n"
                    f"{table}, on a fair wheel")
    return figure


def draw_map(path, args, table, goals, losses, rows):
    """The picture of the map, written as PNG to `path`."""
    figure = map_figure(args, table, goals, losses, rows)
    path.parent.mkdir(parents=True, exist_ok=True)
    figure.savefig(path)
    return path


def report(Rondaro, table, user_data):
    session = Rondaro.saved_sessions()[-1]
    outcome, balance = session[7], session[6]
    window = latest_window()
    print(f"\noutcome: {outcome}")
    print(f"final balance: {money(balance)} (the table's own ledger: {money(table.ledger)})")
    if window is not None:
        print(f"chart: {window.chart_path}")
    print(f"records: {user_data / 'records.sqlite3'}")
    mails = sorted((user_data / "outbox").glob("*.eml"))
    print(f"e-mail: {mails[-1] if mails else 'not written'}")


def latest_window():
    import Vistrel
    return Vistrel.windows[-1] if getattr(Vistrel, "windows", None) else None


if __name__ == "__main__":
    sys.exit(main())
