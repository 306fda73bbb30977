"""The cards that the demo and the command line print, and the picture they draw: the
odds of one session at a table (each outcome's chance and average result, the worst
result, the expectations), the odds of a night of sessions, and the distributions of
both. Money is printed with two decimals and its currency, chances so that the shown
figures add up to 100.

The functions that show a card take the module whose functions answer, Varnel or
varnel_odds (whose answers are the same), as their parameter `Varnel`, and the console
whose `say` prints each line. The picture needs matplotlib, which only it imports."""

import decimal
import math

# The currency the cards print every money figure in.
CURRENCY = "EUR"


def plural(count, noun):
    """'1 session', '10 sessions'."""
    return f"{count} {noun}" if count == 1 else f"{count} {noun}s"


def money(value, signed=False):
    """A money figure as the cards print every one: two decimals and the currency, with
    its sign when it is a result ('+23.00 EUR')."""
    return f"{float(value):{'+' if signed else ''}.2f} {CURRENCY}"


def percent(chance, decimals=2, shown=None):
    """A chance in percent with `decimals` decimals: '44.18 %'. `shown` is the figure to
    print in place of the rounded chance, when it is rounded with others. A chance that is
    not zero but shows as zero reads '< 0.01 %', so that it is not taken for one that never
    happens; a chance that is zero reads '0.00 %'."""
    figure = round(chance, decimals) if shown is None else shown
    if figure == 0 and chance > 0:
        return f"< {10 ** -decimals:.{decimals}f} %"
    return f"{figure:.{decimals}f} %"


def shown_shares(chances, decimals=2):
    """The figures to print for chances in percent that together make 100, rounded to
    `decimals` so that the printed figures add up to 100 exactly: largest-remainder
    rounding. Each chance is rounded down to the last decimal shown, and the units still
    missing from 100 go one each to the chances with the largest remainders, the first of
    equal ones first; a chance of zero gets none. The chances are read exactly, as the
    binary values they are."""
    scale = 10 ** decimals
    exact = [decimal.Decimal(chance) * scale for chance in chances]
    units = [int(value) for value in exact]
    remainders = [value - unit for value, unit in zip(exact, units)]
    missing = max(0, 100 * scale - sum(units))
    by_remainder = sorted((i for i, r in enumerate(remainders) if r > 0),
                          key=lambda i: -remainders[i])
    for i in by_remainder[:missing]:
        units[i] += 1
    return [decimal.Decimal(unit).scaleb(-decimals) for unit in units]


def solved(function, *args):
    """The exact answer and None, or None and the reason when the game is too large to solve."""
    try:
        return function(*args), None
    except ValueError as error:
        return None, str(error)


def describe_table(max_color, la_partage):
    if max_color == math.inf:
        limit = "no maximum colour bet"
    else:
        limit = f"max colour bet {money(max_color)}"
    return f"{limit}{', La Partage' if la_partage else ''}"


def describe_values(args):
    """The money values of the run, as the cards and the picture name them."""
    return (f"base unit {money(args.base_unit)}, balance {money(args.balance)}, "
            f"goal {money(args.goal, signed=True)}, "
            f"loss limit {money(-args.max_loss, signed=True)}")


def show_odds_card(Varnel, args, max_color, la_partage, console):
    """The table's odds card for the session about to be played: each outcome's chance and
    average result, the worst result, the expectations. Returns the session's outcomes,
    or None when the game is not solved."""
    values = (args.base_unit, args.balance, args.goal, args.max_loss, max_color, la_partage)
    odds, why = solved(Varnel.Varnel_Odds, *values)
    if odds is None:
        console.say(f"not solved ({why})")
        return None
    outcomes, _ = solved(Varnel.Varnel_Outcomes, *values)
    for line in odds_card(args, describe_table(max_color, la_partage), odds, outcomes):
        console.say(line)
    return outcomes


OUTCOMES = ("Won", "Lost", "Tied", "Table Limit")


def odds_card(args, table, odds, outcomes):
    """The lines of the odds card: each outcome's chance, with the average result of the
    sessions that end so where some do, the worst result and the expectations."""
    lines = [f"{describe_values(args)}, {table}, on a fair wheel:"]
    chances = [odds[outcome] for outcome in OUTCOMES]
    for outcome, chance, shown in zip(OUTCOMES, chances, shown_shares(chances)):
        line = f"  {outcome + ':':<12} {percent(chance, shown=shown):>8}"
        ended = [(balance, c) for balance, label, c in outcomes or () if label == outcome and c > 0]
        if ended:
            average = sum(float(b) * c for b, c in ended) / sum(c for _, c in ended) - args.balance
            line += f", ends {money(average, signed=True)} on average"
        lines.append(line)
    if outcomes:
        worst, label, chance = outcomes[0]
        lines.append(f"  worst result: {money(float(worst) - args.balance, signed=True)} "
                     f"({label}, {percent(chance, 4)} of sessions)")
    result = odds["expected_balance"] - args.balance
    lines.append(f"  expected result: {money(result, signed=True)} per session")
    lines.append(f"  expected spins: {odds['expected_spins']:.1f} per session")
    return lines


