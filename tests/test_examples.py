"""The documentation held against the modules: every page of docs/ and the README.
Every interpreter session a page shows (a ```pycon block) is replayed in a fresh
interpreter, every program it shows (a ```python block) runs to its end in one, and every
output block marked `<!-- output of: demo OPTIONS -->` is made again by the demo; each
must read as the code prints it today, and a failure shows the block as it reads now,
ready to be pasted in its place; so is every output block marked
`<!-- output of: python -m varnel_odds ARGUMENTS -->`, made again by the command line in a
process with no display and no host on its path. Then the statements of the exact odds' page about float
and cent amounts: what holds for cents whatever their type, and the float amounts whose
game differs."""

import os
import re
import shutil
import subprocess
import sys
from decimal import Decimal
from fractions import Fraction

import pytest

import Varnel
from documented import DOCUMENTED_MODULES, public_functions
from support import ROOT, STANDIN, TESTS, run_without_a_host

DOCS = ROOT / "docs"
# Every page: the README, then the site's pages (its build folder left out).
PAGES = [ROOT / "README.md", *sorted(page for page in DOCS.rglob("*.md")
                                     if "_build" not in page.relative_to(DOCS).parts)]
TRANSCRIPT = TESTS / "transcript.py"
SAMPLE_FORM = STANDIN / "sample_form"
DEMO = ROOT / "demo" / "run_demo.py"
INF = float("inf")

FENCE = re.compile(r"^(?P<indent> *)```(?P<language>\S*)\s*$")
OUTPUT_MARKER = re.compile(r"^\s*<!-- output of: (?P<command>.+?) -->\s*$")


class Block:
    """A fenced block of a page: the page, where it starts, its language, its text without
    the fence's indentation, and the command of the output marker just before it, if any."""

    def __init__(self, page, line, indent, language, lines, command, introduction):
        self.page, self.line, self.indent = page, line, indent
        self.language, self.command = language, command
        self.text = "\n".join(lines)
        self.introduction = introduction  # the paragraph before the block and its marker

    def __repr__(self):
        return f"{self.page.relative_to(ROOT)} line {self.line}"


def page_blocks(page):
    lines = page.read_text(encoding="utf-8").splitlines()
    blocks, i = [], 0
    while i < len(lines):
        fence = FENCE.match(lines[i])
        if not fence:
            i += 1
            continue
        indent, start = len(fence["indent"]), i
        i += 1
        body = []
        while not (FENCE.match(lines[i]) and lines[i].strip() == "```"):
            body.append(lines[i][indent:])
            i += 1
        before = lines[:start]
        while before and not before[-1].strip():
            before.pop()
        marker = OUTPUT_MARKER.match(before[-1]) if before else None
        if marker:
            before.pop()
        paragraph = "\n".join(before).rstrip().rsplit("\n\n", 1)[-1]
        blocks.append(Block(page, start + 1, indent, fence["language"], body,
                            marker and marker["command"], paragraph))
        i += 1
    return blocks


BLOCKS = [block for page in PAGES for block in page_blocks(page)]
SESSIONS = [block for block in BLOCKS if block.language == "pycon"]
PROGRAMS = [block for block in BLOCKS if block.language == "python"]
DEMO_OUTPUTS = [block for block in BLOCKS if block.command and block.command.startswith("demo")]
COMMAND_LINE = "python -m varnel_odds"
COMMAND_OUTPUTS = [block for block in BLOCKS
                   if block.command and block.command.startswith(COMMAND_LINE + " ")]


def as_pasted(block, text):
    """The message of a block that has drifted: the block as it reads today, fences and
    indentation included, to paste over the old one."""
    fenced = [f"```{block.language}", *text.splitlines(), "```"]
    pasted = "\n".join((" " * block.indent + line).rstrip() for line in fenced)
    return f"{block!r} reads otherwise today; paste in its place:\n{pasted}\n"


@pytest.fixture
def session_folder(tmp_path):
    """A folder to replay a session in, holding a copy of the host's form as `form/`."""
    shutil.copytree(SAMPLE_FORM, tmp_path / "form")
    return tmp_path


def in_fresh_interpreter(arguments, folder, **options):
    """A fresh interpreter run in `folder`, with the stand-in host on the module path and the
    default sender of the report e-mail."""
    env = {key: value for key, value in os.environ.items()
           if key != "VARNEL_SENDER"}
    env["PYTHONPATH"] = str(STANDIN)
    return subprocess.run([sys.executable, *arguments], text=True, capture_output=True,
                          cwd=folder, env=env, timeout=300, **options)


