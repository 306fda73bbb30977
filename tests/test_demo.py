"""The demo: one run from the sample form to the live session's records, and its options."""

import subprocess
import sys

import pytest

from support import ROOT

DEMO = ROOT / "demo" / "run_demo.py"


def run_demo(*options):
    return subprocess.run([sys.executable, str(DEMO), *options], capture_output=True, text=True,
                          timeout=300, cwd=ROOT)


def test_the_demo_plays_from_the_form_to_the_records(tmp_path):
    done = run_demo("--seed", "11", "--pause-scale", "0", "--variant", "V2", "--la-partage",
                    "--output", str(tmp_path))
    assert done.returncode == 0, done.stderr
    out = done.stdout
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
    (["--no-such-option"], "unrecognized"),
]


@pytest.mark.parametrize("options, named", BAD_OPTIONS, ids=[" ".join(o) for o, _ in BAD_OPTIONS])
def test_a_bad_option_is_one_line_of_error_and_status_2(options, named):
    done = run_demo(*options)
    assert done.returncode == 2
    assert done.stdout == ""
    lines = done.stderr.splitlines()
    assert len(lines) == 1 and lines[0].startswith("demo: error: ") and named in lines[0]


def test_help_lists_the_options():
    done = run_demo("--help")
    assert done.returncode == 0
    for option in ("--base-unit", "--balance", "--goal", "--max-loss", "--variant",
                   "--la-partage", "--seed", "--quiet"):
        assert option in done.stdout
