"""What tests of several concerns share: the project's folders, a host whose calls fail at
a chosen call with an exception object the test keeps, proxies that route a module's
functions through it, values whose operations raise, number types and wheels of the
host's own, a fresh interpreter to run code in, with the host or without it, the demo's
script as a module, a time limit for calls that could hang, a chi-square test of counts
against chances, and the build of the native checkers."""

import contextlib
import ctypes
import importlib.util
import itertools
import math
import os
import pathlib
import random
import shutil
import signal
import subprocess
import sys
import textwrap
import threading
import types
from decimal import Decimal
from fractions import Fraction

from hypothesis import HealthCheck, settings
from hypothesis import strategies as st

ROOT = pathlib.Path(__file__).resolve().parent.parent
STANDIN = ROOT / "standin"
TESTS = ROOT / "tests"
REFERENCE = ROOT / "reference"
DEMO = ROOT / "demo" / "run_demo.py"

# Hypothesis settings of the tests that play against a failing or misbehaving host: few
# examples, no deadline (the sanitized build is slow), function-scoped fixtures reused
# across examples on purpose.
HOSTILE = settings(max_examples=80, deadline=None,
                   suppress_health_check=[HealthCheck.function_scoped_fixture,
                                          HealthCheck.too_slow])


class HostFailure(Exception):
    """The exception a failing host raises; each test checks it gets the very object."""


ERROR = HostFailure("the host's own error")


class FailingHost:
    """Counts calls and fails the one numbered `fail_at` by raising `error`."""

    def __init__(self, fail_at, error=None):
        self.fail_at = fail_at
        self.error = HostFailure(f"host call {fail_at} fails") if error is None else error
        self.count = 0

    @property
    def failed(self):
        return self.count >= self.fail_at

    def tick(self):
        self.count += 1
        if self.count == self.fail_at:
            raise self.error

    def wrap(self, function):
        def failing(*args, **kwargs):
            self.tick()
            return function(*args, **kwargs)
        failing.__name__ = getattr(function, "__name__", "failing")
        return failing


class FailingModule:
    """A module whose every callable attribute counts as a host call."""

    def __init__(self, host, module):
        self._host = host
        self._module = module

    def __getattr__(self, name):
        value = getattr(self._module, name)
        return self._host.wrap(value) if callable(value) else value


class FailingFile:
    """A file whose entry and every method call count as host calls."""

    def __init__(self, host, file):
        self._host = host
        self._file = file

    def __enter__(self):
        try:
            self._host.tick()
        except BaseException:
            # A with-statement does not exit a file whose entry failed: the fake closes
            # its own file, as a real file that cannot be entered holds nothing open.
            self._file.close()
            raise
        self._file.__enter__()
        return self

    def __exit__(self, *exc_info):
        return self._file.__exit__(*exc_info)

    def __getattr__(self, name):
        return self._host.wrap(getattr(self._file, name))


def failing_open(host, opened=None):
    """An open whose call, and the file it hands out, count as host calls; the real
    files are appended to `opened`."""
    def open_(*args, **kwargs):
        host.tick()
        file = open(*args, **kwargs)
        if opened is not None:
            opened.append(file)
        return FailingFile(host, file)
    return open_


class Raises:
    """A value whose comparisons, truth test and text raise the test's own exception."""

    def __init__(self, error=ERROR):
        self.error = error

    def __eq__(self, other):
        raise self.error

    __ne__ = __lt__ = __le__ = __gt__ = __ge__ = __eq__

    def __bool__(self):
        raise self.error

    def __str__(self):
        raise self.error

    __hash__ = object.__hash__

    def __repr__(self):
        return f"Raises({self.error!r})"


class ComparesToRaises:
    """A value whose comparison for equality answers with a Raises: the truth test of
    the answer raises."""

    def __init__(self, error=ERROR):
        self.error = error

    def __eq__(self, other):
        return Raises(self.error)

    __hash__ = object.__hash__

    def __repr__(self):
        return f"ComparesToRaises({self.error!r})"