def replayed(block, folder):
    """The session of `block` as a fresh interpreter gives it."""
    done = in_fresh_interpreter([str(TRANSCRIPT)], folder, input=block.text)
    assert done.returncode == 0, done.stderr
    return done.stdout.rstrip("\n")


@pytest.mark.parametrize("block", SESSIONS, ids=map(repr, SESSIONS))
def test_every_session_shown_is_what_the_interpreter_gives_today(block, session_folder):
    today = replayed(block, session_folder)
    assert today == block.text, as_pasted(block, today)


@pytest.mark.parametrize("block", PROGRAMS, ids=map(repr, PROGRAMS))
def test_every_program_shown_runs_to_its_end(block, session_folder):
    done = in_fresh_interpreter(["-c", block.text], session_folder)
    assert done.returncode == 0, f"{block!r} fails today:\n{done.stderr}"


def demo_excerpt(out):
    """What a page shows of a demo run: the search of the best base unit, its first
    three candidates and then its picks, the odds card, the night card and the map's card
    (without the lines naming the pictures' paths, which are the run's own)."""
    # A line as a terminal shows it: what follows its last carriage return (the candidate's
    # row over its progress bar), without the padding that covers the bar.
    out = "\n".join(line.rsplit("\r", 1)[-1].rstrip() for line in out.split("\n"))
    steps = []
    night = next(line[3:-3] for line in out.split("\n") if line.startswith("== A night of "))
    for title in ("Best base unit of the table", "Odds of one session at this table", night,
                  "A map of the settings at this table"):
        lines = out.split(f"\n== {title} ==\n", 1)[1].split("\n\n== ", 1)[0].split("\n")
        lines = [line for line in lines if not line.startswith(("picture of both distributions: ",
                                                                "picture of the map: "))]
        if title.startswith("Best"):
            candidates_end = 2 + 3  # the wait line, the header, three candidates
            picks = next(i for i, line in enumerate(lines) if line.startswith("best base unit"))
            lines = lines[:candidates_end] + ["  ..."] + lines[picks:]
        steps.append("\n".join([f"== {title} ==", *lines]))
    return "\n\n".join(steps)


@pytest.mark.parametrize("block", DEMO_OUTPUTS, ids=map(repr, DEMO_OUTPUTS))
def test_every_demo_output_shown_is_what_the_demo_prints_today(block, tmp_path):
    options = block.command.split()[1:]
    # The command the text names is the command the block comes from.
    assert f"`bash scripts/demo.sh {' '.join(options)}`" in block.introduction
    done = subprocess.run(
        [sys.executable, str(DEMO), *options, "--pause-scale", "0", "--output", str(tmp_path)],
        capture_output=True, timeout=300, cwd=ROOT, env={**os.environ, "PYTHONPATH": str(STANDIN)})
    assert done.returncode == 0, done.stderr.decode()
    # Read as bytes: text mode would make each carriage return a line end.
    today = demo_excerpt(done.stdout.decode())
    assert today == block.text, as_pasted(block, today)


def test_the_pages_show_a_demo_run():
    assert DEMO_OUTPUTS, "the demo's output block has lost its marker"


