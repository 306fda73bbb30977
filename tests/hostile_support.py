"""What the hostile-host tests share: a host whose calls fail at a chosen call with an
exception object the test keeps, proxies that route a module's functions through it,
and a time limit for calls that could hang."""

import contextlib
import signal
import threading

from hypothesis import HealthCheck, settings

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