def outcome(function, *args, **kwargs):
    """("value", result) or ("raised", type, text): what a call did, comparable across
    implementations."""
    try:
        return ("value", function(*args, **kwargs))
    except Exception as error:  # noqa: BLE001 - any error is an outcome here
        return ("raised", type(error), str(error))


def python_error(operation):
    """(type, text) of the error the interpreter raises for `operation`."""
    try:
        operation()
    except Exception as error:  # noqa: BLE001 - the interpreter's error is the point
        return type(error), str(error)
    raise AssertionError("the operation raised nothing")


class Table:
    """The host's side of a search of a table's base units (Rondaro's three calls): its
    calls, noted in order, and its answers."""

    def __init__(self, base_units, max_color=500, la_partage=("Table 7",), failing=None):
        self.base_units, self.max_color, self.la_partage = base_units, max_color, la_partage
        self.failing = failing
        self.calls = []

    def _call(self, name, *args):
        self.calls.append((name, args))
        if name == self.failing:
            raise HostFailure(name)

    def get_base_units(self, casino, table, currency):
        self._call("get_base_units", casino, table, currency)
        return self.base_units

    def max_bets(self, casino, table):
        self._call("max_bets", casino, table)
        return (0.1, 10, 20, 30, 40, 60, self.max_color, 100, 100)

    def la_partage_tables(self):
        self._call("la_partage_tables")
        return list(self.la_partage)


class Money:
    """A money value of the host's own number type: a float inside, every operation on
    it (arithmetic, round, comparison, truth test) a host call that may fail."""

    __slots__ = ("value", "host")

    def __init__(self, value, host):
        self.value = value
        self.host = host

    def _do(self, operation, other=None, *, wrap=True):
        self.host.tick()
        other = other.value if isinstance(other, Money) else other
        result = operation(self.value, other)
        return Money(result, self.host) if wrap else result

    def __add__(self, other): return self._do(lambda a, b: a + b, other)
    def __radd__(self, other): return self._do(lambda a, b: b + a, other)
    def __sub__(self, other): return self._do(lambda a, b: a - b, other)
    def __rsub__(self, other): return self._do(lambda a, b: b - a, other)
    def __mul__(self, other): return self._do(lambda a, b: a * b, other)
    def __rmul__(self, other): return self._do(lambda a, b: b * a, other)
    def __truediv__(self, other): return self._do(lambda a, b: a / b, other)
    def __rtruediv__(self, other): return self._do(lambda a, b: b / a, other)
    def __round__(self, digits=None): return self._do(lambda a, b: round(a, digits))
    def __lt__(self, other): return self._do(lambda a, b: a < b, other, wrap=False)
    def __le__(self, other): return self._do(lambda a, b: a <= b, other, wrap=False)
    def __gt__(self, other): return self._do(lambda a, b: a > b, other, wrap=False)
    def __ge__(self, other): return self._do(lambda a, b: a >= b, other, wrap=False)
    def __eq__(self, other): return self._do(lambda a, b: a == b, other, wrap=False)
    def __ne__(self, other): return self._do(lambda a, b: a != b, other, wrap=False)
    def __bool__(self): return self._do(lambda a, b: bool(a), wrap=False)
    def __hash__(self): return hash(self.value)
    def __int__(self): return self._do(lambda a, b: int(a), wrap=False)
    def __float__(self): return self._do(lambda a, b: float(a), wrap=False)

    def __repr__(self):
        return f"Money({self.value!r})"


def money_of(values, host):
    return tuple(Money(value, host) for value in values)


# Money values (base unit, balance, goal, loss limit) of the sessions played on money that
# fails: short sessions, some of which end before their first spin.
FAILING_MONEY = st.tuples(st.sampled_from([0.5, 1.0, 2.5]), st.sampled_from([40.0, 100.0]),
                          st.sampled_from([-1.0, 2.0, 10.0]), st.sampled_from([3.0, 20.0, 60.0]))


# Number types of the host's own, which take the module's generic path, and winning
# numbers of its own.

