"""No leaks: every function called many times, with hosts that answer and hosts that
fail, leaves the reference counts of its arguments and results where they were, frees
every object it was handed or made, and keeps the process's memory flat.

Memory is measured where it is exact: the sanitizer's count of allocated bytes when
the AddressSanitizer runtime is loaded (every allocation then goes through it), else
the C library's bytes in use (mallinfo2, which sees the modules' C++ allocations) and
the interpreter's count of allocated object blocks; the resident size only where
neither is available. Each is read after a warm-up, so that caches filled once do not count."""

import ctypes
import functools
import gc
import io
import itertools
import os
import sys
import types
import weakref
from decimal import Decimal
from fractions import Fraction

import pytest

import Varnel
from installer_support import ROUTINES
from scripted_host import SILENT_TABLE_CALLS

CALLS = 20_000
WARM_UP = 2_000


class _Mallinfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in (
        "arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks",
        "fordblks", "keepcost")]


def _heap_meter():
    """A function giving the bytes in use on the C heap, and its name; None if none."""
    process = ctypes.CDLL(None)
    sanitizer = getattr(process, "__sanitizer_get_current_allocated_bytes", None)
    if sanitizer is not None:
        sanitizer.restype = ctypes.c_size_t
        return sanitizer, "sanitizer allocated bytes"
    mallinfo2 = getattr(process, "mallinfo2", None)
    if mallinfo2 is not None:
        mallinfo2.restype = _Mallinfo2

        def in_use():
            info = mallinfo2()
            return info.uordblks + info.hblkhd
        return in_use, "malloc bytes in use"
    return None, None


HEAP, HEAP_NAME = _heap_meter()
PAGE = os.sysconf("SC_PAGE_SIZE") if hasattr(os, "sysconf") else 4096


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * PAGE


def measure():
    gc.collect()
    return dict(blocks=sys.getallocatedblocks(), heap=HEAP() if HEAP else None,
                resident=resident_bytes())


