"""Both modules as the host sees them: one entry point, the load-time imports in their
order, failed imports passed through and retried, names found at call time; and every
function's signature and argument binding, as a Python function with the same
parameters binds its arguments."""

import ast
import builtins
import collections
import importlib
import json
import os
import shutil
import subprocess
import sys

import pytest
from hypothesis import given, strategies as st

import Varnel
from support import ROOT, STANDIN, HOSTILE, TESTS, run_python

IMPORTED_NAMES = [
    "Rondaro", "time", "datetime", "os", "Oddsmere", "Image", "ImageTk", "iio", "json",
    "random", "math", "pyautogui", "Vistrel", "threading",
]

Function = collections.namedtuple("Function", "module name parameters positional_only keyword_only",
                                  defaults=[()])



def stub_path(module):
    """The stubs of one of the project's modules."""
    return ROOT / "stubs" / f"{module}-stubs" / "__init__.pyi"


def stub_functions(module, declared_in=None):
    """Every function of a module as its stubs declare it, in their order, which is the
    order the module binds them: its parameters, whether they are positional-only, and
    its keyword-only parameters (None unless given). A function the stubs take from
    another module's stubs (`from varnel_odds import Varnel_Odds as Varnel_Odds`) is
    declared there."""
    tree = ast.parse(stub_path(declared_in or module).read_text())
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            arguments = node.args
            yield Function(module, node.name,
                           [parameter.arg for parameter in arguments.posonlyargs + arguments.args],
                           bool(arguments.posonlyargs) and not arguments.args,
                           tuple(parameter.arg for parameter in arguments.kwonlyargs))
        elif isinstance(node, ast.ImportFrom) and stub_path(node.module).is_file():
            taken = {alias.name for alias in node.names}
            yield from (function for function in stub_functions(module, node.module)
                        if function.name in taken)


# The host's six, the exact odds bound after them, then the installer's routines.
FUNCTIONS = [*stub_functions("Varnel"), *stub_functions("Add_strategy_Varnel")]
BY_NAME = {function.name: function for function in FUNCTIONS}
KEYWORD_FUNCTIONS = [function.name for function in FUNCTIONS if not function.positional_only]
VARNEL_FUNCTIONS = [function.name for function in FUNCTIONS if function.module == "Varnel"]


def copy_host(tmp_path):
    host = tmp_path / "host"
    shutil.copytree(STANDIN, host, ignore=shutil.ignore_patterns("__pycache__"))
    return host


@pytest.fixture
def counting_host(tmp_path):
    """A copy of the stand-in host whose modules count how often their top level runs."""
    host = copy_host(tmp_path)
    for name in ("Rondaro", "Oddsmere", "Vistrel"):
        source = host / f"{name}.py"
        source.write_text(
            "import builtins\n"
            f"builtins.__dict__.setdefault('loads', []).append({name!r})\n"
            + source.read_text())
    return host


def python_output(code, path=(STANDIN,)):
    """The output of code run in a fresh interpreter, which must succeed."""
    status, out, err = run_python(code, path=path)
    assert status == 0, out + err
    return out


# ---------------------------------------------------------------------------------
# Loading

@pytest.mark.parametrize("module, entry_point", [("Varnel", "PyInit_Varnel"),
                                                 ("varnel_odds._odds", "PyInit__odds")])
def test_only_the_entry_point_is_exported(module, entry_point):
    nm = shutil.which("nm")
    if sys.platform != "linux" or nm is None:
        pytest.skip("reads an ELF dynamic symbol table")
    listing = subprocess.run([nm, "-D", "--defined-only", importlib.import_module(module).__file__],
                             capture_output=True, text=True, check=True).stdout
    exported = [line.split()[-1] for line in listing.splitlines() if line.strip()]
    assert exported == [entry_point]


def test_namespace_holds_imports_then_functions_in_order_then_the_error_then_the_version():
    # A fresh interpreter: other tests rebind names, which moves them in the dict.
    out = python_output("""
        import Varnel
        print(' '.join(vars(Varnel)))
    """)
    names = out.split()
    assert [name for name in names if not name.startswith("__")] == (
        IMPORTED_NAMES + VARNEL_FUNCTIONS + ["SizeLimitError"])
    assert names[-1] == "__version__"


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