class DocumentedMoney:
    """A number type of its own with only what the documentation asks of money:
    arithmetic with itself and with int, comparisons, round(x, 2) and float(); an exact
    Fraction inside, no hash."""

    __slots__ = ("value",)

    def __init__(self, value):
        self.value = Fraction(value)

    @staticmethod
    def _of(other):
        if isinstance(other, DocumentedMoney):
            return other.value
        if type(other) is int:
            return other
        raise TypeError(f"no money arithmetic with {type(other).__name__}")

    def _made(self, value): return type(self)(value)
    def __add__(self, other): return self._made(self.value + self._of(other))
    def __radd__(self, other): return self._made(self._of(other) + self.value)
    def __sub__(self, other): return self._made(self.value - self._of(other))
    def __rsub__(self, other): return self._made(self._of(other) - self.value)
    def __mul__(self, other): return self._made(self.value * self._of(other))
    def __rmul__(self, other): return self._made(self._of(other) * self.value)
    def __truediv__(self, other): return self._made(self.value / self._of(other))
    def __rtruediv__(self, other): return self._made(self._of(other) / self.value)
    def __lt__(self, other): return self.value < self._of(other)
    def __le__(self, other): return self.value <= self._of(other)
    def __gt__(self, other): return self.value > self._of(other)
    def __ge__(self, other): return self.value >= self._of(other)
    def __eq__(self, other): return self.value == self._of(other)
    def __ne__(self, other): return self.value != self._of(other)
    __hash__ = None
    def __round__(self, digits): return self._made(round(self.value, digits))
    def __float__(self): return float(self.value)

    def __repr__(self):
        return f"{type(self).__name__}({self.value})"


class IntSub(int):
    """An int subclass: behaves as an int, but the module cannot assume so."""


class FloatSub(float):
    """A float subclass: behaves as a float, but the module cannot assume so."""


class Logged:
    """An exact number (a Fraction inside) that logs every operation made with it, with
    its operands, in order: two sessions that log the same did the same arithmetic."""

    def __init__(self, value, log):
        self.value = value if isinstance(value, Fraction) else Fraction(value)
        self.log = log

    def _wrap(self, value):
        return Logged(value, self.log) if isinstance(value, Fraction) else value

    def _operate(self, name, other, operation, reflected=False):
        other_value = other.value if isinstance(other, Logged) else other
        left, right = (other_value, self.value) if reflected else (self.value, other_value)
        self.log.append((name, left, right))
        return self._wrap(operation(left, right))

    def __add__(self, other): return self._operate("+", other, lambda a, b: a + b)
    def __radd__(self, other): return self._operate("+", other, lambda a, b: a + b, True)
    def __sub__(self, other): return self._operate("-", other, lambda a, b: a - b)
    def __rsub__(self, other): return self._operate("-", other, lambda a, b: a - b, True)
    def __mul__(self, other): return self._operate("*", other, lambda a, b: a * b)
    def __rmul__(self, other): return self._operate("*", other, lambda a, b: a * b, True)
    def __truediv__(self, other): return self._operate("/", other, lambda a, b: a / b)
    def __ge__(self, other): return self._operate(">=", other, lambda a, b: a >= b)
    def __gt__(self, other): return self._operate(">", other, lambda a, b: a > b)
    def __le__(self, other): return self._operate("<=", other, lambda a, b: a <= b)
    def __lt__(self, other): return self._operate("<", other, lambda a, b: a < b)

    def __round__(self, digits):
        self.log.append(("round", self.value, digits))
        return self._wrap(round(self.value, digits))

    def __repr__(self):
        return f"Logged({self.value})"


def logged(money):
    """The money values as Logged numbers that share one log: the numbers and the log."""
    log = []
    return [Logged(value, log) for value in money], log


class EqualsFour:
    """A winning number of the host's own type that equals 4 and logs its comparisons."""

    def __init__(self):
        self.compared = []

    def __eq__(self, other):
        self.compared.append(other)
        return other == 4

    __hash__ = None


