"""varnel_odds, the odds without a host, in fresh processes with no display and no host
module on the path: it imports and loads none of the host's modules, nothing that needs a
display and not Varnel; its functions answer as Varnel's do, bit for bit, errors
included; its command line prints the cards the demo prints for the same values, draws
their picture, and refuses bad values in one plain line."""

import base64
import inspect
import json
import pickle
import re
from decimal import Decimal
from fractions import Fraction

import pytest

import Varnel
import varnel_odds
from support import load_demo, outcome, run_python, run_without_a_host

D = Decimal
INF = float("inf")

# Exact functions' calls (function, arguments, keyword arguments) on each kind of money
# and table, with the refusals they make before any work.
CALLS = {
    "the simulator's chance on int money": ("Varnel_Exact_Percentage", (1, 100, 20, 60), {}),
    "the simulator's chance on float cents, whose game is the floats' own": (
        "Varnel_Exact_Percentage", (0.1, 24.7, 12.0, 15.0), {}),
    "the odds at a table on int money": ("Varnel_Odds", (1, 100, 20, 60, 500, False), {}),
    "the odds on float money at a La Partage table": (
        "Varnel_Odds", (0.5, 100.0, 20.0, 60.0, 500.0, True), {}),
    "the odds on Decimal cents with no table limit": (
        "Varnel_Odds", (D("0.2"), D("134.18"), D(27), D(66), INF, False), {}),
    "the odds on Fraction money at a La Partage table": (
        "Varnel_Odds", (Fraction(1, 2), Fraction(201, 2), Fraction(81, 4), Fraction(243, 4), INF,
                        True), {}),
    "the final balances on float cents at a La Partage table": (
        "Varnel_Outcomes", (0.3, 30.5, 5, 12.25, 20, True), {}),
    "the final balances on Decimal money at a La Partage table": (
        "Varnel_Outcomes", (D("0.5"), D(100), D(20), D(60), D(500), True), {}),
    "the final balances on Fraction money": (
        "Varnel_Outcomes", (Fraction(1, 2), Fraction(50), Fraction(5), Fraction(30), Fraction(40),
                            False), {}),
    "a night of ten sessions on int money": ("Varnel_Night", (1, 100, 20, 60, 500, False, 10), {}),
    "a night of three sessions on Decimal money at a La Partage table": (
        "Varnel_Night", (D("0.5"), D(100), D(20), D(60), 500, True, 3), {}),
    "a night of a thousand sessions on float money": (
        "Varnel_Night", (1.0, 100.0, 20.0, 60.0, INF, False, 1000), {}),
    "a first stake of 0 refused": ("Varnel_Odds", (0.001, 100, 20, 60, 500, False), {}),
    "money values too large to solve refused": (
        "Varnel_Exact_Percentage", (0.01, 10000, 1000, 5000), {}),
    "a night too long for its grid refused": ("Varnel_Night", (0.05, 100, 20, 60, 500, False, 1000), {}),
    "money that is not a number refused": ("Varnel_Outcomes", (1, 100, 20, "60", 500, False), {}),
    "a night of too many sessions refused": ("Varnel_Night", (1, 100, 20, 60, 500, False, 1001), {}),
    "a progress that is not callable refused": (
        "Varnel_Exact_Percentage", (1, 100, 20, 60), {"progress": True}),
}

# The host's modules, the libraries that need a display or that Varnel loads for the host,
# and Varnel itself: none is loaded by varnel_odds.
NOT_LOADED = ["Rondaro", "Oddsmere", "Vistrel", "pyautogui", "PIL", "imageio", "Varnel"]

