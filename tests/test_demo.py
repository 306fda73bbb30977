"""The demo: one run from the sample form to the live session's records, the exact figures
it shows beside the estimates, the lines it prints for chosen values (money, chances too
small to show, chances that add up to 100, singular and plural), the picture, and its
options and their refusals. Its cards, its picture and its options' values are those of
the package varnel_odds, which its command line shares."""

import inspect
import math
import os
import re
import subprocess
import sys
from decimal import Decimal

import pytest

from support import DEMO, ROOT, STANDIN, load_demo
from varnel_odds import _cards as cards

# The demo's default money values (base unit, balance, goal, loss limit) and the options of
# the run that the figures below are read from: a La Partage table, where the table's live
# game differs from the simulated one.
DEFAULTS = (1, 100, 20, 60)
LA_PARTAGE_RUN = ("--seed", "11", "--pause-scale", "0", "--variant", "V2", "--la-partage")

# Shown figures have two decimals.
SHOWN = 0.0051


def run_demo(*options):
    # As scripts/demo.sh runs it: the stand-in host on the module path.
    return subprocess.run([sys.executable, str(DEMO), *options], capture_output=True, text=True,
                          timeout=300, cwd=ROOT, env={**os.environ, "PYTHONPATH": str(STANDIN)})


@pytest.fixture(scope="module")
def la_partage_run(tmp_path_factory):
    """The demo's output and output folder, played once at a La Partage table."""
    output = tmp_path_factory.mktemp("demo")
    done = run_demo(*LA_PARTAGE_RUN, "--output", str(output))
    assert done.returncode == 0, done.stderr
    return done.stdout, output


def section(out, title):
    """The lines of the demo's step `title`, up to the next step."""
    after = out.split(f"\n== {title} ==\n", 1)[1]
    return after.split("\n== ", 1)[0].splitlines()


def line_matching(lines, pattern):
    found = [match for match in map(re.compile(pattern).fullmatch, lines) if match]
    assert len(found) == 1, f"one line like {pattern!r} in {lines}"
    return found[0]


# A chance as the cards show it: two decimals, or "< 0.01" for one that is not zero but
# rounds to 0.00.
SHOWN_CHANCE = r"(< 0\.01|\d+\.\d\d) %"


def assert_shown(shown, chances):
    """The shown chances are the chances to two decimals, each one below 0.01 that is not
    zero is shown as such, and the shown figures add up to 100.00."""
    for name, text in shown.items():
        if text == "< 0.01":
            assert 0 < chances[name] < 0.005, name
        else:
            assert float(text) == pytest.approx(chances[name], abs=0.01), name
            assert float(text) > 0 or chances[name] == 0, name
    assert sum(Decimal(text) for text in shown.values() if text != "< 0.01") == 100


def table_game():
    """The stand-in table's maximum colour bet, which the demo leaves as it is, and La Partage."""
    import Rondaro
    return inspect.signature(Rondaro.configure_table).parameters["max_color"].default, True


def test_the_demo_plays_from_the_form_to_the_records(la_partage_run):
    out, tmp_path = la_partage_run
    assert "<option value=\"Varnel\">Qor Varnel</option>" in out
    assert "Please wait while calculating the probability ..." in out
    assert "Please wait while calculating the optimal base unit ..." in out
    assert "result:" in out
    outcome = next(line for line in out.splitlines() if line.startswith("outcome: "))
    assert outcome.split(": ")[1] in {"Won", "Lost", "Tied", "Table Limit"}
    balance, ledger = map(float, line_matching(
        out.splitlines(),
        r"final balance: ([\d.]+) EUR \(the table's own ledger: ([\d.]+) EUR\)").groups())
    assert balance == pytest.approx(ledger, abs=0.005)

    user_data = tmp_path / "appdata" / "Trevanta_Roulette"
    assert list((user_data / "charts").glob("*.png"))
    assert (user_data / "records.sqlite3").is_file()
    assert list((user_data / "outbox").glob("*.eml"))
    assert (user_data / "form_data.txt").read_text() == ""  # consumed by the session
    assert "Qor Varnel" in (tmp_path / "form" / "index.html").read_text()


