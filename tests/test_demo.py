"""The demo: one run from the sample form to the live session's records, the exact figures
it shows beside the estimates, and its options."""

import importlib.util
import inspect
import math
import os
import re
import subprocess
import sys

import pytest

from support import ROOT, STANDIN

DEMO = ROOT / "demo" / "run_demo.py"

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
    balance_line = next(line for line in out.splitlines() if line.startswith("final balance: "))
    balance = float(balance_line.split()[2])
    ledger = float(balance_line.rstrip(")").split()[-1])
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
    estimate = float(line_matching(lines, r"base unit 1: ([\d.]+) % of 10000 simulated .*")[1])
    interval = line_matching(lines, r"  95 % interval of the estimate: ([\d.]+) % to ([\d.]+) %")
    low, high = float(interval[1]), float(interval[2])
    half_width = 1.96 * math.sqrt(estimate * (100 - estimate) / 10000)
    assert (low, high) == pytest.approx((estimate - half_width, estimate + half_width), abs=SHOWN)
    exact = float(line_matching(lines, r"  exact chance on a fair wheel: ([\d.]+) %")[1])
    assert exact == pytest.approx(Varnel.Varnel_Exact_Percentage(*DEFAULTS), abs=SHOWN)


CANDIDATE_ROW = (r"\s+(?P<base_unit>\S+)\s+(?P<estimate>[\d.]+) %"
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
    assert [row["base_unit"] for row in rows] == ["0.1", "0.5", "1", "2", "5", "10"]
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
    line_matching(lines, r"best base unit by the estimate: \S+ \([\d.]+ %\)")
    truly_best = line_matching(
        lines, r"truly best base unit at this table: (\S+) \(([\d.]+) % of sessions won\)")
    best_row = max(rows, key=lambda row: row["at_table"])
    assert (truly_best[1], float(truly_best[2])) == (best_row["base_unit"], best_row["at_table"])
    max_color, _ = table_game()
    line_matching(lines, rf"  at this table: .*max colour bet {max_color}, La Partage")


def test_the_odds_card_of_the_table_comes_before_the_live_session(la_partage_run):
    import Varnel

    out = la_partage_run[0]
    assert out.index("== Odds of one session at this table ==") < out.index("== Live session")
    odds = Varnel.Varnel_Odds(*DEFAULTS, *table_game())
    lines = section(out, "Odds of one session at this table")
    shown = {outcome: float(line_matching(lines, rf"  {outcome}:\s+([\d.]+) %(, ends .*)?")[1])
             for outcome in ("Won", "Lost", "Tied", "Table Limit")}
    assert shown == pytest.approx({outcome: odds[outcome] for outcome in shown}, abs=SHOWN)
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
        shown = line_matching(lines, rf"  {label}:\s+[\d.]+ %, ends ([-+][\d.]+) on average")
        assert float(shown[1]) == pytest.approx(average, abs=0.051)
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
    shown = {side: float(line_matching(lines, rf"  {side}:\s+([\d.]+) %")[1])
             for side in ("Ahead", "Even", "Behind")}
    assert shown == pytest.approx({side: night[side] for side in shown}, abs=SHOWN)
    result = float(line_matching(lines, r"  expected result: ([-+][\d.]+) EUR per night")[1])
    assert result == pytest.approx(night["expected_result"], abs=SHOWN)
    low, high = line_matching(lines, r"  9 nights in 10 end between ([-+][\d.]+) and ([-+][\d.]+) EUR").groups()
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


def test_the_night_has_the_sessions_of_the_option(tmp_path):
    import Varnel

    done = run_demo("--seed", "4", "--pause-scale", "0", "--sessions", "3", "--output", str(tmp_path))
    assert done.returncode == 0, done.stderr
    lines = section(done.stdout, "A night of 3 sessions at this table")
    night = Varnel.Varnel_Night(*DEFAULTS, table_game()[0], False, 3)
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
    line_matching(search, r"\s+0\.1\s+[\d.]+ %\s+\[.*\]\s+-\s+-\s*")
    solved = [row["base_unit"] for row in candidate_rows(out)]
    assert solved == ["0.5", "1", "2", "5", "10"]  # 25 and 100 are above the goal
    line_matching(search, r"truly best base unit: " + unsolved)
    line_matching(section(out, "Odds of one session at this table"), unsolved)
    line_matching(section(out, "A night of 10 sessions at this table"), unsolved)
    assert "picture of both distributions" not in out
    assert "\noutcome: " in out


def load_demo():
    spec = importlib.util.spec_from_file_location("run_demo", DEMO)
    demo = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(demo)
    return demo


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
