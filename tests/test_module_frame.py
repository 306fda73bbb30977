"""The Varnel module as the host sees it: one entry point, the load-time imports in
their order, failed imports passed through and retried, names found at call time."""

import inspect
import json
import os
import pathlib
import shutil
import subprocess
import sys
import textwrap

import pytest

import Varnel

IMPORTED_NAMES = [
    "Rondaro", "time", "datetime", "os", "Oddsmere", "Image", "ImageTk", "iio", "json",
    "random", "math", "pyautogui", "Vistrel", "threading",
]
FUNCTIONS = [
    "read_data_from_file", "process_glory_four", "Varnel_Strategy", "Varnel_Simulator",
    "Varnel_Percentage", "Varnel_Optimal_Base_Unit",
]
# Bound after the host's six, so that their order stays as it is.
EXACT_ODDS_FUNCTIONS = ["Varnel_Exact_Percentage", "Varnel_Odds", "Varnel_Best_Base_Unit"]


def run_python(code, path_dirs, tmp_path):
    """Runs code in a fresh interpreter whose module path holds path_dirs first."""
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(str(d) for d in path_dirs)
    script = tmp_path / "probe.py"
    script.write_text(textwrap.dedent(code))
    done = subprocess.run([sys.executable, str(script)], env=env, capture_output=True,
                          text=True, timeout=120)
    assert done.returncode == 0, done.stdout + done.stderr
    return done.stdout


@pytest.fixture
def counting_host(tmp_path):
    """A copy of the stand-in host whose modules count how often their top level runs."""
    from conftest import HOST

    host = tmp_path / "host"
    shutil.copytree(HOST, host, ignore=shutil.ignore_patterns("__pycache__"))
    for name in ("Rondaro", "Oddsmere", "Vistrel"):
        source = host / f"{name}.py"
        source.write_text(
            "import builtins\n"
            f"builtins.__dict__.setdefault('loads', []).append({name!r})\n"
            + source.read_text())
    return host


def test_only_the_entry_point_is_exported():
    nm = shutil.which("nm")
    if sys.platform != "linux" or nm is None:
        pytest.skip("reads an ELF dynamic symbol table")
    listing = subprocess.run([nm, "-D", "--defined-only", Varnel.__file__],
                             capture_output=True, text=True, check=True).stdout
    exported = [line.split()[-1] for line in listing.splitlines() if line.strip()]
    assert exported == ["PyInit_Varnel"]


def test_namespace_holds_imports_then_functions_in_order(tmp_path):
    # A fresh interpreter: other tests rebind names, which moves them in the dict.
    from conftest import HOST

    out = run_python("""
        import Varnel
        print(' '.join(n for n in vars(Varnel) if not n.startswith('__')))
    """, [HOST], tmp_path)
    assert out.split() == IMPORTED_NAMES + FUNCTIONS + EXACT_ODDS_FUNCTIONS


def test_bound_names_are_the_modules_and_classes_imported():
    import datetime
    import imageio.v3
    import PIL.Image
    import PIL.ImageTk

    assert Varnel.datetime is datetime.datetime
    assert Varnel.iio is imageio.v3
    assert Varnel.Image is PIL.Image and Varnel.ImageTk is PIL.ImageTk
    assert Varnel.Rondaro is sys.modules["Rondaro"]
    assert Varnel.Vistrel is sys.modules["Vistrel"]
    assert Varnel.json is json and Varnel.os is os


def test_second_import_returns_the_same_module_and_host_code_runs_once(counting_host, tmp_path):
    out = run_python("""
        import builtins, importlib, sys
        import Varnel
        first = Varnel
        del sys.modules['Varnel'].__dict__['threading']  # a later import must not re-run exec
        import Varnel
        again = importlib.import_module('Varnel')
        print(first is Varnel is again, hasattr(Varnel, 'threading'), builtins.loads)
    """, [counting_host], tmp_path)
    assert out.split(" ", 2) == ["True", "False", "['Rondaro', 'Oddsmere', 'Vistrel']\n"]


BLOCKED_IMPORTS = [
    ("Oddsmere", ["Rondaro", "time", "datetime", "os"], "ModuleNotFoundError"),
    ("PIL", ["Rondaro", "Oddsmere"], "ModuleNotFoundError"),
    ("imageio", ["Rondaro", "Oddsmere", "PIL.ImageTk"], "ModuleNotFoundError"),
    ("pyautogui", ["Rondaro", "Oddsmere", "imageio.v3", "json", "random", "math"],
     "ModuleNotFoundError"),
    ("Vistrel", ["Rondaro", "Oddsmere", "pyautogui"], "ModuleNotFoundError"),
]


@pytest.mark.parametrize("blocked, imported_before, error", BLOCKED_IMPORTS,
                         ids=[f"missing {b} fails after its predecessors" for b, _, _ in BLOCKED_IMPORTS])