# Wheels, and host modules of several kinds that hold them.

class SpinsRanOut(Exception):
    """The session asked for more spins than the test scripted."""


class Script:
    """A spin source that hands out scripted winning numbers and counts the calls; then
    it goes on with `then` (a number, or "uniform" for uniform draws of a fixed seed,
    so that sessions end), or fails with SpinsRanOut."""

    def __init__(self, numbers, then=None, fail_at=None, error=None):
        self.numbers = list(numbers)
        self.then = random.Random(len(self.numbers)) if then == "uniform" else then
        self.fail_at, self.error = fail_at, error
        self.calls = 0

    def __call__(self):
        self.calls += 1
        if self.calls == self.fail_at:
            raise self.error
        if self.calls <= len(self.numbers):
            return self.numbers[self.calls - 1]
        if self.then is None or self.calls > 100_000:
            self.calls -= 1
            raise SpinsRanOut(self.calls)
        return self.then.randrange(37) if isinstance(self.then, random.Random) else self.then


def as_host_module(spin_wheel, name="Oddsmere"):
    """A host module whose wheel is `spin_wheel`."""
    module = types.ModuleType(name)
    module.spin_wheel = spin_wheel
    return module


def module_with_getattr(spin):
    """A host module that holds no wheel: its module __getattr__ answers with `spin`."""
    module = types.ModuleType("Oddsmere")
    module.__getattr__ = lambda name: spin if name == "spin_wheel" else None
    return module


class HostModule(types.ModuleType):
    """A subclass of the module type, for host modules of a class of their own."""


def as_module_subclass(wheel):
    """A host module of the class HostModule whose wheel is `wheel`."""
    module = HostModule("Oddsmere")
    module.spin_wheel = wheel
    return module


class Constant:
    """The wheel a host switches to: always the same number; it counts its calls."""

    def __init__(self, number):
        self.number = number
        self.calls = 0

    def __call__(self):
        self.calls += 1
        return self.number


class ChangingWheel:
    """A wheel that loses every spin and makes its change to the names at a chosen spin."""

    def __init__(self, change, at, namespace):
        self.change, self.at, self.namespace = change, at, namespace
        self.oddsmere = self.later = None
        self.calls = 0

    def __call__(self):
        self.calls += 1
        if self.calls == self.at:
            self.later = self.change(self.namespace, self.oddsmere)
        return 31


class Hang(Exception):
    """Raised in the calling thread when a call takes longer than its limit."""


@contextlib.contextmanager
def time_limit(seconds):
    """Raises Hang in the main thread if the block runs longer than `seconds`; every call
    into Python code (a host call) gives the interpreter a chance to deliver it."""
    assert threading.current_thread() is threading.main_thread()

    def expired(signum, frame):
        raise Hang(f"still running after {seconds} s")

    previous = signal.signal(signal.SIGALRM, expired)
    signal.setitimer(signal.ITIMER_REAL, seconds)
    try:
        yield
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)


@contextlib.contextmanager
def namespace_kept(module):
    """Puts the module's namespace back as it was, in its order, however the block
    rebound or deleted its names (a deleted name put back would come last)."""
    namespace = vars(module)
    saved = dict(namespace)
    try:
        yield
    finally:
        if list(namespace.items()) != list(saved.items()):
            namespace.clear()
            namespace.update(saved)


# pread from the C library, called with the interpreter lock kept: a read that let the
# interpreter go would hand it to the loop being measured and wait for it back.
_pread = ctypes.PyDLL(None).pread
_pread.restype = ctypes.c_ssize_t
_pread.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_long]


class ProcessorWaits:
    """How long a thread or a process has waited for a processor so far, in seconds, as
    the system counts it in its schedstat file (`/proc/self/task/<id>/schedstat`,
    `/proc/<pid>/schedstat`): the machine's share of a measured wait. 0.0 where the system
    keeps no such count. Read without letting the interpreter go."""

    def __init__(self, schedstat):
        try:
            self.file = os.open(schedstat, os.O_RDONLY)
        except OSError:
            self.file = None
        self.buffer = ctypes.create_string_buffer(256)

    def __call__(self):
        if self.file is None:
            return 0.0
        read = _pread(self.file, self.buffer, len(self.buffer), 0)
        fields = self.buffer.raw[:max(read, 0)].split()
        return int(fields[1]) / 1e9 if len(fields) > 1 else 0.0


