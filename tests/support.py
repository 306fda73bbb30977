"""What tests of several concerns share: the project's folders, a host whose calls fail at
a chosen call with an exception object the test keeps, proxies that route a module's
functions through it, values whose operations raise, money of the host's own number
type, a fresh interpreter to run code in, and a time limit for calls that could hang."""

import contextlib
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import textwrap
import threading

import pytest
from hypothesis import HealthCheck, settings
from hypothesis import strategies as st

ROOT = pathlib.Path(__file__).resolve().parent.parent
STANDIN = ROOT / "standin"
TESTS = ROOT / "tests"
REFERENCE = ROOT / "reference"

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


def run_python(code, *, path=(STANDIN, TESTS), cwd=None, interrupt_after=None, timeout=120):
    """Runs `code` in a fresh interpreter whose module path starts with `path` (by
    default the stand-in host and the tests' helpers); optionally sends it SIGINT once it
    printed "ready" and `interrupt_after` seconds passed. Returns the exit code, the
    output (after "ready"), and the error output, as text."""
    env = {**os.environ, "PYTHONPATH": os.pathsep.join(map(str, path))}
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


def compiled_checker(folder, name, *sources, optimise="-O2"):
    """A checker of the C++ compiled on its own from tests/native/<name>.cpp and the
    given sources of strategy/, with every warning an error: the program's path. Skips
    the test where no C++ compiler is installed."""
    compiler = shutil.which("g++") or shutil.which("c++")
    if compiler is None:
        pytest.skip("needs a C++ compiler")
    program = folder / name
    subprocess.run([compiler, "-std=c++20", optimise, "-Wall", "-Wextra", "-Werror",
                    f"-I{ROOT / 'strategy'}", str(ROOT / "tests" / "native" / f"{name}.cpp"),
                    *(str(ROOT / "strategy" / source) for source in sources), "-o", str(program)],
                   check=True)
    return program