def test_a_missing_module_fails_the_import_unchanged_and_a_retry_runs_again(
        blocked, imported_before, error, tmp_path):
    from conftest import HOST

    out = run_python(f"""
        import importlib.abc, json, sys

        class Block(importlib.abc.MetaPathFinder):
            def find_spec(self, name, path=None, target=None):
                if name == {blocked!r} or name.startswith({blocked!r} + '.'):
                    raise ModuleNotFoundError(f"No module named {{name!r}}", name=name)
                return None

        blocker = Block()
        sys.meta_path.insert(0, blocker)
        try:
            import Varnel
        except BaseException as e:
            failure = [type(e).__name__, e.name, str(e)]
        before = [m in sys.modules for m in {imported_before!r}]
        sys.meta_path.remove(blocker)
        import Varnel
        print(json.dumps([failure, before, 'Varnel_Simulator' in vars(Varnel)]))
    """, [HOST], tmp_path)
    failure, before, retried = json.loads(out)
    assert failure[:2] == [error, blocked]
    assert all(before)
    assert retried


def test_an_error_raised_by_host_code_reaches_the_importer_as_it_is(tmp_path):
    from conftest import HOST

    host = tmp_path / "host"
    shutil.copytree(HOST, host, ignore=shutil.ignore_patterns("__pycache__"))
    (host / "Vistrel.py").write_text("raise RuntimeError('the window system is gone')\n")
    out = run_python("""
        import sys
        try:
            import Varnel
        except RuntimeError as e:
            print(repr(e), 'Varnel' in sys.modules, 'threading' in sys.modules)
    """, [host], tmp_path)
    assert out.startswith("RuntimeError('the window system is gone') False")


SIGNATURES = {
    "read_data_from_file": "(file_path, /)",
    "process_glory_four": "(data, /)",
    "Varnel_Strategy": "(casino, table, currency, base_unit, initial_balance, goal, max_loss, "
                       "number, to_addr, version, liveStats)",
    "Varnel_Simulator": "(base_unit, initial_balance, goal, max_loss)",
    "Varnel_Percentage": "(base_unit, initial_balance, goal, max_loss, quiet)",
    "Varnel_Optimal_Base_Unit": "(casino, table, currency, initial_balance, goal, max_loss)",
}


@pytest.mark.parametrize("name", FUNCTIONS)
def test_signature_shows_the_parameter_names(name):
    assert str(inspect.signature(getattr(Varnel, name))) == SIGNATURES[name]


BAD_CALLS = [
    ("read_data_from_file", (), {"file_path": "form_data.txt"}),
    ("read_data_from_file", ("a", "b"), {}),
    ("process_glory_four", (), {}),
    ("Varnel_Simulator", (1, 100, 20), {}),
    ("Varnel_Simulator", (1, 100, 20, 50, 5), {}),
    ("Varnel_Simulator", (1, 100, 20), {"max_los": 50}),
    ("Varnel_Simulator", (1, 100, 20, 50), {"goal": 20}),
    ("Varnel_Percentage", (1, 100, 20, 50), {}),
    ("Varnel_Optimal_Base_Unit", ("casino", "table", "EUR", 100, 20), {"maxloss": 5}),
    ("Varnel_Strategy", tuple(range(10)), {}),
]


@pytest.mark.parametrize("name, args, kwargs", BAD_CALLS,
                         ids=[f"{n} {a!r} {k!r}" for n, a, k in BAD_CALLS])
def test_missing_extra_or_unknown_arguments_raise_type_error(name, args, kwargs):
    with pytest.raises(TypeError, match=name):
        getattr(Varnel, name)(*args, **kwargs)


def test_keywords_are_accepted_in_any_order(monkeypatch):
    class Wheel:
        @staticmethod
        def spin_wheel():
            return 2

    monkeypatch.setattr(Varnel, "Oddsmere", Wheel)
    assert Varnel.Varnel_Simulator(max_loss=50, goal=20, initial_balance=100, base_unit=1) == "yes"


def test_a_rebound_name_takes_effect_on_the_next_call(monkeypatch):
    calls = []

    def fake_simulator(*args):
        calls.append(args)
        return "yes"

    monkeypatch.setattr(Varnel, "Varnel_Simulator", fake_simulator)
    assert Varnel.Varnel_Percentage(1, 100, 20, 50, True) == 100.0
    assert len(calls) == 10000 and set(calls) == {(1, 100, 20, 50)}


def test_a_name_missing_from_the_namespace_is_looked_up_among_the_builtins(monkeypatch, tmp_path):
    form = tmp_path / "form_data.txt"
    form.write_text('{"option_menu_varnel": "V1"}')
    opened = []

    def recording_open(*args, **kwargs):
        opened.append(args)
        return open(*args, **kwargs)

    monkeypatch.setattr(Varnel, "open", recording_open, raising=False)
    assert Varnel.read_data_from_file(str(form)) == {"option_menu_varnel": "V1"}
    assert opened == [(str(form), "r")]
    monkeypatch.delattr(Varnel, "open")
    assert Varnel.read_data_from_file(str(form)) == {"option_menu_varnel": "V1"}
    monkeypatch.delattr(Varnel, "json")
    with pytest.raises(NameError, match="'json' is not defined"):
        Varnel.read_data_from_file(str(form))
