"""The stub-only packages installed beside the modules give a type checker their
functions, parameters and types: stubtest finds no difference between the stubs and the
modules, a typed host and a typed program without a host that together call every
function pass `mypy --strict` and run, and mypy finds a caller's mistakes before they
run."""

import ast
import pathlib
import shutil
import subprocess
import sys
import types

import pytest

import Varnel
import varnel_odds
from support import ROOT, TESTS, run_python, run_without_a_host

# The stubs that declare the types both modules' stubs give, as installed.
STUB = pathlib.Path(Varnel.__file__).parent / "varnel_odds-stubs" / "__init__.pyi"
ALLOWLIST = ROOT / "stubs" / "stubtest-allowlist.txt"
TYPED_HOST = TESTS / "typed_host.py"
TYPED_ODDS = TESTS / "typed_odds.py"


def run_as_main(module, *args, form, cwd):
    """Runs the module as `python -m module args` in a fresh interpreter whose installer
    edits the form in the folder `form` (importing it runs the installation)."""
    return run_python(f"""
        import runpy, sys
        sys._MEIPASS = {str(form)!r}
        sys.argv = {[module, *map(str, args)]!r}
        runpy.run_module({module!r}, run_name="__main__", alter_sys=True)
        """, cwd=cwd, timeout=600)


def mypy(*files, cache):
    """mypy --strict on the files, as a host runs it: its errors, one per line."""
    completed = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", f"--cache-dir={cache}", *map(str, files)],
        capture_output=True, text=True, timeout=600)
    assert completed.returncode in (0, 1), completed.stderr
    return [line for line in completed.stdout.splitlines() if ": error:" in line]


@pytest.fixture(scope="module")
def mypy_cache(tmp_path_factory):
    return tmp_path_factory.mktemp("mypy_cache")


def test_stubtest_finds_no_difference_between_the_stubs_and_the_modules(tmp_path):
    form = tmp_path / "no_form"
    form.mkdir()
    status, out, err = run_as_main(
        "mypy.stubtest", "Varnel", "Add_strategy_Varnel", "varnel_odds",
        f"--allowlist={ALLOWLIST}",
        form=form, cwd=tmp_path)
    assert status == 0, out + err


@pytest.mark.parametrize("module", [Varnel, varnel_odds], ids=["Varnel", "varnel_odds"])
def test_the_odds_type_names_each_key_of_the_odds_with_the_type_of_its_value(module):
    (odds_type,) = [node.value for node in ast.parse(STUB.read_text()).body
                    if isinstance(node, ast.Assign) and node.targets[0].id == "Odds"]
    fields = odds_type.args[1]
    declared = {key.value: value.id for key, value in zip(fields.keys, fields.values)}
    odds = module.Varnel_Odds(1, 100, 20, 60, 500, True)
    assert {key: type(value).__name__ for key, value in odds.items()} == declared
    assert "Table Limit" in declared


def test_the_typed_programs_call_every_function_of_the_three_modules(installer):
    calls = [node.func for program in (TYPED_HOST, TYPED_ODDS)
             for node in ast.walk(ast.parse(program.read_text()))
             if isinstance(node, ast.Call) and isinstance(node.func, ast.Attribute)]
    called = {(call.value.id, call.attr) for call in calls if isinstance(call.value, ast.Name)}
    functions = {(module.__name__, name) for module in (Varnel, installer, varnel_odds)
                 for name, value in vars(module).items()
                 if isinstance(value, types.BuiltinFunctionType)}
    assert functions - called == set()


@pytest.mark.parametrize("program", [TYPED_HOST, TYPED_ODDS], ids=["host", "program without a host"])
def test_the_typed_program_passes_strict_mypy(program, mypy_cache):
    assert mypy(program, cache=mypy_cache) == []


def test_the_typed_host_runs_on_the_standin_host(tmp_path, monkeypatch):
    form, scratch, appdata = (tmp_path / name for name in ("form", "scratch", "appdata"))
    for folder in (form, scratch, appdata):
        folder.mkdir()
    monkeypatch.setenv("APPDATA", str(appdata))
    status, out, err = run_as_main("typed_host", scratch, form=form, cwd=tmp_path)
    assert status == 0, err
    assert f"Varnel {Varnel.__version__}" in out.splitlines()
    assert f"form folder {form}; the page has 12 lines" in out
    assert out.count("Table Limit 0.00 %") == 5
    assert "the exact search reported 100% done" in out
    assert out.count("the night reported 100% done") == 2
    assert "the night stopped: Win Stop " in out
    assert "a night of 10 needs 210.0 for a 5 % risk (4.89 %); with 60.0 it goes bust " in out
    assert "refused: 2363001 net results against 1000000" in out
    assert "the solve was cancelled at 100%" in out
    assert out.splitlines()[-1] == f"played V2 in {appdata}"