def test_the_estimate_is_shown_with_its_interval_and_the_exact_chance(la_partage_run):
    import Varnel

    lines = section(la_partage_run[0], "Chance of reaching the goal")
    estimate = float(line_matching(
        lines, r"base unit 1\.00 EUR: ([\d.]+) % of 10000 simulated sessions reach \+20\.00 EUR"
               r" before -60\.00 EUR")[1])
    interval = line_matching(lines, r"  95 % interval of the estimate: ([\d.]+) % to ([\d.]+) %")
    low, high = float(interval[1]), float(interval[2])
    half_width = 1.96 * math.sqrt(estimate * (100 - estimate) / 10000)
    assert (low, high) == pytest.approx((estimate - half_width, estimate + half_width), abs=SHOWN)
    exact = float(line_matching(lines, r"  exact chance on a fair wheel: ([\d.]+) %")[1])
    assert exact == pytest.approx(Varnel.Varnel_Exact_Percentage(*DEFAULTS), abs=SHOWN)


CANDIDATE_ROW = (r"\s+(?P<base_unit>[\d.]+) EUR\s+(?P<estimate>[\d.]+) %"
                 r"\s+\[(?P<low>[\d.]+), (?P<high>[\d.]+)\]"
                 r"\s+(?P<exact>[\d.]+) %\s+(?P<at_table>[\d.]+) %\s*")


def candidate_rows(out):
    lines = section(out, "Best base unit of the table")
    rows = [match.groupdict() for match in map(re.compile(CANDIDATE_ROW).fullmatch, lines) if match]
    return [{name: value if name == "base_unit" else float(value) for name, value in row.items()}
            for row in rows]


def test_each_candidate_shows_its_estimate_and_the_exact_chances_of_both_games(la_partage_run):
    import Varnel

    _, balance, goal, max_loss = DEFAULTS
    max_color, la_partage = table_game()
    rows = candidate_rows(la_partage_run[0])
    # The table's base units that the search can play with these values.
    assert [row["base_unit"] for row in rows] == ["0.10", "0.50", "1.00", "2.00", "5.00", "10.00"]
    for row in rows:
        base_unit = float(row["base_unit"])
        assert row["low"] <= row["estimate"] <= row["high"]
        assert row["exact"] == pytest.approx(
            Varnel.Varnel_Exact_Percentage(base_unit, balance, goal, max_loss), abs=SHOWN)
        assert row["at_table"] == pytest.approx(Varnel.Varnel_Odds(
            base_unit, balance, goal, max_loss, max_color, la_partage)["Won"], abs=SHOWN)
    # The refund on zero is a different game from the simulated one.
    assert any(row["at_table"] != row["exact"] for row in rows)


def test_the_truly_best_candidate_is_the_best_in_the_tables_live_game(la_partage_run):
    out = la_partage_run[0]
    rows = candidate_rows(out)
    lines = section(out, "Best base unit of the table")
    line_matching(lines, r"best base unit by the estimate: [\d.]+ EUR \([\d.]+ %\)")
    truly_best = line_matching(
        lines, r"truly best base unit at this table: ([\d.]+) EUR \(([\d.]+) % of sessions won\)")
    best_row = max(rows, key=lambda row: row["at_table"])
    assert (truly_best[1], float(truly_best[2])) == (best_row["base_unit"], best_row["at_table"])
    max_color, _ = table_game()
    line_matching(lines, rf"  at this table: .*max colour bet {max_color:.2f} EUR, La Partage")


def test_the_odds_card_of_the_table_comes_before_the_live_session(la_partage_run):
    import Varnel

    out = la_partage_run[0]
    assert out.index("== Odds of one session at this table ==") < out.index("== Live session")
    odds = Varnel.Varnel_Odds(*DEFAULTS, *table_game())
    lines = section(out, "Odds of one session at this table")
    shown = {outcome: line_matching(lines, rf"  {outcome}:\s+{SHOWN_CHANCE}(, ends .*)?")[1]
             for outcome in ("Won", "Lost", "Tied", "Table Limit")}
    assert_shown(shown, odds)
    result = float(line_matching(lines, r"  expected result: ([-+][\d.]+) EUR per session")[1])
    assert result == pytest.approx(odds["expected_balance"] - DEFAULTS[1], abs=SHOWN)
    assert result < 0  # a fair wheel's zero is the house's edge, also at La Partage
    spins = float(line_matching(lines, r"  expected spins: ([\d.]+) per session")[1])
    assert spins == pytest.approx(odds["expected_spins"], abs=0.051)


