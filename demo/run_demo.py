"""Plays Varnel end to end on the stand-in host.

1. installs the strategy into a fresh copy of the sample host form, as the host
   does by importing Add_strategy_Varnel, and shows the lines it added;
2. saves the form with a variant, as the host does when the user presses send;
3. estimates the chance of reaching the goal and searches the table's best base unit;
4. plays one live session on the simulated table and reports where its records went.

Everything the demo writes stays under its output folder (the user data root of the
session is set to a folder in it).
"""

import argparse
import contextlib
import decimal
import difflib
import importlib
import json
import os
import pathlib
import random
import shutil
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
HOST = ROOT / "strategy" / "host"
SAMPLE_FORM = ROOT / "installer" / "sample_form"

CASINO, TABLE, CURRENCY = "Demo Casino", "Demo Roulette", "EUR"


class OneLineErrorParser(argparse.ArgumentParser):
    """Reports a bad option as a single line and exits with status 2."""

    def error(self, message):
        self.exit(2, f"{self.prog}: error: {message}\n")


def money(text):
    try:
        value = decimal.Decimal(text)
    except decimal.InvalidOperation:
        raise argparse.ArgumentTypeError(f"not an amount of money: {text!r}") from None
    if not value.is_finite() or value < 0 or value != value.quantize(decimal.Decimal("0.01")):
        raise argparse.ArgumentTypeError(
            f"not an amount of money with at most two decimals: {text!r}")
    return int(value) if value == value.to_integral_value() else float(value)


def positive_money(text):
    value = money(text)
    if value <= 0:
        raise argparse.ArgumentTypeError(f"must be greater than 0: {text!r}")
    return value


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
    parser.add_argument("--seed", type=int, default=None,
                        help="seed of the wheel and the table, for a repeatable run")
    parser.add_argument("--pause-scale", type=pause_scale, default=0.2,
                        help="the session's pauses are real, shortened by this factor (default: 0.2)")
    parser.add_argument("--output", type=pathlib.Path, default=ROOT / "demo-output",
                        help="folder for the form copy, the user data and the chart")
    parser.add_argument("--quiet", action="store_true",
                        help="print only the outcome and where the records went")
    return parser.parse_args(argv)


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
        console.say(f"{form_dir / name}: {len(added)} lines added")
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


class ProgressBar:
    """Wraps Varnel_Percentage so that each candidate's sessions fill a bar."""

    WIDTH = 30

    def __init__(self, varnel, console):
        self.varnel = varnel
        self.console = console
        self.estimate = varnel.Varnel_Percentage
        self.simulate = varnel.Varnel_Simulator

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
                self.draw(base_unit, done / 10000)
            return self.simulate(*args)

        self.varnel.Varnel_Simulator = counting_simulator
        try:
            chance = self.estimate(base_unit, initial_balance, goal, max_loss, quiet)
        finally:
            self.varnel.Varnel_Simulator = self.simulate
        self.draw(base_unit, 1.0, f" {chance:6.2f} %\n")
        return chance

    def draw(self, base_unit, share, end=""):
        # A bar that fills in place needs a terminal; elsewhere only the finished one shows.
        if self.console.quiet or (not end and not sys.stdout.isatty()):
            return
        filled = int(share * self.WIDTH)
        sys.stdout.write(f"\r  base unit {base_unit!s:>6} [{'#' * filled}{'.' * (self.WIDTH - filled)}]{end}")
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
    sys.path.insert(0, str(HOST))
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

    console.step("Chance of reaching the goal")
    with console.modules_output():
        chance = Varnel.Varnel_Percentage(args.base_unit, args.balance, args.goal, args.max_loss,
                                          args.quiet)
    console.say(f"base unit {args.base_unit}: {chance:.2f} % of 10000 simulated sessions reach "
                f"+{args.goal} before -{args.max_loss}")

    console.step("Best base unit of the table")
    with ProgressBar(Varnel, console), console.modules_output():
        best, best_chance = Varnel.Varnel_Optimal_Base_Unit(CASINO, TABLE, CURRENCY, args.balance,
                                                            args.goal, args.max_loss)
    console.say(f"best base unit: {best} ({best_chance:.2f} %)")

    console.step(f"Live session, variant {args.variant}"
                 f"{' at a La Partage table' if args.la_partage else ''}")
    Varnel.time = ScaledTime(args.pause_scale)
    with console.modules_output():
        Varnel.Varnel_Strategy(CASINO, TABLE, CURRENCY, args.base_unit, args.balance, args.goal,
                               args.max_loss, 0, "player@example.org", "demo", True)
    report(Rondaro, table, user_data)
    return 0


def report(Rondaro, table, user_data):
    session = Rondaro.saved_sessions()[-1]
    outcome, balance = session[7], session[6]
    window = latest_window()
    print(f"\noutcome: {outcome}")
    print(f"final balance: {balance} (the table's own ledger: {float(table.ledger):.2f})")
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