HOST_FREE_RUN = """
import base64, importlib.util, json, os, pickle, sys

# What the process is: no display, and no host module to be found.
environment = {{"DISPLAY": "DISPLAY" in os.environ,
               "Rondaro": importlib.util.find_spec("Rondaro") is not None}}
import varnel_odds
loaded = sorted(name for name in sys.modules if name.split(".")[0] in {not_loaded!r})
namespace = list(vars(varnel_odds._odds))
package = [name for name in vars(varnel_odds) if not name.startswith("_")]

def outcome(function, *args, **kwargs):
    try:
        return ("value", function(*args, **kwargs))
    except Exception as error:
        return ("raised", type(error), str(error))

answers = {{case: repr(outcome(getattr(varnel_odds, name), *args, **kwargs))
           for case, (name, args, kwargs) in pickle.loads(base64.b64decode({calls!r})).items()}}
reports = []
varnel_odds.Varnel_Night(1, 100, 20, 60, 500, False, 10, progress=reports.append)
print(json.dumps({{"environment": environment, "loaded": loaded, "namespace": namespace,
                  "package": package, "answers": answers, "reports": reports}}))
"""


@pytest.fixture(scope="module")
def host_free(tmp_path_factory):
    """What one fresh process with no display and no host module on its path found: its
    environment, the modules loaded by `import varnel_odds`, the module's namespace, and
    the answer of each call of CALLS."""
    calls = base64.b64encode(pickle.dumps(CALLS)).decode()
    code = HOST_FREE_RUN.format(not_loaded=NOT_LOADED, calls=calls)
    done = run_without_a_host(["-c", code], cwd=tmp_path_factory.mktemp("host_free"))
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def test_the_process_has_no_display_and_no_host_to_import(host_free):
    assert host_free["environment"] == {"DISPLAY": False, "Rondaro": False}


def test_importing_the_module_loads_no_host_module_no_display_library_and_not_varnel(host_free):
    assert host_free["loaded"] == []


def exact_functions():
    """The exact functions that Varnel binds and varnel_odds binds too, in Varnel's order."""
    return [name for name in vars(Varnel) if name in vars(varnel_odds._odds)
            and inspect.isbuiltin(getattr(Varnel, name))]


def test_the_namespace_holds_the_exact_functions_in_varnels_order_then_the_version(host_free):
    names = [name for name in host_free["namespace"] if not name.startswith("__")]
    assert names == [*exact_functions(), "SizeLimitError"]
    assert "Varnel_Best_Base_Unit" not in names  # it asks the host for the table
    assert host_free["namespace"][-1] == "__version__"
    assert host_free["package"] == names


@pytest.mark.parametrize("case", CALLS)
def test_the_answer_is_varnels_bit_for_bit(case, host_free):
    name, args, kwargs = CALLS[case]
    # Each module raises its own SizeLimitError, of the same name.
    expected = repr(outcome(getattr(Varnel, name), *args, **kwargs))
    assert host_free["answers"][case] == expected.replace("Varnel.SizeLimitError",
                                                          "varnel_odds.SizeLimitError")


def test_a_night_reports_its_progress_up_to_the_end(host_free):
    reports = host_free["reports"]
    assert reports and reports[-1] == 1.0
    assert reports == sorted(reports) and 0 <= reports[0]


@pytest.mark.parametrize("name", exact_functions())
def test_the_function_has_varnels_signature_and_docstring_as_its_own(name):
    function, own = getattr(Varnel, name), getattr(varnel_odds, name)
    assert own.__self__ is varnel_odds._odds and own is not function
    assert inspect.signature(own) == inspect.signature(function)
    assert own.__doc__ == function.__doc__


def test_neither_module_loads_the_other():
    status, out, err = run_python("""
        import sys
        import Varnel
        print("varnel_odds" in sys.modules)
        import varnel_odds
        print("Varnel" in dir(varnel_odds), varnel_odds.Varnel_Odds is not Varnel.Varnel_Odds)
    """)
    assert status == 0, err
    assert out.split() == ["False", "False", "True"]


# ---------------------------------------------------------------------------------
# The command line

# The command line's options, and the demo's options and table of the same values.
COMMANDS = {
    "the defaults: no table limit, ten sessions": (
        ["1", "100", "20", "60"], ["--base-unit", "1"], INF, False),
    "a La Partage table with a limit, a night of three sessions": (
        ["0.5", "100", "20", "60", "--max-color", "500", "--la-partage", "--sessions", "3"],
        ["--base-unit", "0.5", "--sessions", "3"], 500, True),
    "cents and a night of one session, in the singular": (
        ["2.5", "150.50", "30", "90.25", "--max-color", "200", "--sessions", "1"],
        ["--base-unit", "2.5", "--balance", "150.50", "--goal", "30", "--max-loss", "90.25",
         "--sessions", "1"], 200, False),
    "a table whose limit stops every session after its first stake": (
        ["1", "100", "20", "60", "--max-color", "4"], [], 4, False),
}