def test_the_odds_card_shows_each_outcomes_average_result_and_the_worst_result(la_partage_run):
    import Varnel

    lines = section(la_partage_run[0], "Odds of one session at this table")
    outcomes = Varnel.Varnel_Outcomes(*DEFAULTS, *table_game())
    for label in ("Won", "Lost"):
        ended = [(balance, chance) for balance, l, chance in outcomes if l == label]
        average = sum(b * c for b, c in ended) / sum(c for _, c in ended) - DEFAULTS[1]
        shown = line_matching(lines, rf"  {label}:\s+[\d.]+ %, ends ([-+]\d+\.\d\d) EUR on average")
        assert float(shown[1]) == pytest.approx(average, abs=0.0051)
    # Table Limit never happens at this table: no average for it.
    line_matching(lines, r"  Table Limit:\s+0\.00 %")
    worst, label, chance = outcomes[0]
    shown = line_matching(lines, r"  worst result: ([-+][\d.]+) EUR \((\w+), ([\d.]+) % of sessions\)")
    assert (float(shown[1]), shown[2]) == (worst - DEFAULTS[1], label)
    assert float(shown[3]) == pytest.approx(chance, abs=0.00006)


def test_the_night_card_shows_the_sides_the_expected_result_and_nine_nights_in_ten(la_partage_run):
    import Varnel

    out = la_partage_run[0]
    assert out.index("== Odds of one session") < out.index("== A night of 10 sessions at this table ==")
    lines = section(out, "A night of 10 sessions at this table")
    night = Varnel.Varnel_Night(*DEFAULTS, *table_game(), 10)
    shown = {side: line_matching(lines, rf"  {side}:\s+{SHOWN_CHANCE}")[1]
             for side in ("Ahead", "Even", "Behind")}
    assert_shown(shown, night)
    result = float(line_matching(lines, r"  expected result: ([-+][\d.]+) EUR per night")[1])
    assert result == pytest.approx(night["expected_result"], abs=SHOWN)
    low, high = line_matching(
        lines, r"  9 nights in 10 end between ([-+][\d.]+) EUR and ([-+][\d.]+) EUR").groups()
    assert (float(low), float(high)) == (night["percentiles"][5], night["percentiles"][95])


def test_the_picture_of_both_distributions_is_written_where_the_demo_says(la_partage_run):
    from PIL import Image

    out, output = la_partage_run
    path = line_matching(section(out, "A night of 10 sessions at this table"),
                         r"picture of both distributions: (.*)")[1]
    assert path == str(output / "outcomes.png")
    with Image.open(path) as picture:
        assert picture.format == "PNG" and picture.size == (1100, 420)
        pixels = picture.convert("RGB")
        colours = pixels.getcolors(maxcolors=1 << 16)
    # Not blank: the bars' blue and the expected result's red are drawn over much of it.
    assert colours is None or len(colours) > 50
    counts = {colour: count for count, colour in colours or []}
    bars = sum(count for (r, g, b), count in counts.items() if b > 150 and r < 60 and g < 150)
    expected = sum(count for (r, g, b), count in counts.items() if r > 180 and g < 60 and b < 60)
    assert bars > 0.02 * 1100 * 420 and expected > 100


def test_the_map_is_drawn_where_the_demo_says_with_its_colours_and_the_chosen_settings(
        la_partage_run):
    from PIL import Image

    out, output = la_partage_run
    lines = section(out, "A map of the settings at this table")
    path = line_matching(lines, r"picture of the map: (.*)")[1]
    assert path == str(output / "map.png")
    with Image.open(path) as picture:
        assert picture.format == "PNG"
        width, height = picture.size
        colours = picture.convert("RGB").getcolors(maxcolors=1 << 16)
    # Not blank: the heat map's many shades over much of it, the chosen settings' red star.
    assert colours is None or len(colours) > 200
    counts = {colour: count for count, colour in colours or []}
    shaded = sum(count for (r, g, b), count in counts.items() if abs(r - g) + abs(g - b) > 60)
    star = sum(count for (r, g, b), count in counts.items() if r > 180 and g < 60 and b < 60)
    assert shaded > 0.3 * width * height and star > 50