def test_second_import_returns_the_same_module_and_host_code_runs_once(counting_host):
    out = python_output("""
        import builtins, importlib, sys
        import Varnel
        first = Varnel
        del sys.modules['Varnel'].__dict__['threading']  # a later import must not re-run exec
        import Varnel
        again = importlib.import_module('Varnel')
        print(first is Varnel is again, hasattr(Varnel, 'threading'), builtins.loads)
    """, path=[counting_host])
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
        blocked, imported_before, error):
    out = python_output(f"""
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
    """)
    failure, before, retried = json.loads(out)
    assert failure[:2] == [error, blocked]
    assert all(before)
    assert retried


def test_an_error_raised_by_host_code_reaches_the_importer_as_it_is(tmp_path):
    host = copy_host(tmp_path)
    (host / "Vistrel.py").write_text("raise RuntimeError('the window system is gone')\n")
    out = python_output("""
        import sys
        try:
            import Varnel
        except RuntimeError as e:
            print(repr(e), 'Varnel' in sys.modules, 'threading' in sys.modules)
    """, path=[host])
    assert out.startswith("RuntimeError('the window system is gone') False")


# What a subinterpreter sees when it imports a module: one line, written to a pipe.
IMPORT_IN_SUBINTERPRETER = """
import os, sys
sys.path[:0] = {path!r}
sys._MEIPASS = {form!r}
try:
    import {module}
    seen = "imported"
except ImportError as error:
    seen = "ImportError: " + str(error)
os.write({pipe}, (seen + "\\n").encode())
"""


@pytest.mark.parametrize("module", ["Varnel", "Add_strategy_Varnel", "varnel_odds"])
def test_a_subinterpreter_is_refused_and_the_main_interpreter_keeps_working(module, tmp_path):
    # A legacy subinterpreter shares the main interpreter's lock and loads modules the
    # slot would refuse; an isolated one refuses by the slot. Both raise ImportError.
    out = python_output(f"""
        import json, os, sys, _testcapi, _xxsubinterpreters
        sys._MEIPASS = {str(tmp_path)!r}
        import {module}
        read, write = os.pipe()
        code = {IMPORT_IN_SUBINTERPRETER!r}.format(
            path=sys.path, form={str(tmp_path)!r}, module={module!r}, pipe=write)
        _testcapi.run_in_subinterp(code)
        legacy = os.read(read, 1000).decode().strip()
        try:
            _xxsubinterpreters.run_string(_xxsubinterpreters.create(), code)
        except Exception:
            pass
        isolated = os.read(read, 1000).decode().strip()
        functions = [name for name, value in vars({module}).items() if callable(value)]
        print(json.dumps([legacy, isolated, functions]))
    """)
    legacy, isolated, functions = json.loads(out.splitlines()[-1])
    assert legacy == (f"ImportError: {module} can be imported only in the main interpreter, "
                      "not in a subinterpreter")
    assert isolated.startswith("ImportError: ")
    assert set(functions) >= {function.name for function in stub_functions(module)}


# Each allocation, made to fail in turn, in one short simulation (native and generic
# money) and one short live session: every failure the module raises is the
# interpreter's MemoryError. (A failure inside the host's own Python code is the
# interpreter's to report, whatever it makes of it; only errors raised by the module's
# own code, whose innermost frame is the one that called it, are counted.)
ALLOCATION_FAILURES = """
    import collections, itertools, json, sys, types, _testcapi
    from decimal import Decimal
    import pytest
    import Varnel
    from scripted_host import endless_host

    def simulation(*money):
        Varnel.Oddsmere = types.SimpleNamespace(spin_wheel=itertools.cycle([31, 2, 4, 0, 20]).__next__)
        return lambda: Varnel.Varnel_Simulator(*money)

    def session():
        host = endless_host(results=[20, 31, 4, 0, 2])
        patch = pytest.MonkeyPatch()
        host.install(patch)
        return lambda: host.play(liveStats=True)

    runs = {"native simulation": simulation(0.5, 50.0, 5.0, 30.0),
            "generic simulation": simulation(Decimal("0.5"), Decimal(50), Decimal(5), Decimal(30)),
            "live session": session()}
    callers = {runs["native simulation"].__code__, type(endless_host()).play.__code__}

    def raised_by_the_module(error):
        trace = error.__traceback__
        while trace.tb_next is not None:
            trace = trace.tb_next
        return trace.tb_frame.f_code in callers

    seen = collections.defaultdict(set)
    for name, run in runs.items():
        failing, clean = 1, 0
        while clean < 200:  # until the run makes no more allocations to fail
            _testcapi.set_nomemory(failing, failing + 1)
            try:
                run()
                outcome = None
            except BaseException as error:
                outcome = error
            finally:
                _testcapi.remove_mem_hooks()
            clean = clean + 1 if outcome is None else 0
            if outcome is not None and raised_by_the_module(outcome):
                seen[name].add(type(outcome).__name__)
            failing += 1
    print(json.dumps({name: sorted(kinds) for name, kinds in seen.items()}))
"""