def assert_memory_flat(call, calls=CALLS, warm_up=WARM_UP, per_call=1):
    """Runs `call` warm_up times, then `calls` times, and compares the memory in use.
    An object leaked per call (or per each of the `per_call` units of work a call does)
    is at least 16 bytes and one block: the slack allows for a fraction of that, and
    for caches the interpreter fills as it goes."""
    for _ in range(warm_up):
        call()
    before = measure()
    for _ in range(calls):
        call()
    after = measure()
    units = calls * per_call
    if before["blocks"]:
        assert after["blocks"] - before["blocks"] < max(100, units // 10), \
            ("object blocks", before, after)
    if before["heap"] is not None:
        assert after["heap"] - before["heap"] < 256 * 1024 + 2 * units, (HEAP_NAME, before, after)
    else:
        # The resident size is coarse (pages once touched stay, the sanitizer keeps
        # freed memory in quarantine): only the last resort, with a wide slack.
        assert after["resident"] - before["resident"] < 16 * 1024 * 1024, (before, after)


class Tag:
    """A unique argument object, weakly referable."""

    def __init__(self, name):
        self.name = name

    def __repr__(self):
        return f"Tag({self.name})"


def refcounts(*objects):
    return [sys.getrefcount(obj) for obj in objects]


def raising(error_type=RuntimeError):
    """A function that raises a fresh exception on each call and keeps a weak reference
    to the last one, so a test can see it freed."""
    def fail(*args, **kwargs):
        error = error_type("host failure")
        fail.last = weakref.ref(error)
        raise error
    fail.last = lambda: None
    return fail


def call_catching(function, *args, **kwargs):
    try:
        function(*args, **kwargs)
    except Exception:  # noqa: BLE001 - the failure is expected; the leak is the point
        pass


# Form data.

@pytest.fixture
def form_path(tmp_path):
    path = tmp_path / "form_data.txt"
    path.write_text('{"option_menu_varnel": "V1"}')
    return str(path)


@pytest.mark.parametrize("content", ['{"option_menu_varnel": "V1"}', "", "{broken", "\xff"],
                         ids=["a form", "an empty file", "invalid JSON", "undecodable bytes"])
def test_reading_form_files_leaks_nothing(form_path, content):
    with open(form_path, "wb") as file:
        file.write(content.encode("latin-1"))
    path = str(form_path)
    before = refcounts(path)
    assert_memory_flat(lambda: call_catching(Varnel.read_data_from_file, path), calls=10_000,
                       warm_up=1_000)
    assert refcounts(path) == before


def test_a_failing_namespace_leaks_neither_its_errors_nor_its_files(monkeypatch, form_path):
    class Fake:
        def __enter__(self):
            return self

        def __exit__(self, *exc_info):
            return False

        def read(self, *args):
            return "{}"

    fake_json = types.SimpleNamespace(load=raising())
    monkeypatch.setattr(Varnel, "json", fake_json)
    made = []

    def fake_open(*args):
        file = Fake()
        made[:] = [weakref.ref(file)]
        return file

    monkeypatch.setattr(Varnel, "open", fake_open, raising=False)
    assert_memory_flat(lambda: call_catching(Varnel.read_data_from_file, form_path))
    assert fake_json.load.last() is None, "the raised error is freed"
    assert made[0]() is None, "the file object is freed"


def test_whatever_json_load_returns_keeps_its_reference_count(monkeypatch, form_path):
    value = Tag("form")
    monkeypatch.setattr(Varnel, "json", types.SimpleNamespace(load=lambda file: value))
    before = refcounts(value)
    assert_memory_flat(lambda: Varnel.read_data_from_file(form_path))
    assert refcounts(value) == before


def test_process_glory_four_leaks_nothing():
    variant = Tag("V1")
    data = {"option_menu_varnel": variant}
    failing = types.SimpleNamespace(get=raising(KeyError))
    before = refcounts(variant, data, failing)

    def calls():
        Varnel.process_glory_four(data)
        Varnel.process_glory_four({})
        call_catching(Varnel.process_glory_four, failing)
        call_catching(Varnel.process_glory_four, None)

    assert_memory_flat(calls)
    assert refcounts(variant, data, failing) == before
    assert failing.get.last() is None


# The live session, on a host of plain functions: one pass that reaches the goal.

class Window:
    made = None

    def __init__(self, *args):
        Window.made = weakref.ref(self)

    def update_graph(self, name, spins, balances, stake):
        pass

    def keep_alive(self):
        pass

    def run(self):
        pass


class Limits(list):
    """max_bets' answer, weakly referable."""


def lean_host(overrides=()):
    answers = dict(
        max_bets=lambda casino, table: Limits((0, 0, 0, 0, 0, 0, 500)),
        is_light=lambda casino, table: False,
        can_I_bet=lambda casino, table, condition: True,
        bet_time_closed=lambda casino, table, condition: True,
        result_check=lambda casino, table, which: 2,
        la_partage_tables=lambda: ["Table 7"],
        click_at=lambda x, y: None,
        find_best_combination=lambda casino, table, currency, amount, version: {amount: 1},
        **SILENT_TABLE_CALLS,
    )
    answers.update(overrides)
    return types.SimpleNamespace(**answers)


@pytest.fixture
def session_host(monkeypatch):
    def install(**overrides):
        monkeypatch.setattr(Varnel, "Rondaro", lean_host(overrides))
        monkeypatch.setattr(Varnel, "time", types.SimpleNamespace(
            time=lambda: 1000.0, sleep=lambda seconds: None))
        monkeypatch.setattr(Varnel, "pyautogui", types.SimpleNamespace(size=lambda: (1920, 1080)))
        monkeypatch.setattr(Varnel, "Vistrel", types.SimpleNamespace(Vistrel=Window))
        monkeypatch.setattr(Varnel, "print", lambda *args: None, raising=False)
    return install


def session_arguments():
    return dict(casino=Tag("casino"), table="Table 7", currency=Tag("EUR"), base_unit=1.0 + 0.0,
                initial_balance=float("100.5"), goal=float("1.5"), max_loss=float("50.25"),
                number="V1", to_addr=Tag("to"), version=Tag("version"), liveStats=True)


def test_sessions_leak_nothing(session_host):
    session_host()
    arguments = session_arguments()
    before = refcounts(*arguments.values())
    assert_memory_flat(lambda: Varnel.Varnel_Strategy(**arguments), calls=10_000, warm_up=500)
    assert refcounts(*arguments.values()) == before
    assert Window.made() is None, "the live window is freed with its session"


@pytest.mark.parametrize("failing", ["max_bets", "click_on_twelve", "result_check", "send_email", "run"])
def test_sessions_that_fail_leak_nothing(session_host, failing):
    fail = raising()
    if failing == "run":
        Window.run = lambda self: fail()
    session_host(**({} if failing == "run" else {failing: fail}))
    arguments = session_arguments()
    before = refcounts(*arguments.values())
    try:
        assert_memory_flat(lambda: call_catching(Varnel.Varnel_Strategy, **arguments),
                           calls=10_000, warm_up=500)
    finally:
        Window.run = lambda self: None
    assert refcounts(*arguments.values()) == before
    assert fail.last() is None, "the host's exception is freed once handled"
    assert Window.made is None or Window.made() is None


def test_the_objects_a_session_is_handed_are_freed(session_host):
    made = {}

    def remember(name, value):
        made[name] = weakref.ref(value)
        return value

    session_host(
        max_bets=lambda casino, table: remember("limits", Limits((0,) * 6 + (500,))),
        find_best_combination=lambda *args: remember("breakdown", Breakdown({1.0: 1})),
        result_check=lambda *args: remember("number", Pocket(2)),
    )
    Varnel.Varnel_Strategy(**session_arguments())
    assert {name: ref() for name, ref in made.items()} == {
        "limits": None, "breakdown": None, "number": None}


class Breakdown(dict):
    pass


class Pocket:
    """A winning number, weakly referable, equal to the int it holds."""

    def __init__(self, number):
        self.number = number

    def __eq__(self, other):
        return other == self.number

    def __hash__(self):
        return hash(self.number)

    def __str__(self):
        return str(self.number)


# The installer's routines, on an in-memory file system of the namespace's open and os.

class MemoryFile(io.StringIO):
    def __init__(self, files, path, mode):
        self.files, self.path, self.mode = files, path, mode
        super().__init__(files[path] if mode == "r" else "")

    def close(self):
        if self.mode == "w" and not self.closed:
            self.files[self.path] = self.getvalue()
        super().close()


class MemoryOs:
    def __init__(self, files):
        self.files = files
        self.path = os.path

    fspath = staticmethod(os.fspath)
    getpid = staticmethod(os.getpid)
    fsencode = staticmethod(os.fsencode)

    def stat(self, path):
        return os.stat_result((0o100644,) + (0,) * 9)

    def chmod(self, path, mode):
        pass

    def replace(self, source, target):
        self.files[target] = self.files.pop(source)

    def remove(self, path):
        self.files.pop(path, None)


@pytest.mark.parametrize("routine", ROUTINES)
def test_the_installer_routines_leak_nothing(installer, monkeypatch, routine):
    files = {}
    monkeypatch.setattr(installer, "os", MemoryOs(files))
    monkeypatch.setattr(installer, "open", lambda path, mode="r": MemoryFile(files, path, mode),
                        raising=False)
    monkeypatch.setattr(installer, "print", lambda *args: None, raising=False)
    # Objects of this test's own, so that no other code holds or drops references to them.
    snippet, anchor = "".join(["<snippet>", "\n"]), "".join(["ke", "y"])
    before = refcounts(snippet, anchor)
    function = getattr(installer, routine)

    def calls():
        files["form"] = "a\nkey\n1\n2\n3\n"
        function("form", snippet, anchor)  # inserted
        function("form", snippet, "absent")  # not found
        function("missing", snippet, anchor)  # reported error
        function("form", 42, anchor)  # a snippet that cannot be written

    assert_memory_flat(calls, calls=5_000, warm_up=500)
    assert refcounts(snippet, anchor) == before
    assert set(files) == {"form"}, "no temporary file is left behind"


def test_the_measure_sees_a_leaked_object():
    # A check that cannot fail proves nothing: a list that keeps growing is caught.
    kept = []
    with pytest.raises(AssertionError):
        assert_memory_flat(lambda: kept.append(object()), calls=CALLS)


@pytest.mark.skipif(HEAP is None, reason="no measure of the C heap here")
def test_the_measure_sees_a_leak_on_the_c_heap():
    malloc = ctypes.CDLL(None).malloc
    malloc.restype = ctypes.c_void_p
    malloc.argtypes = [ctypes.c_size_t]
    kept = []
    with pytest.raises(AssertionError, match=HEAP_NAME):
        # 32 bytes a call, the size of a small C++ object, never freed (the addresses
        # are kept as plain ints, so that the interpreter's own memory stays flat).
        assert_memory_flat(lambda: kept.append(malloc(32)) or kept.pop(), calls=CALLS)



# Simulated sessions and the estimates built on them.

def short_sessions(monkeypatch, numbers=(31, 2, 4, 0, 20)):
    """A wheel of plain C code: sessions of a few spins, won and lost."""
    monkeypatch.setattr(Varnel, "Oddsmere", types.SimpleNamespace(
        spin_wheel=itertools.cycle(numbers).__next__))


MONEY = {
    "floats": lambda: (float("1.0"), float("100.5"), float("4.0"), float("20.0")),
    "ints": lambda: (int("1"), int("100"), int("4"), int("20")),
    "Decimals": lambda: tuple(Decimal(text) for text in ("1", "100.5", "4", "20")),
}


@pytest.mark.parametrize("make_money", MONEY.values(), ids=MONEY.keys())
def test_simulated_sessions_leak_nothing(monkeypatch, make_money):
    short_sessions(monkeypatch)
    money = make_money()
    before = refcounts(*money)
    calls = 50_000 if not isinstance(money[0], Decimal) else 10_000
    assert_memory_flat(lambda: Varnel.Varnel_Simulator(*money), calls=calls)
    assert refcounts(*money) == before


def test_simulated_sessions_on_a_failing_wheel_leak_nothing(monkeypatch):
    fail = raising()
    spins = itertools.count()

    def wheel():
        # Every third spin of the run fails, at any point of a session.
        if next(spins) % 3 == 2:
            fail()
        return 31

    monkeypatch.setattr(Varnel, "Oddsmere", types.SimpleNamespace(spin_wheel=wheel))
    money = MONEY["floats"]()
    before = refcounts(*money)
    assert_memory_flat(lambda: call_catching(Varnel.Varnel_Simulator, *money))
    assert refcounts(*money) == before
    assert fail.last() is None


SESSIONS = 10_000  # of one estimate


def test_estimates_leak_nothing(monkeypatch, capsys):
    short_sessions(monkeypatch)
    money = MONEY["floats"]()
    quiet = Tag("quiet")
    reached = (money[0], money[1], float("-1.0"), money[3])  # sessions that end at once
    before = refcounts(*money, *reached, quiet)
    # A few estimates of sessions with spins are many sessions; many estimates of
    # sessions that end at once are many estimates, each printing its progress line.
    assert_memory_flat(lambda: Varnel.Varnel_Percentage(*money, quiet), calls=6, warm_up=2,
                       per_call=SESSIONS)
    monkeypatch.setattr(Varnel, "print", lambda *args: None, raising=False)
    assert_memory_flat(lambda: Varnel.Varnel_Percentage(*reached, False), calls=2_000,
                       warm_up=200)
    assert refcounts(*money, *reached, quiet) == before


def test_estimates_through_a_simulator_of_the_host_leak_nothing(monkeypatch):
    answers = itertools.cycle(["yes", "no", Tag("other")])
    monkeypatch.setattr(Varnel, "Varnel_Simulator", lambda *money: next(answers))
    money = MONEY["floats"]()
    before = refcounts(*money)
    assert_memory_flat(lambda: Varnel.Varnel_Percentage(*money, True), calls=20, warm_up=3,
                       per_call=SESSIONS)
    fail = raising()
    monkeypatch.setattr(Varnel, "Varnel_Simulator", fail)
    assert_memory_flat(lambda: call_catching(Varnel.Varnel_Percentage, *money, True),
                       calls=10_000)
    assert refcounts(*money) == before
    assert fail.last() is None


def test_base_unit_searches_leak_nothing(monkeypatch):
    base_units = [float("0.5"), float("1.5"), float("250.0"), Decimal("2")]
    estimate = float("42.5")
    monkeypatch.setattr(Varnel, "Rondaro", types.SimpleNamespace(
        get_base_units=lambda casino, table, currency: base_units))
    monkeypatch.setattr(Varnel, "Varnel_Percentage", lambda *args: estimate)
    monkeypatch.setattr(Varnel, "print", lambda *args: None, raising=False)
    money = MONEY["floats"]()[1:]
    before = refcounts(*base_units, estimate, *money)

    def searches():
        Varnel.Varnel_Optimal_Base_Unit("casino", "table", "EUR", *money)
        call_catching(Varnel.Varnel_Optimal_Base_Unit, "casino", "table", "EUR", "text", 1, 1)

    assert_memory_flat(searches)
    monkeypatch.setattr(Varnel, "Varnel_Percentage", raising())
    assert_memory_flat(lambda: call_catching(
        Varnel.Varnel_Optimal_Base_Unit, "casino", "table", "EUR", *money))
    assert refcounts(*base_units, estimate, *money) == before


# The exact odds, cancelled by the host's progress callable part-way.

def cancelling(when):
    """A progress callable that raises a fresh exception at the first fraction that meets
    `when`, counts its raises and keeps a weak reference to the last exception."""
    def progress(fraction):
        if when(fraction):
            error = RuntimeError("cancelled")
            progress.raised += 1
            progress.last = weakref.ref(error)
            raise error
    progress.raised, progress.last = 0, lambda: None
    return progress


CANCELLED_SOLVES = {
    # The host's own arithmetic makes the build most of the call.
    "while the chain is built": ((Decimal("0.01"), 100, 5, 20), lambda fraction: fraction < 0.5),
    # Native money: the build is a few hundredths of the call.
    "while the chain is solved": ((0.03, 200, 50, 150), lambda fraction: fraction >= 0.2),
}


# The table's values after the money; a night of ten sessions, cancelled in its session's
# solve or (past the solve's share) in its sum, its walk or the chances of its bankrolls.
CANCELLED_CALLS = {
    "Varnel_Odds": (Varnel.Varnel_Odds, (float("inf"), True)),
    "Varnel_Outcomes": (Varnel.Varnel_Outcomes, (float("inf"), True)),
    "Varnel_Night": (Varnel.Varnel_Night, (float("inf"), True, 10)),
    "Varnel_Night with stops": (functools.partial(Varnel.Varnel_Night, stop_win=10, stop_loss=60),
                                (float("inf"), True, 10)),
    "Varnel_Bankroll": (Varnel.Varnel_Bankroll, (float("inf"), True, 10, 5)),
}


@pytest.mark.parametrize("function, table", CANCELLED_CALLS.values(), ids=CANCELLED_CALLS.keys())
@pytest.mark.parametrize("money, when", CANCELLED_SOLVES.values(), ids=CANCELLED_SOLVES.keys())
def test_solves_cancelled_by_the_progress_callable_leak_nothing(money, when, function, table):
    progress = cancelling(when)
    before = refcounts(*money, progress)
    # A chain left behind is megabytes, far beyond the measure's slack.
    assert_memory_flat(lambda: call_catching(function, *money, *table, progress=progress),
                       calls=12, warm_up=2)
    assert progress.raised == 14, "every call was cancelled"
    assert refcounts(*money, progress) == before
    gc.collect()
    assert progress.last() is None


# A map cancelled or refused: the cells built and solved so far are freed, the workers'
# chains with them, and the arguments and their items are held no more.
MAPS = {
    "cancelled while its cells are solved side by side": (
        (0.03, 200, [50, 40], [150, 100], float("inf"), True), lambda fraction: fraction >= 0.2),
    "cancelled while a cell of Decimal money is built": (
        (Decimal("0.01"), 100, [5, 4], [20], float("inf"), True), lambda fraction: fraction < 0.5),
    "refused at an item that is not a number": (
        (1, 100, [20, 10], [60, "40"], 500, True), lambda fraction: True),
    "refused at a cell beyond the size limits": (
        (1, 100, [20, 10 ** 6], [60], 500, True), lambda fraction: True),
}


@pytest.mark.parametrize("values, when", MAPS.values(), ids=MAPS.keys())
def test_maps_cancelled_or_refused_leak_nothing(values, when):
    progress = cancelling(when)
    items = [*values[2], *values[3]]
    before = refcounts(*values, *items, progress)
    assert_memory_flat(lambda: call_catching(Varnel.Varnel_Map, *values, progress=progress),
                       calls=12, warm_up=2)
    assert refcounts(*values, *items, progress) == before
    gc.collect()
    assert progress.last() is None


# Reference counts of the arguments and the host's objects, after many calls that fail
# at any point: each case binds its host and returns the values to watch and the calls.

def sometimes_stuck(monkeypatch, every):
    """Binds a host wheel whose every `every`th spin raises the same exception object;
    returns the host module, its wheel and that exception."""
    raised = LookupError("stuck")
    spins = iter(range(10 ** 9))

    def wheel():
        number = next(spins)
        if number % every == every - 1:
            raise raised
        return number % 37

    host = types.SimpleNamespace(spin_wheel=wheel)
    monkeypatch.setattr(Varnel, "Oddsmere", host)
    return host, wheel, raised


def failing_sessions(monkeypatch):
    host, wheel, raised = sometimes_stuck(monkeypatch, every=7)
    floats = [float(text) for text in ("1.5", "1000.25", "50.5", "400.75")]
    exact = [Fraction(3, 2), Decimal("1000"), 50, 400]
    text = "".join(["1", "0"])

    def play_many():
        for _ in range(2000):
            for money in (floats, exact, [text, 1000, 50, 400]):
                try:
                    Varnel.Varnel_Simulator(*money)
                except (LookupError, TypeError):
                    pass
        raised.__traceback__ = None

    return floats + exact + [text, host, wheel, raised], play_many


def failing_estimates(monkeypatch):
    host, wheel, raised = sometimes_stuck(monkeypatch, every=97)
    money = [float(text) for text in ("1.5", "1000.25", "50.5", "400.75")]
    quiet = object()

    def estimate_many():
        for _ in range(300):
            try:
                Varnel.Varnel_Percentage(*money, quiet)
            except LookupError:
                pass
        raised.__traceback__ = None

    return money + [quiet, host, wheel, raised], estimate_many


def failing_searches(monkeypatch):
    raised = LookupError("stuck")
    base_units = [Fraction(1, 2), 5.5, 1000.5]
    generator_units = [Fraction(1, 4), 2.5]
    money = [float(text) for text in ("100.5", "10.5", "50.5")]
    casino = object()
    answers = iter(range(10 ** 9))

    def flaky_estimate(*args):
        if next(answers) % 3 == 2:
            raise raised
        return 12.5

    def offer(*args):
        kind = next(answers) % 3
        if kind == 0:
            return base_units
        if kind == 1:
            return (unit for unit in generator_units)
        raise raised

    host = types.SimpleNamespace(get_base_units=offer)
    monkeypatch.setattr(Varnel, "Rondaro", host)
    monkeypatch.setattr(Varnel, "Varnel_Percentage", flaky_estimate)
    monkeypatch.setattr(Varnel, "print", lambda *args: None, raising=False)

    def search_many():
        for _ in range(3000):
            try:
                Varnel.Varnel_Optimal_Base_Unit(casino, "T", "EUR", *money)
            except (LookupError, TypeError):
                pass
        raised.__traceback__ = None

    return base_units + generator_units + money + [casino, host, raised], search_many


REFERENCE_COUNTS = {
    "simulated sessions on a wheel that fails now and then": failing_sessions,
    "estimates on a wheel that fails now and then": failing_estimates,
    "searches whose host and estimates fail now and then": failing_searches,
}


@pytest.mark.parametrize("prepare", REFERENCE_COUNTS.values(), ids=REFERENCE_COUNTS.keys())
def test_failing_calls_leave_every_reference_count_as_it_was(monkeypatch, prepare):
    values, run = prepare(monkeypatch)
    before = refcounts(*values)
    run()
    gc.collect()
    assert refcounts(*values) == before