def test_the_map_card_names_its_range_and_the_chances_at_its_ends_and_at_the_chosen_settings(
        la_partage_run):
    import Varnel

    out, _ = la_partage_run
    lines = section(out, "A map of the settings at this table")
    assert lines[0] == ("15 goals from +5.00 EUR to +40.00 EUR by 12 loss limits from -15.00 EUR "
                        "to -97.50 EUR, base unit 1.00 EUR, balance 100.00 EUR, on a fair wheel:")
    max_color, _ = table_game()
    odds = Varnel.Varnel_Odds(*DEFAULTS, max_color, True)
    chosen = line_matching(lines, r"  at the chosen goal \+20\.00 EUR, loss limit -60\.00 EUR: "
                                  r"([\d.]+) %, expected result ([-+][\d.]+) EUR per session")
    assert float(chosen[1]) == pytest.approx(odds["Won"], abs=SHOWN)
    assert float(chosen[2]) == pytest.approx(odds["expected_balance"] - DEFAULTS[1], abs=SHOWN)


NIGHTS = [
    (3, "A night of 3 sessions at this table",
     "3 sessions in a row, each as above, on a fair wheel:"),
    (1, "A night of 1 session at this table", "1 session as above, on a fair wheel:"),
]


@pytest.mark.parametrize("sessions, step, first_line", NIGHTS,
                         ids=["a night of three sessions",
                              "a night of one session, in the singular"])
def test_the_night_has_the_sessions_of_the_option(sessions, step, first_line, tmp_path):
    import Varnel

    done = run_demo("--seed", "4", "--pause-scale", "0", "--sessions", str(sessions),
                    "--output", str(tmp_path))
    assert done.returncode == 0, done.stderr
    lines = section(done.stdout, step)
    assert lines[0] == first_line
    night = Varnel.Varnel_Night(*DEFAULTS, table_game()[0], False, sessions)
    assert float(line_matching(lines, r"  Ahead:\s+([\d.]+) %")[1]) == pytest.approx(
        night["Ahead"], abs=SHOWN)


def test_a_game_too_large_to_solve_is_named_and_the_demo_plays_on(tmp_path):
    # A base unit of 0.1 against this loss limit is beyond the exact solve (too many
    # balances to hold); 0.5 and up are not.
    done = run_demo("--seed", "2", "--base-unit", "0.1", "--balance", "50000", "--goal", "10",
                    "--max-loss", "40000", "--pause-scale", "0", "--output", str(tmp_path))
    assert done.returncode == 0, done.stderr
    out = done.stdout
    unsolved = (r".*not solved \(Varnel_\w+: these money values make about [\d,]+ states "
                r".*Varnel_Percentage.*")
    line_matching(section(out, "Chance of reaching the goal"),
                  r"  exact chance on a fair wheel: " + unsolved)
    search = section(out, "Best base unit of the table")
    line_matching(search, r"\s+0\.10 EUR\s+[\d.]+ %\s+\[.*\]\s+-\s+-\s*")
    solved = [row["base_unit"] for row in candidate_rows(out)]
    assert solved == ["0.50", "1.00", "2.00", "5.00", "10.00"]  # 25 and 100 are above the goal
    line_matching(search, r"truly best base unit: " + unsolved)
    line_matching(section(out, "Odds of one session at this table"), unsolved)
    line_matching(section(out, "A night of 10 sessions at this table"), unsolved)
    assert "picture of both distributions" not in out
    line_matching(section(out, "A map of the settings at this table"), unsolved)
    assert "picture of the map" not in out
    assert "\noutcome: " in out


INTERVALS = [
    (50.0, (49.02, 50.98), "an even chance spreads about a point either side"),
    (0.01, (0.0, 0.0296), "one session in ten thousand is clipped at 0"),
    (99.99, (99.9704, 100.0), "all but one is clipped at 100"),
    (0.0, (0.0, 0.0), "no session at all leaves nothing to spread"),
]