class Said:
    """A console that keeps the lines it is told."""

    def __init__(self):
        self.lines = []

    def say(self, text=""):
        self.lines.append(text)


def demo_cards(demo_options, max_color, la_partage):
    """The lines the demo prints of its odds card and its night card for these options at a
    table with this maximum colour bet and La Partage rule, a blank line between them."""
    demo = load_demo()
    args = demo.parse_arguments(demo_options)
    odds, night = Said(), Said()
    demo.show_odds_card(Varnel, args, max_color, la_partage, odds)
    demo.show_night_card(Varnel, args, max_color, la_partage, night)
    return [*odds.lines, "", *night.lines]


def command_line(*arguments, cwd):
    return run_without_a_host(["-m", "varnel_odds", *arguments], cwd=cwd)


@pytest.mark.parametrize("arguments, demo_options, max_color, la_partage", COMMANDS.values(),
                         ids=COMMANDS.keys())
def test_the_command_line_prints_the_cards_the_demo_prints(arguments, demo_options, max_color,
                                                           la_partage, tmp_path):
    done = command_line(*arguments, cwd=tmp_path)
    assert (done.returncode, done.stderr) == (0, "")
    assert done.stdout.splitlines() == demo_cards(demo_options, max_color, la_partage)


def test_a_table_limit_below_the_first_stake_is_told_as_the_demo_tells_it(tmp_path):
    done = command_line("1", "100", "20", "60", "--max-color", "3", cwd=tmp_path)
    assert (done.returncode, done.stderr) == (1, "")
    assert done.stdout.splitlines() == demo_cards([], 3, False)
    assert done.stdout.splitlines()[0] == (
        "not solved (Varnel_Odds: max_color must be at least the first stake (4 for base_unit 1), "
        "not 3)")


def test_the_cards_of_the_defaults_read_as_they_always_have(tmp_path):
    lines = command_line("1", "100", "20", "60", cwd=tmp_path).stdout.splitlines()
    assert lines[:2] == [
        "base unit 1.00 EUR, balance 100.00 EUR, goal +20.00 EUR, loss limit -60.00 EUR, "
        "no maximum colour bet, on a fair wheel:",
        "  Won:          44.18 %, ends +23.00 EUR on average"]
    assert lines[9:11] == ["10 sessions in a row, each as above, on a fair wheel:",
                           "  Ahead:        37.98 %"]


def imported_modules(stderr):
    """The top-level names of the modules an interpreter run with `-X importtime` imported."""
    return {line.split("|")[-1].strip().split(".")[0] for line in stderr.splitlines()
            if line.startswith("import time:") and not line.endswith("imported package")}