def test_a_failed_allocation_anywhere_is_memory_error():
    failures = json.loads(python_output(ALLOCATION_FAILURES, path=(STANDIN, TESTS)).splitlines()[-1])
    assert failures == {name: ["MemoryError"] for name in
                        ("native simulation", "generic simulation", "live session")}


def test_names_that_cannot_be_made_fail_the_import_cleanly_and_a_retry_succeeds():
    # The module's start, run on a fresh module object each time, with the first
    # allocations it makes (its names come first) failing: MemoryError, and no function
    # bound; then a start with memory enough gives a working module.
    out = python_output("""
        import _imp, importlib.util, json, _testcapi
        import Rondaro, Oddsmere, Vistrel, PIL.Image, PIL.ImageTk, imageio.v3, pyautogui
        spec = importlib.util.find_spec("Varnel")
        outcomes = []
        for failing in range(1, 6):
            module = importlib.util.module_from_spec(spec)
            _testcapi.set_nomemory(failing, failing + 1)
            try:
                _imp.exec_dynamic(module)
                outcomes.append("started")
            except BaseException as error:
                outcomes.append([type(error).__name__, "Varnel_Simulator" in vars(module)])
            finally:
                _testcapi.remove_mem_hooks()
        module = importlib.util.module_from_spec(spec)
        _imp.exec_dynamic(module)
        print(json.dumps([outcomes, module.Varnel_Exact_Percentage(1, 100, 20, 60)]))
    """)
    outcomes, chance = json.loads(out.splitlines()[-1])
    assert outcomes == [["MemoryError", False]] * 5
    assert chance == pytest.approx(44.175565, abs=1e-6)


# ---------------------------------------------------------------------------------
# Signatures and argument binding

@pytest.fixture
def modules(installer):
    return {"Varnel": Varnel, "Add_strategy_Varnel": installer}


@pytest.fixture
def function_of(modules):
    def find(name):
        return getattr(modules[BY_NAME[name].module], name)
    return find


def parameter_list(function):
    """The parameters as a Python function with the same signature declares them."""
    keyword_only = "".join(f", {name}=None" for name in function.keyword_only)
    return (f"{', '.join(function.parameters)}{', /' if function.positional_only else ''}"
            f"{', *' if keyword_only else ''}{keyword_only}")


def signature_text(function):
    """The text signature a Python function with these parameters shows."""
    return f"({parameter_list(function)})"


@pytest.mark.parametrize("name", BY_NAME)
def test_signature_shows_the_parameter_names(function_of, name):
    import inspect

    assert str(inspect.signature(function_of(name))) == signature_text(BY_NAME[name])


class Reached(BaseException):
    """Raised by the first use of an argument once the arguments are bound, naming what
    was used and how. (Not an Exception: the installer reports those and goes on.)"""


class Probe:
    """An argument, or a host's answer, that stops the call at its first use."""

    def __init__(self, name):
        self.name = name

    def __getattr__(self, attribute):
        raise Reached(self.name, attribute)

    __hash__ = object.__hash__

    def __repr__(self):
        return f"Probe({self.name!r})"


def _stops(use):
    def stop(self, *args):
        raise Reached(self.name, use)
    return stop


for _use in ("add", "radd", "sub", "rsub", "mul", "rmul", "truediv", "rtruediv", "eq", "ne",
             "lt", "le", "gt", "ge", "bool", "fspath", "index", "int", "float", "round", "iter",
             "len", "str", "contains", "getitem"):
    setattr(Probe, f"__{_use}__", _stops(_use))


class HostStandIn:
    """A module of the namespace: a call given an argument probe stops the function,
    naming the call and its arguments; any other call answers with a fresh probe."""

    def __init__(self, name):
        self._name = name

    def __getattr__(self, attribute):
        return HostStandIn(f"{self._name}.{attribute}")

    def __call__(self, *args, **kwargs):
        given = [*args, *kwargs.values()]
        if any(isinstance(value, Probe) and value.name in ARGUMENT_NAMES for value in given):
            raise Reached(self._name, [getattr(value, "name", value) for value in args],
                          {key: getattr(value, "name", value) for key, value in kwargs.items()})
        return Probe(f"{self._name}()")