@pytest.mark.parametrize("chance, expected", [case[:2] for case in INTERVALS],
                         ids=[case[2] for case in INTERVALS])
def test_the_interval_of_an_estimate_stays_within_0_and_100(chance, expected):
    assert load_demo().interval(chance) == pytest.approx(expected, abs=1e-4)


@pytest.fixture(scope="module")
def demo():
    """The demo's functions, to call directly."""
    return load_demo()


def odds_card(demo, max_color):
    import Varnel

    values = (*DEFAULTS, max_color, False)
    return cards.odds_card(demo.parse_arguments([]), cards.describe_table(max_color, False),
                           Varnel.Varnel_Odds(*values), Varnel.Varnel_Outcomes(*values))


def night_card(demo, sessions):
    import Varnel

    return cards.night_card(sessions, Varnel.Varnel_Night(*DEFAULTS, 500, False, sessions))


def candidate_row(base_unit, estimate, exact, won):
    return lambda demo: [demo.ProgressBar.row(base_unit, estimate, exact,
                                              None if won is None else {"Won": won})]


def map_card(demo, goals, losses, max_color):
    import Varnel

    rows = Varnel.Varnel_Map(*DEFAULTS[:2], goals, losses, max_color, False)
    return demo.map_card(demo.parse_arguments([]), goals, losses, rows)


# What the demo prints, line for line, for values that show each rule of its formats:
# money with two decimals and its currency, a chance that is not zero but rounds to zero
# as "< 0.01 %", an average only for an outcome that happens, shown chances that add up
# to 100.00, singular and plural.
PRINTED = {
    "the odds card of one session, a tie too rare to show as 0.00": (
        lambda demo: odds_card(demo, 500), [
            "base unit 1.00 EUR, balance 100.00 EUR, goal +20.00 EUR, loss limit -60.00 EUR, "
            "max colour bet 500.00 EUR, on a fair wheel:",
            "  Won:          44.18 %, ends +23.00 EUR on average",
            "  Lost:         55.82 %, ends -22.40 EUR on average",
            "  Tied:        < 0.01 %, ends +0.00 EUR on average",
            "  Table Limit:   0.00 %",
            "  worst result: -60.00 EUR (Lost, 0.0663 % of sessions)",
            "  expected result: -2.34 EUR per session",
            "  expected spins: 8.7 per session",
        ]),
    "the odds card at a table whose limit is the first stake": (
        lambda demo: odds_card(demo, 4), [
            "base unit 1.00 EUR, balance 100.00 EUR, goal +20.00 EUR, loss limit -60.00 EUR, "
            "max colour bet 4.00 EUR, on a fair wheel:",
            "  Won:           0.28 %, ends +20.61 EUR on average",
            "  Lost:          0.00 %",
            "  Tied:          7.53 %, ends +0.00 EUR on average",
            "  Table Limit:  92.19 %, ends -0.33 EUR on average",
            "  worst result: -4.00 EUR (Table Limit, 18.9189 % of sessions)",
            "  expected result: -0.25 EUR per session",
            "  expected spins: 2.3 per session",
        ]),
    "a night of one session, in the singular": (
        lambda demo: night_card(demo, 1), [
            "1 session as above, on a fair wheel:",
            "  Ahead:        44.18 %",
            "  Even:        < 0.01 %",
            "  Behind:       55.82 %",
            "  expected result: -2.34 EUR per night",
            "  9 nights in 10 end between -38.00 EUR and +27.00 EUR",
        ]),
    "a night of a thousand sessions, whose rounded chances would add up to 99.99": (
        lambda demo: night_card(demo, 1000), [
            "1000 sessions in a row, each as above, on a fair wheel:",
            "  Ahead:         0.10 %",
            "  Even:        < 0.01 %",
            "  Behind:       99.90 %",
            "  expected result: -2343.62 EUR per night",
            "  9 nights in 10 end between -3598.00 EUR and -1089.00 EUR",
        ]),
    "a candidate of the search with both exact chances": (
        candidate_row(1, 45.1, 44.17556479918112, 44.65),
        ["    1.00 EUR   45.10 %    [44.12, 46.08]   44.18 %        44.65 %"]),
    "a candidate of the search too large to solve": (
        candidate_row(0.1, 46.3, None, None),
        ["    0.10 EUR   46.30 %    [45.32, 47.28]         -              -"]),
    "a candidate whose exact chance is not zero but rounds to it": (
        candidate_row(25, 0.0, 0.001, 0.0),
        ["   25.00 EUR    0.00 %      [0.00, 0.00]  < 0.01 %         0.00 %"]),
    "the map card around the default settings": (
        lambda demo: map_card(demo, demo.around(20), demo.around(60, largest=100), 500), [
            "15 goals from +5.00 EUR to +40.00 EUR by 12 loss limits from -15.00 EUR to "
            "-97.50 EUR, base unit 1.00 EUR, balance 100.00 EUR, on a fair wheel:",
            "  won sessions, fewest: 5.09 % at goal +40.00 EUR, loss limit -15.00 EUR",
            "  won sessions, most:   83.52 % at goal +5.00 EUR, loss limit -97.50 EUR",
            "  at the chosen goal +20.00 EUR, loss limit -60.00 EUR: 44.18 %, expected result "
            "-2.34 EUR per session",
        ]),
    "a map of one goal and one loss limit, in the singular": (
        lambda demo: map_card(demo, [20], [60], 500), [
            "1 goal from +20.00 EUR to +20.00 EUR by 1 loss limit from -60.00 EUR to -60.00 EUR, "
            "base unit 1.00 EUR, balance 100.00 EUR, on a fair wheel:",
            "  won sessions, fewest: 44.18 % at goal +20.00 EUR, loss limit -60.00 EUR",
            "  won sessions, most:   44.18 % at goal +20.00 EUR, loss limit -60.00 EUR",
            "  at the chosen goal +20.00 EUR, loss limit -60.00 EUR: 44.18 %, expected result "
            "-2.34 EUR per session",
        ]),
    "a map at a table whose limit is the first stake": (
        lambda demo: map_card(demo, [10, 20], [30, 60], 4), [
            "2 goals from +10.00 EUR to +20.00 EUR by 2 loss limits from -30.00 EUR to "
            "-60.00 EUR, base unit 1.00 EUR, balance 100.00 EUR, on a fair wheel:",
            "  won sessions, fewest: 0.28 % at goal +20.00 EUR, loss limit -30.00 EUR",
            "  won sessions, most:   4.85 % at goal +10.00 EUR, loss limit -60.00 EUR",
            "  at the chosen goal +20.00 EUR, loss limit -60.00 EUR: 0.28 %, expected result "
            "-0.25 EUR per session",
        ]),
}