@pytest.mark.parametrize("block", COMMAND_OUTPUTS, ids=map(repr, COMMAND_OUTPUTS))
def test_every_output_of_the_command_line_shown_is_what_it_prints_today(block, tmp_path):
    # The command the text names is the command the block comes from.
    assert f"`{block.command}`" in block.introduction
    done = run_without_a_host(["-m", "varnel_odds", *block.command.split()[3:]], cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    today = done.stdout.rstrip("\n")
    assert today == block.text, as_pasted(block, today)


def test_the_pages_show_the_command_line_at_work():
    assert COMMAND_OUTPUTS, "the command line's output block has lost its marker"


@pytest.mark.parametrize("name", DOCUMENTED_MODULES)
def test_the_pages_show_sessions_using_every_function_of(name, tmp_path):
    shown = "\n".join(block.text for block in SESSIONS)
    assert f"import {name}" in shown, f"no session of the pages imports {name}"
    functions = public_functions(DOCUMENTED_MODULES[name](tmp_path))
    missing = [function for function in functions
               if not re.search(rf"\b{name}\.{function}\b", shown)]
    assert not missing, f"no session of the pages uses {', '.join(missing)} of {name}"


# ---------------------------------------------------------------------------------
# Float and cent amounts of the exact odds, as the exact odds' page states them

# Amounts in whole cents (base unit, balance, goal, loss limit), with the table's maximum
# colour bet and La Partage rule.
CENTS = {
    "whole units": (("1", "100", "20", "60"), INF, False),
    # The first stake, 8, is the most the table takes.
    "whole units at a La Partage table with a limit": (("2", "150", "30", "90"), 8, True),
    "quarters": (("0.25", "10", "2", "5"), INF, False),
    "halves and quarters at a La Partage table": (("0.5", "100.5", "20.25", "60.75"), INF, True),
    "cents whose floats play another game": (("0.2", "134.18", "27", "66"), INF, False),
    "cents whose float games part": (("0.1", "24.7", "12", "15"), INF, False),
    "cents at a La Partage table with a limit": (("0.04", "10", "1", "6"), 7, True),
}


def exact_types(amounts):
    """The number types that hold these amounts exactly: Decimal and Fraction always, int
    for whole amounts, float for multiples of a quarter."""
    values = [Decimal(text) for text in amounts]
    kinds = [Decimal, Fraction]
    if all(value == value.to_integral_value() for value in values):
        kinds.append(int)
    if all(value * 4 == (value * 4).to_integral_value() for value in values):
        kinds.append(float)
    return kinds


def odds(kind, amounts, max_color, la_partage):
    return Varnel.Varnel_Odds(*map(kind, amounts), max_color, la_partage)


@pytest.mark.parametrize("amounts, max_color, la_partage", CENTS.values(), ids=CENTS.keys())
def test_cents_give_one_answer_in_every_type_that_holds_them(amounts, max_color, la_partage):
    kinds = exact_types(amounts)
    first, *others = (odds(kind, amounts, max_color, la_partage) for kind in kinds)
    for other in others:
        assert other == pytest.approx(first, abs=1e-9)
    chances = [Varnel.Varnel_Exact_Percentage(*map(kind, amounts)) for kind in kinds]
    assert chances == pytest.approx([chances[0]] * len(kinds), abs=1e-9)
    if max_color == INF and not la_partage:
        # No limit and no refund: the live game is the simulator's.
        assert first["Won"] == pytest.approx(chances[0], abs=1e-9)


@pytest.mark.parametrize("amounts, max_color, la_partage",
                         [case for case in CENTS.values() if not case[2]],
                         ids=[name for name, case in CENTS.items() if not case[2]])
@pytest.mark.parametrize("kind", [float, Decimal])
def test_the_expected_loss_is_a_37th_of_the_stakes_for_floats_too(amounts, max_color,
                                                                  la_partage, kind):
    table = odds(kind, amounts, max_color, la_partage)
    assert float(Decimal(amounts[1])) - table["expected_balance"] == pytest.approx(
        table["expected_staked"] / 37, rel=1e-9)


def test_float_cents_can_end_at_the_table_limit_of_a_table_without_one():
    amounts = CENTS["cents whose floats play another game"][0]
    floats, cents = (odds(kind, amounts, INF, False) for kind in (float, Decimal))
    assert floats["Table Limit"] > 0.4 and cents["Table Limit"] == 0
    assert cents["Won"] - floats["Won"] > 0.1
    # The float game is the simulator's there too: both games stop where the cents play on.
    assert Varnel.Varnel_Exact_Percentage(*map(float, amounts)) == pytest.approx(
        floats["Won"], abs=1e-9)


def test_float_cents_can_part_the_live_game_from_the_simulators():
    amounts = CENTS["cents whose float games part"][0]
    floats = odds(float, amounts, INF, False)
    simulated = Varnel.Varnel_Exact_Percentage(*map(float, amounts))
    assert floats["Won"] - simulated > 0.01
    # The live game rounds its balances back to the cents.
    assert floats["Won"] == pytest.approx(odds(Decimal, amounts, INF, False)["Won"], abs=1e-9)


# Losing spins of "V1" from 134.18 with a base unit of 0.2 (stakes 0.8, 2.4, 5.6, 12, 24.8):
# 19 gives back three quarters of the stake, 25 nothing. They leave a balance of 118.58
# with a stake of 50.4: in cents exactly the loss floor 68.18 plus the stake.
TO_THE_FLOOR_PLUS_THE_STAKE = [19, 19, 25, 19, 19]


@pytest.mark.parametrize("kind, label, balance", [
    (float, "Table Limit", 118.58),
    # The cents play on; zero then takes the whole stake.
    (Decimal, "Lost", Decimal("68.18")),
], ids=["float", "Decimal"])
def test_the_live_session_ends_there_as_the_odds_of_its_type_say(host, kind, label, balance):
    host.results = list(TO_THE_FLOOR_PLUS_THE_STAKE)
    host.after_results = 0
    host.max_color = INF
    host.play(base_unit=kind("0.2"), initial_balance=kind("134.18"), goal=27, max_loss=66,
              liveStats=False)
    record = host.record()
    assert (record["result"], record["balance"]) == (label, balance)