ARGUMENT_NAMES = {parameter for function in FUNCTIONS for parameter in function.parameters}
NAMESPACE_NAMES = {"Varnel": IMPORTED_NAMES + ["open", "print"],
                   "Add_strategy_Varnel": ["os", "sys", "open", "print"]}


@pytest.fixture
def stand_ins(monkeypatch, modules):
    """Every name the functions find in their namespace bound to a stand-in."""
    for module_name, names in NAMESPACE_NAMES.items():
        for name in names:
            monkeypatch.setattr(modules[module_name], name, HostStandIn(name), raising=False)


def first_use(function, args=(), kwargs=None):
    """What `function(*args, **kwargs)` used first, as Reached names it. (The arguments
    come as a tuple and a dict: a Python function's own parameters would compare the
    keyword names.)"""
    try:
        function(*args, **(kwargs or {}))
    except Reached as reached:
        return reached.args
    raise AssertionError("the call went through without using its arguments")


def probes(names):
    return [Probe(name) for name in names]


def keyword_probes(names, key=str):
    return {key(name): Probe(name) for name in names}


@pytest.mark.parametrize("name", BY_NAME)
def test_a_call_by_keywords_in_any_order_binds_as_by_position(function_of, stand_ins, name):
    function = function_of(name)
    parameters = BY_NAME[name].parameters
    by_position = first_use(function, probes(parameters))
    if BY_NAME[name].positional_only:
        with pytest.raises(TypeError, match=name):
            function(**keyword_probes(parameters))
    else:
        assert first_use(function, kwargs=keyword_probes(reversed(parameters))) == by_position
        half = len(parameters) // 2
        assert first_use(function, probes(parameters[:half]),
                         keyword_probes(parameters[half:])) == by_position


@pytest.mark.parametrize("name", KEYWORD_FUNCTIONS)
def test_a_keyword_names_the_parameter_at_its_position(function_of, stand_ins, name):
    parameters = BY_NAME[name].parameters
    for position, parameter in enumerate(parameters):
        with pytest.raises(TypeError) as caught:
            function_of(name)(*probes(parameters[:position + 1]), **keyword_probes([parameter]))
        assert str(caught.value) == f"{name}() got multiple values for argument '{parameter}'"


BAD_CALLS = [
    ("read_data_from_file", (), {"file_path": "form_data.txt"}, ""),
    ("read_data_from_file", ("a", "b"), {}, ""),
    ("process_glory_four", (), {}, ""),
    ("Varnel_Strategy", tuple(range(10)), {},
     "missing 1 required positional argument: 'liveStats'"),
    ("Varnel_Strategy", tuple(range(11)), {"extra": 1}, "unexpected keyword argument 'extra'"),
    ("Varnel_Simulator", (1, 100, 10), {}, "missing 1 required positional argument: 'max_loss'"),
    ("Varnel_Simulator", (1, 100, 10, 50, 0), {}, "takes 4 positional arguments but 5 were given"),
    ("Varnel_Simulator", (1, 100, 10), {"loss": 50}, "unexpected keyword argument 'loss'"),
    ("Varnel_Simulator", (1, 100, 10, 50), {"goal": 10}, "multiple values for argument 'goal'"),
    ("Varnel_Simulator", (1,), {}, "missing 3 required positional arguments: 'initial_balance', "
     "'goal', and 'max_loss'"),
    ("Varnel_Percentage", (1, 100, 10, 50), {}, "missing 1 required positional argument: 'quiet'"),
    ("Varnel_Optimal_Base_Unit", ("casino", "table", "EUR", 100, 10, 50), {"base_unit": 1},
     "unexpected keyword argument 'base_unit'"),
    ("Varnel_Optimal_Base_Unit", ("casino", "table", "EUR", 100, 20), {"maxloss": 5},
     "unexpected keyword argument 'maxloss'"),
    ("add_code_after_line", ("form.txt", "\nS\n"), {},
     "missing 1 required positional argument: 'target_line'"),
    ("add_code_after_three_lines", ("form.txt", "\nS\n"), {"anchor": "key"},
     "unexpected keyword argument 'anchor'"),
]


@pytest.mark.parametrize("name, args, kwargs, message", BAD_CALLS,
                         ids=[f"{n} {a!r} {k!r}" for n, a, k, _ in BAD_CALLS])