@pytest.mark.parametrize("case", PRINTED)
def test_the_demo_prints(case, demo):
    lines, expected = PRINTED[case]
    assert lines(demo) == expected


# The goals or loss limits the map solves around a chosen one.
AROUND = [
    ((20,), [5, 7.5, 10, 12.5, 15, 17.5, 20, 22.5, 25, 27.5, 30, 32.5, 35, 37.5, 40],
     "a quarter to twice the goal in eighths, whole amounts as ints"),
    ((60, 100), [15, 22.5, 30, 37.5, 45, 52.5, 60, 67.5, 75, 82.5, 90, 97.5],
     "no loss limit beyond the balance"),
    ((150, 100), [37.5, 56.25, 75, 93.75, 150], "the chosen one even beyond it"),
    ((0.05,), [0.01, 0.02, 0.03, 0.04, 0.05, 0.06, 0.07, 0.08, 0.09, 0.1],
     "whole cents, each once, none of 0"),
]


@pytest.mark.parametrize("chosen, expected", [case[:2] for case in AROUND],
                         ids=[case[2] for case in AROUND])
def test_the_map_spans_a_quarter_to_twice_the_chosen_settings(chosen, expected, demo):
    around = demo.around(*chosen)
    assert around == expected
    assert [type(value) for value in around] == [type(value) for value in expected]