def test_the_command_line_loads_no_host_module_and_nothing_that_needs_a_display(tmp_path):
    done = run_without_a_host(["-X", "importtime", "-m", "varnel_odds", "1", "100", "20", "60"],
                              cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    imported = imported_modules(done.stderr)
    assert "varnel_odds" in imported
    assert imported & {*NOT_LOADED, "matplotlib"} == set()


def test_the_picture_of_both_distributions_is_drawn_into_the_file_given(tmp_path):
    from PIL import Image

    path = tmp_path / "pictures" / "night.png"
    done = command_line("1", "100", "20", "60", "--max-color", "500", "--picture", path,
                        cwd=tmp_path)
    assert (done.returncode, done.stderr) == (0, "")
    assert done.stdout.splitlines()[-1] == f"picture of both distributions: {path}"
    with Image.open(path) as picture:
        assert picture.format == "PNG" and picture.size == (1100, 420)
        colours = picture.convert("RGB").getcolors(maxcolors=1 << 16)
    # Not blank: the bars' blue covers much of it.
    bars = sum(count for count, (r, g, b) in colours or [] if b > 150 and r < 60 and g < 150)
    assert colours is None or bars > 0.02 * 1100 * 420


def test_money_values_too_large_to_solve_are_named_as_the_demo_names_them(tmp_path):
    done = command_line("0.1", "50000", "10", "40000", cwd=tmp_path)
    assert done.returncode == 1
    lines = done.stdout.splitlines()
    assert lines == demo_cards(["--base-unit", "0.1", "--balance", "50000", "--goal", "10",
                                "--max-loss", "40000"], INF, False)
    assert re.fullmatch(r"not solved \(Varnel_Odds: these money values make about [\d,]+ states .*",
                        lines[0])


BLOCKED_MATPLOTLIB = """
import importlib.abc, runpy, sys

class Block(importlib.abc.MetaPathFinder):
    def find_spec(self, name, path=None, target=None):
        if name.split(".")[0] == "matplotlib":
            raise ModuleNotFoundError(f"No module named {name!r}", name=name)

sys.meta_path.insert(0, Block())
sys.argv = ["varnel_odds", "1", "100", "20", "60", "--picture", "odds.png"]
runpy.run_module("varnel_odds", run_name="__main__", alter_sys=True)
"""


def test_a_picture_without_matplotlib_is_refused_before_anything_is_solved(tmp_path):
    done = run_without_a_host(["-c", BLOCKED_MATPLOTLIB], cwd=tmp_path)
    assert (done.returncode, done.stdout) == (2, "")
    assert done.stderr == (
        "python -m varnel_odds: error: argument --picture: the picture needs matplotlib (No "
        "module named 'matplotlib'); install it with pip install 'varnel[picture]'\n")
    assert list(tmp_path.iterdir()) == []


# A command line's arguments and the line it is refused with.
REFUSALS = [
    (["-1", "100", "20", "60"], "argument BASE_UNIT: must be positive: '-1'", "a negative base unit"),
    (["1", "abc", "20", "60"], "argument BALANCE: not a number: 'abc'", "a balance that is no number"),
    (["1", "100", "1.005", "60"], "argument GOAL: must have at most two decimals: '1.005'",
     "a goal with a third decimal"),
    (["1", "100", "20", "nan"], "argument MAX_LOSS: must be a number, not NaN: 'nan'",
     "a loss limit that is NaN"),
    (["1", "100", "20", "60", "--max-color", "0"], "argument --max-color: must be greater than 0: '0'",
     "a table limit of zero"),
    (["1", "100", "20", "60", "--sessions", "1001"],
     "argument --sessions: must be from 1 to 1000: '1001'", "a night of too many sessions"),
    (["1", "100", "20"], "the following arguments are required: MAX_LOSS", "a missing loss limit"),
]


@pytest.mark.parametrize("arguments, message", [case[:2] for case in REFUSALS],
                         ids=[case[2] for case in REFUSALS])
def test_a_refused_value_is_told_in_one_plain_line(arguments, message, capsys):
    from varnel_odds.__main__ import main

    with pytest.raises(SystemExit) as exited:
        main(arguments)
    assert exited.value.code == 2
    assert capsys.readouterr() == ("", f"python -m varnel_odds: error: {message}\n")


def test_a_refusal_ends_the_command_with_status_2_and_nothing_printed(tmp_path):
    done = command_line("1", "100", "20", "-60", cwd=tmp_path)
    assert (done.returncode, done.stdout) == (2, "")
    assert done.stderr == "python -m varnel_odds: error: argument MAX_LOSS: must be positive: '-60'\n"


def test_the_size_limits_error_is_the_modules_own_value_error():
    with pytest.raises(varnel_odds.SizeLimitError) as refused:
        varnel_odds.Varnel_Exact_Percentage(0.01, 10000, 1000, 5000)
    assert issubclass(varnel_odds.SizeLimitError, ValueError)
    assert varnel_odds.SizeLimitError is not Varnel.SizeLimitError
    assert varnel_odds.SizeLimitError.__module__ == "varnel_odds"
    assert refused.value.limits == {"states": 400e6, "positions": 4e6}