# The flag the system sets on a thread as it begins to end (the ninth field of its stat
# file). A thread that has been joined is still listed for a moment while it ends: its
# joiner is woken before the system takes it off the list.
EXITING = 0x4


def workers_running():
    """The worker threads of the exact solves running in this process now, as the system
    lists them by the name the engine gives them ("varnel-worker"): not the interpreter's
    threads, nor those that only give a finished solve's memory back ("varnel-free"), which
    end on their own just after a call, nor a worker already ending."""
    running = 0
    for task in os.listdir("/proc/self/task"):
        try:
            with open(f"/proc/self/task/{task}/stat") as stat:
                line = stat.read()
        except (FileNotFoundError, ProcessLookupError):  # a thread that has just ended
            continue
        # "id (name) state ..., flags": the name may hold spaces or parentheses.
        name = line[line.index("(") + 1:line.rindex(")")]
        flags = int(line[line.rindex(")") + 2:].split()[6])
        running += name == "varnel-worker" and not flags & EXITING
    return running


def run_python(code, *, path=(STANDIN, TESTS), cwd=None, interrupt_after=None, timeout=120,
               env=None):
    """Runs `code` in a fresh interpreter whose module path starts with `path` (by
    default the stand-in host and the tests' helpers), with the variables `env` added to
    its environment; optionally sends it SIGINT once it printed "ready" and
    `interrupt_after` seconds passed. Returns the exit code, the output (after "ready"),
    and the error output, as text."""
    env = {**os.environ, **(env or {}), "PYTHONPATH": os.pathsep.join(map(str, path))}
    process = subprocess.Popen([sys.executable, "-c", textwrap.dedent(code)], env=env, cwd=cwd,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    early = b""
    try:
        if interrupt_after is not None:
            # Read unbuffered: whatever follows "ready" stays for the rest of the output.
            while b"\n" not in early:
                chunk = os.read(process.stdout.fileno(), 4096)
                if not chunk:
                    break
                early += chunk
            ready, _, early = early.partition(b"\n")
            assert ready == b"ready", (ready, early)
            try:
                process.wait(interrupt_after)
            except subprocess.TimeoutExpired:
                process.send_signal(signal.SIGINT)
        out, err = process.communicate(timeout=timeout)
    finally:
        if process.poll() is None:
            process.kill()
            process.communicate()
    return process.returncode, (early + out).decode(), err.decode()


def load_demo():
    """The demo's script as a module, its functions to call directly."""
    spec = importlib.util.spec_from_file_location("run_demo", DEMO)
    demo = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(demo)
    return demo


def without_a_host():
    """The environment of a process with no display and no host module on its path: this
    one's, without DISPLAY (and the X authority that goes with it) and without PYTHONPATH,
    so that neither the stand-in host nor the tests' helpers can be imported."""
    return {name: value for name, value in os.environ.items()
            if name not in ("DISPLAY", "XAUTHORITY", "PYTHONPATH")}


def run_without_a_host(arguments, *, cwd, timeout=300):
    """The interpreter run with `arguments` in a fresh process of that environment, in the
    folder `cwd` (which must hold no module of the host): what it did, its output as text."""
    return subprocess.run([sys.executable, *map(str, arguments)], capture_output=True, text=True,
                          env=without_a_host(), cwd=cwd, timeout=timeout)


# A wheel of plain C code on which every spin wins: a session whose goal cannot be
# reached never ends.
ENDLESS_WHEEL = ("import itertools, types\n"
                 "Varnel.Oddsmere = types.SimpleNamespace(spin_wheel=itertools.repeat(2).__next__)")


def run_until_interrupted(setup, call, *, interrupt_after=1.0):
    """Runs `setup`, then `call`, a statement that would not end, in a fresh interpreter
    that has imported Varnel and Decimal, and interrupts it as Ctrl+C would once it ran
    `interrupt_after` seconds; the call prints "interrupted" when the interruption
    reaches it. Returns what run_python returns."""
    code = "\n".join(["from decimal import Decimal", "import Varnel", textwrap.dedent(setup),
                      'print("ready", flush=True)', "try:", f"    {call}",
                      "except KeyboardInterrupt:", '    print("interrupted")'])
    return run_python(code, interrupt_after=interrupt_after, timeout=30)


def stand_in_sessions(monkeypatch):
    """A player of live sessions on the stand-in's simulated tables, betting always open
    and pauses instant: play(money, max_color, la_partage, seed) plays one session of
    the money values (base unit, balance, goal, loss limit) at a table of that bankroll
    and seed, variant V1 for an even seed and V2 for an odd one, and returns its final
    balance and label."""
    import Rondaro
    import Varnel

    clock = types.SimpleNamespace(now=1e6)
    monkeypatch.setattr(Varnel, "time", types.SimpleNamespace(
        sleep=lambda seconds: None, time=lambda: clock.now))
    monkeypatch.setattr(Varnel, "print", lambda *args: None, raising=False)
    records = []
    monkeypatch.setattr(Rondaro, "save_data", lambda record: records.append((record[6], record[7])))
    monkeypatch.setattr(Rondaro, "save_balance", lambda values: None)
    monkeypatch.setattr(Rondaro, "send_email", lambda *values, from_addr: None)

    def play(money, max_color, la_partage, seed):
        Rondaro.reset()
        Rondaro.configure_table("Casino", "Table", bankroll=money[1], max_color=max_color,
                                la_partage=la_partage, seed=seed)
        Varnel.Varnel_Strategy("Casino", "Table", "EUR", *money, ("V1", "V2")[seed % 2],
                               "player@example.org", 2, False)
        return records[-1]

    return play


def chi_square_holds(expected, observed, count):
    """Whether the counts in `observed` (by key) fit the chances in percent of `expected`
    (by key) at the level 1e-4: the keys grouped in their order into bins of at least 10
    expected counts each, by the Wilson-Hilferty bound of the chi-square distribution."""
    bins, expected_count, observed_count = [], 0.0, 0
    for key in sorted(expected):
        expected_count += expected[key] / 100 * count
        observed_count += observed.pop(key, 0)
        if expected_count >= 10:
            bins.append((expected_count, observed_count))
            expected_count, observed_count = 0.0, 0
    assert not observed, f"results the distribution does not hold: {observed}"
    bins[-1] = (bins[-1][0] + expected_count, bins[-1][1] + observed_count)
    statistic = sum((o - e) ** 2 / e for e, o in bins)
    k = len(bins) - 1
    bound = k * (1 - 2 / (9 * k) + 3.719 * math.sqrt(2 / (9 * k))) ** 3
    return k >= 3 and statistic <= bound


def built_checkers(folder):
    """Builds the engine's checkers (engine/tests) into `folder` with CMake and returns
    the folder, which holds each checker under its name. They are built as the modules are
    (a release build, with the sanitizers when this interpreter runs with their runtime,
    as in the sanitized run); a missing tool or a failed build fails the tests."""
    cmake = shutil.which("cmake")
    assert cmake is not None, "the native checkers are built with cmake, which is missing"
    sanitized = hasattr(ctypes.CDLL(None), "__asan_init")
    # The build tools are not instrumented: they run without the sanitizer runtime
    # that the sanitized run preloads into the interpreter.
    env = {name: value for name, value in os.environ.items() if name != "LD_PRELOAD"}
    configure = [cmake, "-S", str(ROOT / "engine"), "-B", str(folder),
                 "-DCMAKE_BUILD_TYPE=Release", "-DVARNEL_ENGINE_TESTS=ON",
                 f"-DVARNEL_SANITIZE={'ON' if sanitized else 'OFF'}"]
    for command in (configure, [cmake, "--build", str(folder), "--parallel"]):
        done = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True)
        assert done.returncode == 0, done.stdout
    return folder