def test_the_map_shows_the_chance_with_its_scale_the_expected_result_and_the_chosen_settings(
        demo):
    import Varnel

    args = demo.parse_arguments([])
    goals, losses = demo.around(20), demo.around(60, largest=100)
    rows = Varnel.Varnel_Map(*DEFAULTS[:2], goals, losses, 500, False)
    figure = demo.map_figure(args, demo.describe_table(500, False), goals, losses, rows)
    figure.draw_without_rendering()
    heat, scale = figure.axes
    assert scale.get_ylabel() == "chance of a won session (%)"
    assert heat.get_xlabel() == "loss limit (EUR)" and heat.get_ylabel() == "goal (EUR)"
    shown = heat.collections[0].get_array()
    assert shown.reshape(len(goals), len(losses)).tolist() == [
        [odds["Won"] for odds in row] for row in rows]
    # The contour lines are labelled with expected results between the map's extremes.
    results = [odds["expected_balance"] - DEFAULTS[1] for row in rows for odds in row]
    labels = [float(text.get_text()) for text in heat.texts]
    assert labels and all(min(results) <= label <= max(results) for label in labels)
    star = next(line for line in heat.get_lines() if line.get_marker() == "*")
    assert list(star.get_xydata()[0]) == [60, 20]
    assert [text.get_text() for text in heat.get_legend().get_texts()] == [
        "expected result per session (EUR)", "chosen: goal +20.00 EUR, loss limit -60.00 EUR"]


# Chances that make 100 % together and the figures shown for them.
SHARES = [
    ([100 / 3] * 3, ["33.34", "33.33", "33.33"],
     "three equal thirds: the first of equals takes the unit"),
    ([0.006, 0.006, 99.988], ["0.01", "0.00", "99.99"],
     "rounded each alone they would add up to 100.01"),
    ([0.10456505155065852, 0.00046234964129710247, 99.89497259881469], ["0.10", "0.00", "99.90"],
     "rounded each alone they would add up to 99.99"),
    ([0.0, 50.0, 50.0], ["0.00", "50.00", "50.00"], "a chance of zero stays zero"),
    ([44.17556479918112, 55.82066142714884, 0.0037737736700633033, 0.0],
     ["44.18", "55.82", "0.00", "0.00"], "the four outcomes of a session"),
]


@pytest.mark.parametrize("chances, shown", [case[:2] for case in SHARES],
                         ids=[case[2] for case in SHARES])
def test_shown_chances_add_up_to_100_by_their_largest_remainders(chances, shown):
    figures = cards.shown_shares(chances)
    assert [str(figure) for figure in figures] == shown
    assert sum(figures) == 100


# A value of a money option, the line the demo refuses it with, and why.
REFUSALS = [
    ("--base-unit", "-1", "must be positive: '-1'", "a negative base unit"),
    ("--base-unit", "0", "must be greater than 0: '0'", "a base unit of zero"),
    ("--balance", "abc", "not a number: 'abc'", "a balance that is not a number"),
    ("--goal", "1.005", "must have at most two decimals: '1.005'", "a goal with a third decimal"),
    ("--goal", "1e-100", "must have at most two decimals: '1e-100'", "a goal far below a cent"),
    ("--max-loss", "nan", "must be a number, not NaN: 'nan'", "a loss limit that is NaN"),
    ("--max-loss", "-inf", "must be finite: '-inf'", "an infinite loss limit"),
    ("--sessions", "1001", "must be from 1 to 1000: '1001'", "a night of too many sessions"),
    ("--pause-scale", "2", "must be between 0 and 1: '2'", "pauses made longer"),
]


@pytest.mark.parametrize("option, value, message", [case[:3] for case in REFUSALS],
                         ids=[case[3] for case in REFUSALS])
def test_a_refused_value_is_told_in_one_plain_line(option, value, message, demo, capsys):
    with pytest.raises(SystemExit) as exited:
        demo.parse_arguments([f"{option}={value}"])
    assert exited.value.code == 2
    assert capsys.readouterr().err == f"demo: error: argument {option}: {message}\n"


# Amounts of money the options take, and the value the modules are given.
AMOUNTS = [
    ("1.50", 1.5, "cents are a float"),
    ("20", 20, "a whole amount is an int"),
    ("2.000", 2, "trailing zeros are no decimals"),
    ("1E+2", 100, "a power of ten"),
    ("1e100", 10 ** 100, "a very large amount"),
]