def test_the_typed_program_without_a_host_runs_with_no_display_and_no_host(tmp_path):
    program = tmp_path / TYPED_ODDS.name
    shutil.copy(TYPED_ODDS, program)
    done = run_without_a_host([program], cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[0] == f"varnel_odds {varnel_odds.__version__}"
    assert "Won 44.65 %, Lost 55.35 %, Tied 0.00 %, Table Limit 0.00 %, 8.7 spins" in lines
    assert sum(line.endswith("the night reported 100% done") for line in lines) == 2
    assert lines[-1] == "host modules loaded: none"


# Mistakes of a caller that mypy reports from the stubs alone, and the error code it gives
# (or the codes, in order, where it reports more than one).
MISTAKES = {
    "a misspelled keyword": ("Varnel.Varnel_Odds(1, 100, 20, 60, 500, la_partge=False)",
                             "call-arg"),
    "money given as text": ('Varnel.Varnel_Exact_Percentage("1", 100, 20, 60)', "arg-type"),
    "an odds key that is not there": (
        'Varnel.Varnel_Odds(1, 100, 20, 60, 500, False)["Table_Limit"]', "typeddict-item"),
    "the odds of a search used without the check for None": (
        'Varnel.Varnel_Best_Base_Unit("c", "t", "EUR", 100, 20, 60)[1]["Won"]', "index"),
    "a live session without its liveStats": (
        'Varnel.Varnel_Strategy("c", "t", "EUR", 1, 100, 20, 60, "V1", "a@b.org", 2)',
        "call-arg"),
    "the form data file named by keyword": (
        'Varnel.read_data_from_file(file_path="form_data.txt")', "call-arg"),
    "the simulator's answer taken for a truth value": (
        "Varnel.Varnel_Simulator(1, 100, 20, 60) == True", "comparison-overlap"),
    "the simulator's answer in capitals": (
        'Varnel.Varnel_Simulator(1, 100, 20, 60) == "Yes"', "comparison-overlap"),
    "an insertion without its anchor": (
        'Add_strategy_Varnel.add_code_after_line("index.html", "<p>")', "call-arg"),
    "progress given by position": (
        "Varnel.Varnel_Exact_Percentage(1, 100, 20, 60, print)", "call-arg"),
    "a progress that takes no fraction": (
        "def tick() -> None: ...\n\n\nVarnel.Varnel_Odds(1, 100, 20, 60, 500, False, progress=tick)",
        "arg-type"),
    "a fraction in place of the progress callable": (
        'Varnel.Varnel_Best_Base_Unit("c", "t", "EUR", 100, 20, 60, progress=0.5)', "arg-type"),
    "the version compared as a tuple of numbers": ("Varnel.__version__ >= (0, 1)", "operator"),
    # By position, print lands on stop_win, which is no callable either.
    "a night's progress given by position": (
        "Varnel.Varnel_Night(1, 100, 20, 60, 500, False, 10, print)", ("call-arg", "arg-type")),
    "a night's stop given by position": (
        "Varnel.Varnel_Night(1, 100, 20, 60, 500, False, 10, 50)", "call-arg"),
    "a risk given as text": ('Varnel.Varnel_Bankroll(1, 100, 20, 60, 500, False, 10, "1")', "arg-type"),
    "a bankroll's key that is not there": (
        'Varnel.Varnel_Bankroll(1, 100, 20, 60, 500, False, 10, 1)["risk"]', "typeddict-item"),
    "the size limit's counts read by position": (
        'Varnel.SizeLimitError("refused").sizes[0]', "index"),
    "the search of the host's table asked of the module without a host": (
        'varnel_odds.Varnel_Best_Base_Unit("c", "t", "EUR", 100, 20, 60)', "attr-defined"),
    "a night read for the odds of a session": (
        'varnel_odds.Varnel_Night(1, 100, 20, 60, 500, False, 10)["Won"]', "typeddict-item"),
    "an outcome's label taken for its chance": (
        "chance: float = varnel_odds.Varnel_Outcomes(1, 100, 20, 60, 500, False)[0][1]",
        "assignment"),
}


@pytest.fixture(scope="module")
def mistakes_checked(tmp_path_factory, mypy_cache):
    """Each mistake in a host file of its own, all checked by one mypy run: the errors
    of each file."""
    folder = tmp_path_factory.mktemp("mistakes")
    files = {}
    for number, (case, (line, _)) in enumerate(MISTAKES.items()):
        files[case] = folder / f"host_{number}.py"
        files[case].write_text(f"import Add_strategy_Varnel\nimport Varnel\nimport varnel_odds\n\n"
                               f"{line}\n")
    errors = mypy(*files.values(), cache=mypy_cache)
    return {case: [error for error in errors if error.startswith(f"{file}:")]
            for case, file in files.items()}


@pytest.mark.parametrize("case", MISTAKES)
def test_mypy_finds_the_mistake_of_a_host(case, mistakes_checked):
    _, codes = MISTAKES[case]
    codes = (codes,) if isinstance(codes, str) else codes
    errors = mistakes_checked[case]
    assert len(errors) == len(codes), errors
    for error, code in zip(errors, codes):
        assert error.endswith(f"[{code}]"), error