# Money of the host's own number types for the exact odds: float subclasses whose
# arithmetic keeps their type, so that every balance of a session is one of theirs, with
# a hash that is missing, by identity or constant; and subclasses whose float() lies.

class KeptFloat(float):
    """A float whose arithmetic and rounding give a value of its own type."""

    def _kept(self, value):
        return type(self)(value)

    def __add__(self, other): return self._kept(float(self) + float(other))
    def __radd__(self, other): return self._kept(float(other) + float(self))
    def __sub__(self, other): return self._kept(float(self) - float(other))
    def __rsub__(self, other): return self._kept(float(other) - float(self))
    def __mul__(self, other): return self._kept(float(self) * float(other))
    def __rmul__(self, other): return self._kept(float(other) * float(self))
    def __truediv__(self, other): return self._kept(float(self) / float(other))
    def __round__(self, digits=None): return self._kept(round(float(self), digits))


class UnhashableFloat(KeptFloat):
    def __eq__(self, other): return float(self) == float(other)
    __hash__ = None


class IdentityHashFloat(KeptFloat):
    def __eq__(self, other): return float(self) == float(other)
    __hash__ = object.__hash__


class ConstantHashFloat(KeptFloat):
    def __eq__(self, other): return float(self) == float(other)
    def __hash__(self): return 1