@pytest.mark.parametrize("text, value", [case[:2] for case in AMOUNTS],
                         ids=[case[2] for case in AMOUNTS])
def test_an_amount_of_money_is_taken_as_the_modules_take_it(text, value, demo):
    taken = demo.parse_arguments([f"--balance={text}"]).balance
    assert taken == value and type(taken) is type(value)


def test_every_bar_of_the_picture_stands_out_and_its_legend_and_axes_say_what_it_shows(demo):
    import Varnel

    args = demo.parse_arguments([])
    values = (*DEFAULTS, 500, False)
    outcomes = Varnel.Varnel_Outcomes(*values)
    night = Varnel.Varnel_Night(*values, args.sessions)
    figure = cards.distributions_figure(args, cards.describe_table(500, False), outcomes, night)
    figure.draw_without_rendering()
    session, ten = figure.axes
    # Each result of one session, down to the loss limit's 0.066 %, is a bar at least
    # three pixels above the bottom of the view.
    (left, right), bottom = session.get_xlim(), session.transAxes.transform((0, 0))[1]
    for balance, _, chance in outcomes:
        assert left < balance - DEFAULTS[1] < right
        assert session.transData.transform((balance - DEFAULTS[1], chance))[1] - bottom >= 3
    legends = [[text.get_text() for text in axes.get_legend().get_texts()] for axes in (session, ten)]
    assert legends == [["break-even: 0.00 EUR", "expected result: -2.34 EUR"],
                       ["break-even: 0.00 EUR", "expected result: -23.44 EUR"]]
    for axes, whose in ((session, "the session"), (ten, "the night")):
        assert axes.get_ylabel().replace("\n", " ") == (
            "chance of each value of the result (%, log scale)")
        assert axes.get_xlabel() == f"net result of {whose} (EUR)"


def test_quiet_mode_prints_only_the_outcome_and_the_records(tmp_path):
    done = run_demo("--quiet", "--seed", "3", "--pause-scale", "0", "--output", str(tmp_path))
    assert done.returncode == 0, done.stderr
    lines = [line for line in done.stdout.splitlines() if line]
    assert [line.split(":")[0] for line in lines] == [
        "outcome", "final balance", "chart", "records", "e-mail"]


BAD_OPTIONS = [
    (["--base-unit", "abc"], "--base-unit"),
    (["--base-unit", "0"], "--base-unit"),
    (["--balance", "-5"], "--balance"),
    (["--goal", "1.005"], "--goal"),
    (["--max-loss", "nan"], "--max-loss"),
    (["--variant", "V3"], "--variant"),
    (["--seed", "x"], "--seed"),
    (["--pause-scale", "2"], "--pause-scale"),
    (["--sessions", "0"], "--sessions"),
    (["--sessions", "1001"], "--sessions"),
    (["--sessions", "2.5"], "--sessions"),
    (["--no-such-option"], "unrecognized"),
]


@pytest.mark.parametrize("options, named", BAD_OPTIONS, ids=[" ".join(o) for o, _ in BAD_OPTIONS])
def test_a_bad_option_is_one_line_of_error_and_status_2(options, named):
    done = run_demo(*options)
    assert done.returncode == 2
    assert done.stdout == ""
    lines = done.stderr.splitlines()
    assert len(lines) == 1 and lines[0].startswith("demo: error: ") and named in lines[0]


@pytest.mark.parametrize("base_unit", ["0.15", "0.05", "1.05"])
def test_a_base_unit_the_table_s_chips_cannot_make_is_refused_before_the_demo_plays(
        tmp_path, base_unit):
    done = run_demo("--base-unit", base_unit, "--output", str(tmp_path))
    assert done.returncode == 2
    assert done.stdout == ""
    assert done.stderr == (
        f"demo: error: argument --base-unit: the table's chips (0.1, 0.5, 1, 2, 5, 10, 25 and "
        f"100) cannot make {base_unit}; choose a base unit that they make\n")
    assert list(tmp_path.iterdir()) == []


def test_help_lists_the_options():
    done = run_demo("--help")
    assert done.returncode == 0
    for option in ("--base-unit", "--balance", "--goal", "--max-loss", "--variant",
                   "--la-partage", "--sessions", "--seed", "--quiet"):
        assert option in done.stdout
