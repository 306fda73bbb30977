"""The odds of a session and of a night from the command line, without a host:

    python -m varnel_odds BASE_UNIT BALANCE GOAL MAX_LOSS [--max-color X] [--la-partage]
                          [--sessions N] [--picture FILE]

prints the odds card of one live session at a table with these money values and the
night card of N sessions in a row, on a fair wheel, as the demo prints them, and with
--picture draws the picture of both distributions into FILE (a PNG; it needs matplotlib,
`pip install 'varnel[picture]'`). A bad value is refused in one line with status 2;
money values too large to solve are named as the demo names them, with status 1."""

import math
import pathlib
import sys

import varnel_odds
from varnel_odds._cards import describe_table, draw_distributions, show_night_card, show_odds_card
from varnel_odds._options import OneLineErrorParser, positive_money, session_count


class Printer:
    """The console of the cards: each line on the standard output."""

    @staticmethod
    def say(text=""):
        print(text, flush=True)


def parse_arguments(argv):
    parser = OneLineErrorParser(
        prog="python -m varnel_odds",
        description="The exact odds of a live session of the Varnel strategy and of a night "
                    "of sessions on a fair wheel.")
    parser.add_argument("base_unit", metavar="BASE_UNIT", type=positive_money,
                        help="stake of one spot in a fresh bet")
    parser.add_argument("balance", metavar="BALANCE", type=positive_money, help="start balance")
    parser.add_argument("goal", metavar="GOAL", type=positive_money,
                        help="profit at which the session stops as won")
    parser.add_argument("max_loss", metavar="MAX_LOSS", type=positive_money,
                        help="loss at which the session stops")
    parser.add_argument("--max-color", metavar="X", type=positive_money, default=math.inf,
                        help="the table's maximum colour bet (default: none)")
    parser.add_argument("--la-partage", action="store_true",
                        help="a table that refunds half the even-chance stakes on zero")
    parser.add_argument("--sessions", metavar="N", type=session_count, default=10,
                        help="sessions of the night (default: 10)")
    parser.add_argument("--picture", metavar="FILE", type=pathlib.Path,
                        help="draw both distributions into FILE, a PNG (needs matplotlib)")
    args = parser.parse_args(argv)
    if args.picture is not None:
        refuse_a_picture_without_matplotlib(parser)
    return args


def refuse_a_picture_without_matplotlib(parser):
    """Ends the command with an option error, before anything is solved, when the picture
    cannot be drawn: matplotlib is an extra of the distribution."""
    try:
        import matplotlib  # noqa: F401
    except ImportError as error:
        parser.error(f"argument --picture: the picture needs matplotlib ({error}); "
                     "install it with pip install 'varnel[picture]'")


def main(argv=None):
    args = parse_arguments(argv)
    console = Printer()
    outcomes = show_odds_card(varnel_odds, args, args.max_color, args.la_partage, console)
    console.say()
    night = show_night_card(varnel_odds, args, args.max_color, args.la_partage, console)
    if outcomes is None or night is None:
        return 1
    if args.picture is not None:
        picture = draw_distributions(args.picture, args, describe_table(args.max_color,
                                                                        args.la_partage),
                                     outcomes, night)
        console.say(f"picture of both distributions: {picture}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
