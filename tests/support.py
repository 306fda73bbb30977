"""What the hostile-host tests share: a host whose calls fail at a chosen call with an
exception object the test keeps, proxies that route a module's functions through it,
and a time limit for calls that could hang."""

import contextlib
import os
import signal
import subprocess
import sys
import textwrap
import threading

from hypothesis import HealthCheck, settings

from scripted_host import SILENT_TABLE_CALLS

# Hypothesis settings of these tests: few examples, no deadline (the sanitized build is
# slow), function-scoped fixtures reused across examples on purpose.
HOSTILE = settings(max_examples=80, deadline=None,
                   suppress_health_check=[HealthCheck.function_scoped_fixture,
                                          HealthCheck.too_slow])


class HostFailure(Exception):
    """The exception a failing host raises; each test checks it gets the very object."""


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


def _snapshot(value):
    # The session goes on appending to its lists: the log keeps what they held.
    return list(value) if isinstance(value, list) else value


class SessionHost:
    """The host of a live session (Rondaro, time, pyautogui, Vistrel, print), every call
    logged and counted through `failing`. The table's answers come from short scripts
    and then fall back to answers that end a session quickly: betting open, spins
    ending, zero winning every spin, so the stake grows until a limit stops it.
    `answers[name]` can be replaced to make any call misbehave."""

    def __init__(self, failing=None, *, results=(), can_bet=(), closed=(), light=0,
                 la_partage=False, max_color=500, screen=(1920, 1080)):
        self.failing = FailingHost(0) if failing is None else failing
        self.log = []
        self.windows = []
        results, can_bet, closed = list(results), list(can_bet), list(closed)
        light = [True] * light
        clock = iter(range(10**9))

        def scripted(script, default):
            return script.pop(0) if script else default

        self.answers = dict(
            max_bets=lambda casino, table: (1, 2, 3, 4, 5, 6, max_color, 8),
            is_light=lambda casino, table: scripted(light, False),
            mute=lambda casino, table: None,
            speak_message=lambda: None,
            can_I_bet=lambda casino, table, condition: scripted(can_bet, True),
            bet_time_closed=lambda casino, table, condition: scripted(closed, True),
            result_check=lambda casino, table, which: scripted(results, 0),
            la_partage_tables=lambda: ["Table 7"] if la_partage else [],
            click_at=lambda x, y: None,
            find_best_combination=lambda casino, table, currency, amount, version: {amount: 1},
            **SILENT_TABLE_CALLS,
            time=lambda: 1000.0 + next(clock),
            sleep=lambda seconds: None,
            size=lambda: screen,
            print=lambda *args, **kwargs: None,
            Vistrel=lambda *args: None,
            update_graph=lambda name, spins, balances, stake: None,
            keep_alive=lambda: None,
            run=lambda: None,
        )
        names = list(self.answers)
        self.rondaro = _Namespace({name: self._op(name) for name in names[:names.index("time")]})
        self.time = _Namespace({"time": self._op("time"), "sleep": self._op("sleep")})
        self.pyautogui = _Namespace({"size": self._op("size")})
        self.vistrel = _Namespace({"Vistrel": self._window_class()})
        self.print = self._op("print")

    def _op(self, name):
        def operation(*args, **kwargs):
            self.log.append((name, tuple(map(_snapshot, args)), kwargs))
            self.failing.tick()
            return self.answers[name](*args, **kwargs)
        operation.__name__ = name
        return operation

    def _window_class(self):
        host = self

        class Window:
            def __init__(self, *args):
                host._op("Vistrel")(*args)
                host.windows.append(self)

            def update_graph(self, *args):
                return host._op("update_graph")(*args)

            def keep_alive(self):
                return host._op("keep_alive")()

            def run(self):
                return host._op("run")()

        return Window

    def install(self, patch, module):
        patch.setattr(module, "Rondaro", self.rondaro)
        patch.setattr(module, "time", self.time)
        patch.setattr(module, "pyautogui", self.pyautogui)
        patch.setattr(module, "Vistrel", self.vistrel)
        patch.setattr(module, "print", self.print, raising=False)

    def names(self):
        return [name for name, _, _ in self.log]


class _Namespace:
    """A module stand-in whose attributes the test may rebind or delete."""

    def __init__(self, attributes):
        self.__dict__.update(attributes)


SESSION = dict(casino="Casino Nord", table="Table 7", currency="EUR", base_unit=1,
               initial_balance=100, goal=10, max_loss=50, number="V1",
               to_addr="player@example.com", version=2, liveStats=True)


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


def run_python(code, *, interrupt_after=None, timeout=60):
    """Runs `code` in a fresh interpreter that finds the host modules; optionally sends
    it SIGINT once it printed "ready" and `interrupt_after` seconds passed. Returns the
    exit code and the output after "ready", and the error output, as text."""
    tests = os.path.dirname(os.path.abspath(__file__))
    host_folder = os.path.join(os.path.dirname(tests), "strategy", "host")
    env = {**os.environ, "PYTHONPATH": os.pathsep.join([host_folder, tests])}
    process = subprocess.Popen([sys.executable, "-c", textwrap.dedent(code)], env=env,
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