SIDES = ("Ahead", "Even", "Behind")


def night_card(sessions, night):
    """The lines of the night card: the chance to end the night ahead, even or behind, its
    expected result and the range of nine nights in ten."""
    if sessions == 1:
        played = "1 session as above"
    else:
        played = f"{sessions} sessions in a row, each as above"
    lines = [f"{played}, on a fair wheel:"]
    chances = [night[side] for side in SIDES]
    for side, chance, shown in zip(SIDES, chances, shown_shares(chances)):
        lines.append(f"  {side + ':':<12} {percent(chance, shown=shown):>8}")
    lines.append(f"  expected result: {money(night['expected_result'], signed=True)} per night")
    low, high = night["percentiles"][5], night["percentiles"][95]
    lines.append(f"  9 nights in 10 end between {money(low, signed=True)} and "
                 f"{money(high, signed=True)}")
    return lines


def show_night_card(Varnel, args, max_color, la_partage, console):
    """The odds of a night of independent sessions: ahead, even or behind, the expected
    result and the range of nine nights in ten. Returns the night, or None when it is not
    solved."""
    night, why = solved(Varnel.Varnel_Night, args.base_unit, args.balance, args.goal,
                        args.max_loss, max_color, la_partage, args.sessions)
    if night is None:
        console.say(f"not solved ({why})")
        return None
    for line in night_card(args.sessions, night):
        console.say(line)
    return night


# The chances the picture shows: every one down to this share of the panel's largest. The
# far tails of a long night, smaller still, are left out of its view.
SHOWN_SHARE = 1e-6


def distributions_figure(args, table, outcomes, night):
    """A picture of one session's net result beside the night's: a bar for each value of
    the result, as high as its chance, on a log scale so that the rarest results can be
    seen beside the commonest, with break-even and the expected result marked."""
    from matplotlib.figure import Figure
    from matplotlib.ticker import FuncFormatter

    session = {}
    for balance, _, chance in outcomes:
        net = float(balance) - args.balance
        session[net] = session.get(net, 0.0) + chance
    panels = [("one session", "the session", session),
              (plural(args.sessions, "session"), "the night",
               {float(net): c for net, c in night["distribution"]})]
    figure = Figure(figsize=(11, 4.2), dpi=100, layout="constrained")
    for axes, (title, whose, distribution) in zip(figure.subplots(1, 2), panels):
        results = sorted(distribution)
        chances = [distribution[r] for r in results]
        expected = sum(r * c for r, c in zip(results, chances)) / 100
        width = min(b - a for a, b in zip(results, results[1:])) if len(results) > 1 else 1.0
        smallest = max(min(c for c in chances if c > 0), max(chances) * SHOWN_SHARE)
        # The view's bottom lies at half the smallest chance shown, so that its bar stands
        # out.
        bottom = smallest / 2
        # One filled outline over the grid of the results, a step of `width` per result:
        # a bar each would take long for the longest nights. A value the result never
        # takes, and the far tails, lie at the bottom of the view.
        steps = [0.0] * (round((results[-1] - results[0]) / width) + 1)
        for result, chance in zip(results, chances):
            steps[round((result - results[0]) / width)] += chance
        steps = [max(step, bottom) for step in steps]
        edges = [results[0] + (i - 0.5) * width for i in range(len(steps) + 1)]
        axes.set_yscale("log")
        axes.stairs(steps, edges, fill=True, color="tab:blue", baseline=bottom)
        seen = [r for r, c in zip(results, chances) if c >= smallest]
        axes.set_xlim(min(seen + [0.0]) - 2 * width, max(seen + [0.0]) + 2 * width)
        axes.set_ylim(bottom, min(100.0, max(chances) * 2))
        axes.yaxis.set_major_formatter(FuncFormatter(lambda value, _: f"{value:g}"))
        axes.axvline(0.0, color="black", linewidth=1, label=f"break-even: {money(0)}")
        axes.axvline(expected, color="tab:red", linestyle="--", linewidth=1.5,
                     label=f"expected result: {money(expected, signed=True)}")
        axes.set_title(f"Net result of {title}")
        axes.set_xlabel(f"net result of {whose} ({CURRENCY})")
        axes.set_ylabel("chance of each value of the result\n(%, log scale)")
        # Below the panel: on a log scale the bars reach up to its top anywhere.
        axes.legend(loc="upper center", bbox_to_anchor=(0.5, -0.2), ncols=2, frameon=False)
    figure.suptitle(f"{describe_values(args)},\n{table}, on a fair wheel")
    return figure


def draw_distributions(path, args, table, outcomes, night):
    """The picture of both distributions, written as PNG to `path`."""
    figure = distributions_figure(args, table, outcomes, night)
    path.parent.mkdir(parents=True, exist_ok=True)
    figure.savefig(path)
    return path