def test_missing_extra_or_unknown_arguments_raise_type_error_before_anything_runs(
        function_of, monkeypatch, modules, name, args, kwargs, message):
    used = []

    class Recorder(HostStandIn):
        def __call__(self, *args, **kwargs):
            used.append(self._name)
            return super().__call__(*args, **kwargs)

    for module_name, names in NAMESPACE_NAMES.items():
        for stand_in in names:
            monkeypatch.setattr(modules[module_name], stand_in, Recorder(stand_in), raising=False)
    with pytest.raises(TypeError) as caught:
        function_of(name)(*args, **kwargs)
    assert f"{name}()" in str(caught.value) and message in str(caught.value)
    assert used == [], "no host call before the arguments are bound"


def python_twin(function):
    """A Python function with the same name and parameters that stops once bound."""
    namespace = {"Reached": Reached}
    exec(f"def {function.name}({parameter_list(function)}):\n"
         "    raise Reached\n", namespace)
    return namespace[function.name]


def binding(function, args, kwargs):
    try:
        function(*args, **kwargs)
    except Reached:
        return "bound"
    except TypeError as error:
        return str(error)
    raise AssertionError("neither bound nor refused")


@st.composite
def calls(draw):
    function = draw(st.sampled_from(FUNCTIONS))
    parameters = function.parameters
    positional = draw(st.integers(0, len(parameters) + 2))
    keywords = draw(st.lists(st.sampled_from(parameters + ["bogus", "max_los", "mise_\u00e9"]),
                             unique=True, max_size=len(parameters) + 1))
    return function, positional, keywords


@HOSTILE
@given(call=calls())
def test_arguments_are_bound_as_a_python_function_binds_them(function_of, stand_ins, call):
    function, positional, keywords = call
    args = probes((function.parameters * 2)[:positional])
    kwargs = keyword_probes(keywords)
    expected = binding(python_twin(function), args, kwargs)
    got = binding(function_of(function.name), args, kwargs)
    if function.positional_only and expected != "bound":
        # These two take their one argument the C way: a TypeError of their own words.
        assert got != "bound" and f"{function.name}()" in got
    else:
        assert got == expected


class Key(str):
    """A keyword name of a str subclass that must be matched by its text."""

    def __eq__(self, other):
        raise AssertionError("compared through __eq__")

    __hash__ = str.__hash__


@pytest.mark.parametrize("name", KEYWORD_FUNCTIONS)
def test_keyword_names_of_a_str_subclass_are_matched_by_their_text(function_of, stand_ins,
                                                                  name):
    parameters = BY_NAME[name].parameters
    by_position = first_use(function_of(name), probes(parameters))
    assert first_use(function_of(name), kwargs=keyword_probes(parameters, Key)) == by_position


# ---------------------------------------------------------------------------------
# Names found at call time

def test_a_rebound_name_takes_effect_on_the_next_call(monkeypatch):
    calls = []

    def fake_simulator(*args):
        calls.append(args)
        return "yes"

    monkeypatch.setattr(Varnel, "Varnel_Simulator", fake_simulator)
    assert Varnel.Varnel_Percentage(1, 100, 20, 50, True) == 100.0
    assert len(calls) == 10000 and set(calls) == {(1, 100, 20, 50)}


def test_a_name_missing_from_the_namespace_is_looked_up_among_the_builtins(monkeypatch, tmp_path,
                                                                          tracked_open):
    form = tmp_path / "form_data.txt"
    form.write_text('{"option_menu_varnel": "V1"}')
    assert Varnel.read_data_from_file(str(form)) == {"option_menu_varnel": "V1"}
    assert [(file.name, file.mode) for file in tracked_open] == [(str(form), "r")]
    monkeypatch.delattr(Varnel, "open")
    assert Varnel.read_data_from_file(str(form)) == {"option_menu_varnel": "V1"}
    assert len(tracked_open) == 1, "the built-in open, not the one deleted"
    monkeypatch.setattr(builtins, "json", json, raising=False)
    monkeypatch.delattr(Varnel, "json")
    assert Varnel.read_data_from_file(str(form)) == {"option_menu_varnel": "V1"}
    monkeypatch.delattr(builtins, "json")
    with pytest.raises(NameError, match="'json' is not defined"):
        Varnel.read_data_from_file(str(form))


def test_a_session_rebinding_its_own_name_plays_on(monkeypatch, host):
    # The session never looks itself up: the host may rebind its name while it plays.
    original = Varnel.Varnel_Strategy
    host.results = [2]
    host.max_color = 4
    host.answers["click_at"] = lambda x, y: setattr(Varnel, "Varnel_Strategy", None)
    assert original(**{**host.DEFAULTS, "goal": 1}) is None
    assert host.names()[-1] == "run"