class FavouredFloat(float):
    """A float that counts two and a half units more than its value in every ordering comparison,
    also against plain floats (it equals a float of its value all the same); subtraction
    keeps it a FavouredFloat, everything else gives plain floats."""

    def _key(value):
        return float(value) + 2.5 * isinstance(value, FavouredFloat)

    def __lt__(self, other): return FavouredFloat._key(self) < FavouredFloat._key(other)
    def __le__(self, other): return FavouredFloat._key(self) <= FavouredFloat._key(other)
    def __gt__(self, other): return FavouredFloat._key(self) > FavouredFloat._key(other)
    def __ge__(self, other): return FavouredFloat._key(self) >= FavouredFloat._key(other)
    def __eq__(self, other): return float(self) == float(other)
    __hash__ = float.__hash__
    def __sub__(self, other): return FavouredFloat(float(self) - float(other))


class LyingDecimal(Decimal):
    """A Decimal whose float() says 1e9 whatever its value."""

    def __float__(self): return 1e9


class LyingFraction(Fraction):
    """A Fraction whose float() says 1e9 whatever its value."""

    def __float__(self): return 1e9


# Money whose arithmetic makes a chain without end: every operation keeps the type, and
# either every comparison answers True, or its values never come round again.

class AgreeingFloat(KeptFloat):
    """A float whose every comparison answers True: every balance is at and above the
    peak, below the goal and above the loss floor, and none equals one found before."""

    def __lt__(self, other): return True
    def __le__(self, other): return True
    def __gt__(self, other): return True
    def __ge__(self, other): return True
    def __eq__(self, other): return True
    def __ne__(self, other): return True
    __hash__ = float.__hash__


class AheadFloat(AgreeingFloat):
    """The same with equality by value: only its orderings answer True."""

    def __eq__(self, other): return float(self) == float(other)
    def __ne__(self, other): return float(self) != float(other)
    __hash__ = float.__hash__


class DriftingFloat(KeptFloat):
    """A float of honest comparisons whose every rounding lands a little higher than the
    one before: no balance is ever found again."""

    drift = itertools.count(1)

    def __round__(self, digits=None):
        return DriftingFloat(round(float(self), digits) + next(DriftingFloat.drift) * 1e-12)


class DriftingMoney(DocumentedMoney):
    """The documented money type, drifting the same way."""

    def __round__(self, digits):
        return DriftingMoney(round(self.value, digits) + Fraction(next(DriftingFloat.drift), 10**12))
