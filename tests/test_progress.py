"""The progress of the exact functions: the fractions a host's callable is told, an
exception of the callable ending the call unchanged, a cancel from a worker thread's
event, the search's one fraction over its candidates, the night's one fraction over its
session and its sum, and a rebound Varnel_Odds."""

import gc
import json
import threading
import time
import weakref
from decimal import Decimal

import pytest

import Varnel
from support import FloatSub, HostFailure, Table, run_python

INF = float("inf")
CASINO, TABLE, CURRENCY = "Casino Nord", "Table 7", "EUR"
# A solve of about a second here, several in the instrumented build: many intervals of
# work, each of which the host is told about.
LONG_MONEY = (0.02, 300, 60, 200)
LONG_CALLS = {
    "Varnel_Exact_Percentage": ("Varnel_Exact_Percentage", LONG_MONEY),
    "Varnel_Odds": ("Varnel_Odds", (*LONG_MONEY, INF, False)),
    "Varnel_Best_Base_Unit": ("Varnel_Best_Base_Unit", (CASINO, TABLE, CURRENCY, *LONG_MONEY[1:])),
    # The host's own arithmetic: building the chain is most of the call.
    "Varnel_Odds on Decimal money": ("Varnel_Odds", (Decimal("0.01"), 100, 10, 50, INF, True)),
    "Varnel_Outcomes": ("Varnel_Outcomes", (*LONG_MONEY, INF, False)),
    # The session's solve most of the call, the sum of its sessions the rest.
    "Varnel_Night": ("Varnel_Night", (*LONG_MONEY, 500, False, 40)),
    # The walk of a night that stops, after its session's solve.
    "Varnel_Night with stops": ("Varnel_Night", (*LONG_MONEY, 500, False, 40, {"stop_win": 120,
                                                                             "stop_loss": 600})),
    "Varnel_Bankroll": ("Varnel_Bankroll", (*LONG_MONEY, 500, False, 40, 1)),
    # The long solve the longest of its cells, solved beside the others.
    "Varnel_Map": ("Varnel_Map", (LONG_MONEY[0], LONG_MONEY[1], [LONG_MONEY[2], 20],
                                  [LONG_MONEY[3], 100], INF, False)),
    # Cells of the host's own arithmetic, one after another, each small enough that its
    # build stays well within the 8 seconds a build of such money may take, also in the
    # instrumented build on a busy machine.
    "Varnel_Map on Decimal money": ("Varnel_Map", (Decimal("0.01"), 60, [5, 4, 3], [30], INF, True)),
}
SHORT_CALLS = {
    "Varnel_Exact_Percentage": ("Varnel_Exact_Percentage", (1, 100, 20, 60)),
    "Varnel_Odds": ("Varnel_Odds", (1, 100, 20, 60, 500, True)),
    "Varnel_Best_Base_Unit": ("Varnel_Best_Base_Unit", (CASINO, TABLE, CURRENCY, 100, 20, 60)),
    "Varnel_Outcomes": ("Varnel_Outcomes", (1, 100, 20, 60, 500, True)),
    "Varnel_Night": ("Varnel_Night", (1, 100, 20, 60, 500, True, 10)),
    "Varnel_Night with stops": ("Varnel_Night", (1, 100, 20, 60, 500, True, 10, {"stop_win": 50})),
    "Varnel_Bankroll": ("Varnel_Bankroll", (1, 100, 20, 60, 500, True, 10, 5)),
    "Varnel_Map": ("Varnel_Map", (1, 100, [10, 20], [30, 60], 500, True)),
}


@pytest.fixture(autouse=True)
def table(monkeypatch):
    """The search's table: the long solve's base unit among quick ones."""
    host = Table([LONG_MONEY[0], 1, 5])
    monkeypatch.setattr(Varnel, "Rondaro", host)
    return host


# The interpreter's own collections of cyclic garbage, as (thread, start, end) in the
# processor time of the thread that ran each: their time is the interpreter's, not the
# call's, however long a collection of the whole heap takes in a suite's full process.
# Noted only where a test asks for them: an exception raised in a callback of the
# collector (a KeyboardInterrupt) is not passed on.
COLLECTIONS = []


@pytest.fixture
def collections():
    begun = {}

    def note(phase, info):
        thread = threading.get_ident()
        if phase == "start":
            begun[thread] = time.thread_time()
        elif thread in begun:
            COLLECTIONS.append((thread, begun.pop(thread), time.thread_time()))

    COLLECTIONS.clear()
    gc.callbacks.append(note)
    yield COLLECTIONS
    gc.callbacks.remove(note)
    COLLECTIONS.clear()


def collected_between(earlier, later, thread):
    """The processor time of `thread` in the interpreter's collections from `earlier` to
    `later` (moments of its own clock): the part of each collection on it that falls
    within."""
    return sum(max(0.0, min(end, later) - max(start, earlier))
               for ran, start, end in COLLECTIONS if ran == thread)


def work_between(earlier, later, thread):
    """The processor time of `thread` from `earlier` to `later`, less its collections
    meanwhile: what the call itself did."""
    return (later - earlier) - collected_between(earlier, later, thread)


# A report is due a tenth of a second after the one before (the first after the call's
# start), at the first tick of the work once that time has passed.
INTERVAL = 0.1
# Margin: the longest stretch of work without a tick, the end's results in the instrumented
# build, is some 60 ms of the call's own time; 2.5 intervals without a report is a stage
# of the work that reports nothing, its progress bar standing still.
UNREPORTED = 2.5 * INTERVAL
# The module's clock and perf_counter are the same clock; a float sum may round by this.
ROUNDING = 1e-6


class Reports:
    """A progress callable that notes each fraction with the moment it came: in seconds
    and in the processor time of the thread that reports, which is the thread that does
    the work. Made just before the call, it notes that moment as the call's start."""

    def __init__(self):
        self.fractions, self.times, self.work = [], [], []
        self.thread = threading.get_ident()
        self.start, self.work_start = time.perf_counter(), time.thread_time()

    def __call__(self, fraction):
        self.times.append(time.perf_counter())
        self.work.append(time.thread_time())
        self.fractions.append(fraction)

    def end_once(self):
        """1.0 comes once, as the last report."""
        return self.fractions[-1:] == [1.0] and 1.0 not in self.fractions[:-1]

    def throttled(self):
        """Every report before the end's came an interval after the one before it, the
        first an interval after the start: the k-th at least k intervals after the
        start. Counted from the start, which comes before the call's own clock is read,
        a wait of the machine's can only make a report later, never a gap look shorter."""
        return all(moment - self.start >= k * INTERVAL - ROUNDING
                   for k, moment in enumerate(self.times[:-1], 1))

    def collected(self):
        """The working thread's processor time in the interpreter's collections, from
        the start to the last report."""
        return collected_between(self.work_start, self.work[-1], self.thread)

    def longest_unreported_work(self):
        """The longest stretch of the working thread's processor time, from the start to
        the end's report, without a report, less the interpreter's collections in it
        (each runs as the host's callable begins): what the call itself did while the
        host's bar stood still, whatever else the machine ran meanwhile."""
        points = [self.work_start, *self.work]
        return max((work_between(earlier, later, self.thread)
                    for earlier, later in zip(points, points[1:])), default=float("inf"))

    def describe(self):
        if not self.times:
            return "no report"
        return (f"{len(self.fractions)} reports in {self.times[-1] - self.start:.3f} s, the "
                f"longest stretch of work without one {self.longest_unreported_work():.3f} s "
                f"(the interpreter's collections {self.collected():.3f} s of the work): "
                f"{self.fractions}")


def assert_reported_along_the_way(reports):
    """A long call's reports: rising floats, throttled to one an interval, none missing
    for long in the call's own time, and 1.0 once at the end."""
    fractions, figures = reports.fractions, reports.describe()
    print(figures)
    # Its own length is the baseline: beyond two intervals, a report along the way is due.
    assert reports.times and reports.times[-1] - reports.start >= 2 * INTERVAL, \
        f"the call is too quick here to show its reports along the way: {figures}"
    assert all(type(fraction) is float for fraction in fractions)
    assert fractions == sorted(fractions) and 0.0 <= fractions[0], figures
    assert reports.end_once(), figures
    assert reports.throttled(), figures
    assert reports.longest_unreported_work() <= UNREPORTED, figures


def call(name, arguments, **progress):
    """The call, its keywords (a night's stops) the arguments' last item where they are
    a dict."""
    keywords = arguments[-1] if arguments and isinstance(arguments[-1], dict) else {}
    positional = arguments[:-1] if keywords else arguments
    return getattr(Varnel, name)(*positional, **keywords, **progress)


@pytest.mark.parametrize("name, arguments", LONG_CALLS.values(), ids=LONG_CALLS.keys())
def test_a_long_call_reports_rising_fractions_a_tenth_of_a_second_apart(collections, name,
                                                                        arguments):
    """Catches reports more often than an interval, a stage of the work that reports
    nothing, a fraction that goes down, an end reported twice or early, and an answer
    that the progress changes. The count of reports follows the call's own time, so a
    busy machine or the instrumented build changes the count, not the verdict."""
    reports = Reports()
    answer = call(name, arguments, progress=reports)
    assert answer == call(name, arguments)
    assert_reported_along_the_way(reports)


# Calls whose work is all on the calling thread, a few seconds each in the sanitized
# build: a game whose goal is a few stakes, whose build is most of the call (ranking its
# positions a fifth), the odds on Decimal money, whose build through the interpreter's
# arithmetic is nearly all of it, and the outcomes, whose pass is most of it.
ONE_THREAD_CALLS = {
    "Varnel_Exact_Percentage with a goal of a few stakes": (
        "Varnel_Exact_Percentage", (0.01, 500, 5, 300)),
    "Varnel_Odds on Decimal money": ("Varnel_Odds", (Decimal("0.01"), 60, 6, 30, INF, True)),
    "Varnel_Outcomes": ("Varnel_Outcomes", (*LONG_MONEY, INF, False)),
}
# Margin: the reported share keeps within about a tenth of the processor time spent here
# (the exact-odds benchmark prints the largest lag near the limits); twice that wherever
# the sanitizers or a busy machine weigh the stages otherwise.
LAG = 0.2


@pytest.mark.parametrize("name, arguments", ONE_THREAD_CALLS.values(), ids=ONE_THREAD_CALLS.keys())
def test_the_reported_share_keeps_up_with_the_processor_time_spent(collections, name, arguments):
    # The calling thread's own processor time: what the call did by each report, against
    # all it did in the same run, whatever else the machine ran meanwhile.
    reports, thread = [], threading.get_ident()
    start = time.thread_time()
    call(name, arguments, progress=lambda fraction: reports.append((time.thread_time(), fraction)))
    whole = work_between(start, time.thread_time(), thread)
    assert len(reports) >= 3 and reports[-1][1] == 1.0
    done = [(work_between(start, spent, thread) / whole, fraction) for spent, fraction in reports]
    assert max(share - fraction for share, fraction in done) <= LAG, [
        (round(share, 3), round(fraction, 3)) for share, fraction in done]


@pytest.mark.parametrize("name, arguments", SHORT_CALLS.values(), ids=SHORT_CALLS.keys())
def test_a_short_call_reports_its_end_once(table, name, arguments):
    """Catches a report at the start or at every tick of a call of a few milliseconds.
    Throttled from its start, a call that ends within an interval reports its end alone;
    one that a busy machine stretches beyond an interval is held to the same rhythm."""
    table.base_units = [1, 5]
    reports = Reports()
    call(name, arguments, progress=reports)
    assert reports.end_once() and reports.throttled(), reports.describe()


@pytest.mark.parametrize("name, arguments", SHORT_CALLS.values(), ids=SHORT_CALLS.keys())
def test_none_reports_nothing_and_answers_the_same(name, arguments):
    assert call(name, arguments, progress=None) == call(name, arguments)


def test_a_night_reports_its_sum_in_the_same_fraction_as_its_session(collections):
    """Catches a sum that reports nothing, or its own fraction from 0, or the session's
    share all along: one session solved in a few milliseconds, a thousand of them summed
    in the rest, reported along the way in one rising fraction."""
    reports = Reports()
    Varnel.Varnel_Night(1, 1000, 100, 500, 500, False, 1000, progress=reports)
    assert_reported_along_the_way(reports)
    assert reports.fractions[-2] > 0.25, "the sum moves the fraction on from the session's share"


class Cancelled(Exception):
    """The host's own exception, raised by its callback."""


def raising_at(condition):
    """A progress callable that raises a fresh Cancelled at the first fraction that meets
    `condition`, and keeps it (weakly) with the fractions it was told."""
    def progress(fraction):
        progress.fractions.append(fraction)
        if condition(fraction):
            error = Cancelled(fraction)
            progress.raised = error
            progress.last = weakref.ref(error)
            raise error
    progress.fractions = []
    return progress


@pytest.mark.parametrize("when", ["at the first report", "at the end"])
@pytest.mark.parametrize("name, arguments", LONG_CALLS.values(), ids=LONG_CALLS.keys())
def test_what_the_callback_raises_ends_the_call_unchanged(name, arguments, when):
    progress = raising_at((lambda fraction: True) if when == "at the first report"
                          else (lambda fraction: fraction == 1.0))
    with pytest.raises(Cancelled) as caught:
        call(name, arguments, progress=progress)
    assert caught.value is progress.raised
    assert len(progress.fractions) == 1 or when == "at the end"
    assert progress.fractions[-1] < 1.0 or when == "at the end"
    del caught, progress.raised
    gc.collect()  # the exception's traceback and the callback's frame hold each other
    assert progress.last() is None, "nothing holds the exception once it is handled"


def test_base_exceptions_pass_through_too():
    progress = raising_at(lambda fraction: True)

    def interrupt(fraction):
        raise KeyboardInterrupt("the host's own")

    with pytest.raises(KeyboardInterrupt, match="the host's own"):
        Varnel.Varnel_Exact_Percentage(*LONG_MONEY, progress=interrupt)
    # The module goes on working afterwards.
    with pytest.raises(Cancelled):
        Varnel.Varnel_Exact_Percentage(*LONG_MONEY, progress=progress)
    assert Varnel.Varnel_Exact_Percentage(1, 100, 20, 60) == pytest.approx(44.175565, abs=1e-6)


# ---------------------------------------------------------------------------------
# A window host: the call in a worker thread, a Cancel that sets an event

class Worker:
    """Runs a long exact call in a thread whose callback raises Cancelled once the
    event is set, noting when each report came and whether it saw the event.

    Times are the worker thread's own processor time: what the call did between two
    moments, whatever else the machine ran meanwhile. The thread lives on after the call
    until its time at the cancel has been read: an ended thread has no clock to read, and
    a call that runs apart from the interpreter's lock may end before the reader gets its
    turn."""

    def __init__(self, name, arguments):
        self.cancel, self.reported = threading.Event(), threading.Event()
        self.done, self.clock_read = threading.Event(), threading.Event()
        self.reports = []  # (processor time, fraction, cancel seen)
        self.outcome = self.raised = None
        self.thread = threading.Thread(target=self.run, args=(name, arguments))

    def progress(self, fraction):
        cancelled = self.cancel.is_set()
        self.reports.append((time.thread_time(), fraction, cancelled))
        self.reported.set()
        if cancelled:
            self.raised = Cancelled()
            raise self.raised

    def run(self, name, arguments):
        try:
            call(name, arguments, progress=self.progress)
            self.outcome = "finished"
        except Cancelled as error:
            self.outcome = error
        finally:
            self.ended = time.thread_time()
            self.done.set()
            self.reported.set()
            self.clock_read.wait(60)

    def processor_time(self):
        # Read from another thread, while the worker waits to be read.
        return time.clock_gettime(time.pthread_getcpuclockid(self.thread.ident))

    def work_between(self, earlier, later):
        return work_between(earlier, later, self.thread.ident)

    def collected(self, since):
        """The worker's processor time in the interpreter's collections from `since` on."""
        return collected_between(since, self.ended, self.thread.ident)


def cancel_after_reports(name, arguments, reports):
    worker = Worker(name, arguments)
    worker.thread.start()
    while len(worker.reports) < reports and not worker.done.is_set():
        worker.reported.wait(10)
        worker.reported.clear()
    worker.cancel.set()
    cancelled = worker.processor_time()
    worker.clock_read.set()
    worker.thread.join(60)
    return worker, cancelled


# Margin: ending the call frees its chain, milliseconds here and under 0.1 s of the worker's
# time even with the sanitizers.
FREEING = 0.1


@pytest.mark.parametrize("name, arguments", LONG_CALLS.values(), ids=LONG_CALLS.keys())
def test_a_cancel_from_the_window_ends_the_call_at_the_next_report(collections, name, arguments):
    # The worker's own work, less the interpreter's collections that ran on its thread (at
    # a turn or in its callback, whichever thread's garbage they collect).
    for reports in (1, 2, 3):
        worker, cancelled = cancel_after_reports(name, arguments, reports)
        assert worker.outcome is worker.raised and worker.raised is not None
        seen = [report for report in worker.reports if report[2]]
        assert len(seen) == 1 and worker.reports[-1] is seen[0], "the first report after it"
        assert seen[0][1] < 1.0
        figures = (worker.ended, cancelled, seen[0], worker.collected(cancelled))
        assert worker.work_between(seen[0][0], worker.ended) < FREEING, figures
        assert worker.work_between(cancelled, worker.ended) < INTERVAL + FREEING, figures


# A cancel of a call whose chain is the largest within the limits, some four million
# positions: from near the end of its build on it holds hundreds of MB, which the kernel
# takes tens of milliseconds to take back. Run in an interpreter of its own whose C
# library gives large blocks back to the system as they are freed (as it does for the
# first large blocks of a process), so that freeing costs what it costs a fresh host.
CANCEL_TIMES = """
import json, threading, time, Varnel

class Cancelled(Exception):
    pass

def raise_to_end(name, arguments, at):
    # The processor time of the call's thread from its callback's raise, at the first
    # fraction of at least `at`, to the call's end, and the fraction it raised at.
    times = {}
    def progress(fraction):
        if fraction >= at:
            times["raised"], times["at"] = time.thread_time(), fraction
            raise Cancelled(fraction)
    def run():
        try:
            getattr(Varnel, name)(*arguments, progress=progress)
        except Cancelled:
            times["ended"] = time.thread_time()
    worker = threading.Thread(target=run)
    worker.start()
    worker.join()
    return times["ended"] - times["raised"], times["at"]

# The baseline, in the same run: the same raise at the first report of a small solve,
# whose memory is a few MB.
baseline, _ = raise_to_end("Varnel_Odds", (0.02, 300, 60, 200, float("inf"), False), 0.0)
latency, at = raise_to_end("Varnel_Exact_Percentage", (0.01, 2000, 20, 1300), %r)
print(json.dumps({"baseline": baseline, "latency": latency, "at": at}))
"""
# A fraction by which the chain is built and its solve is under way.
WELL_INTO_THE_SOLVE = 0.7
# Margin: the call ends at the callback's raise, its memory given back apart; within a
# few milliseconds of work here and in the sanitized build, where freeing the chain took
# 20 to 100.
CANCEL = 0.025


def test_a_cancel_of_a_solve_near_the_limits_ends_the_call_at_the_callbacks_raise():
    status, out, err = run_python(CANCEL_TIMES % WELL_INTO_THE_SOLVE, timeout=600,
                                  env={"GLIBC_TUNABLES": "glibc.malloc.mmap_threshold=131072"})
    assert status == 0, err
    figures = json.loads(out.splitlines()[-1])
    assert figures["at"] < 1.0
    assert figures["latency"] <= CANCEL + figures["baseline"], figures


# ---------------------------------------------------------------------------------
# The search: one fraction over its candidates

class Marked(FloatSub):
    """A base unit that notes, when the search asks whether it is eligible, that the
    search has come to it."""

    current = None

    def __le__(self, other):
        Marked.current = self
        return float(self) <= other


def test_the_search_reports_one_fraction_over_its_candidates(table):
    # Two candidates of one size: each has half of the whole.
    first, second = Marked(0.01), Marked(0.01)
    table.base_units = [first, second]
    seen = []

    def progress(fraction):
        seen.append((Marked.current, fraction))

    best, odds = Varnel.Varnel_Best_Base_Unit(CASINO, TABLE, CURRENCY, 100, 10, 40,
                                             progress=progress)
    # A float subclass is solved through the interpreter's arithmetic: the same odds to
    # the last digits.
    assert best is first
    assert odds == pytest.approx(Varnel.Varnel_Odds(0.01, 100, 10, 40, 500, True), rel=1e-12)
    during_first = [fraction for current, fraction in seen if current is first]
    during_second = [fraction for current, fraction in seen[:-1] if current is second]
    assert during_first and during_second, seen
    assert max(during_first) <= 0.5 <= min(during_second) and max(during_second) < 1.0
    assert seen[-1] == (second, 1.0)


class Candidates(list):
    """A sequence of the host's own type, whose length the search does not read."""


@pytest.mark.parametrize("base_units", [
    [1, LONG_MONEY[0], 500, 0.001, 2],
    (LONG_MONEY[0], 2),
    Candidates([LONG_MONEY[0], 2]),
], ids=["a list with candidates not rated", "a tuple", "a sequence of the host's own"])
def test_any_sequence_of_candidates_reports_rising_fractions_ending_at_one(collections, table,
                                                                          base_units):
    table.base_units = base_units
    reports = Reports()
    Varnel.Varnel_Best_Base_Unit(CASINO, TABLE, CURRENCY, *LONG_MONEY[1:], progress=reports)
    assert_reported_along_the_way(reports)


def test_with_no_eligible_candidate_the_search_still_ends_at_one(table):
    table.base_units = [500, 0.001]
    reports = Reports()
    assert Varnel.Varnel_Best_Base_Unit(CASINO, TABLE, CURRENCY, 100, 10, 50,
                                        progress=reports) == (500, None)
    assert reports.fractions == [1.0]


def test_an_empty_list_raises_before_any_report(table):
    table.base_units = []
    reports = Reports()
    with pytest.raises(ValueError):
        Varnel.Varnel_Best_Base_Unit(CASINO, TABLE, CURRENCY, 100, 10, 50, progress=reports)
    assert reports.fractions == []


def test_a_rebound_varnel_odds_is_called_as_ever_without_progress(table, monkeypatch):
    table.base_units = [1, 2]
    own = Varnel.Varnel_Odds
    calls = []

    def rebound(*args, **kwargs):
        calls.append((args, kwargs))
        time.sleep(0.15)  # long enough for the search to report between candidates
        return own(*args, **kwargs)

    monkeypatch.setattr(Varnel, "Varnel_Odds", rebound)
    reports = Reports()
    best, odds = Varnel.Varnel_Best_Base_Unit(CASINO, TABLE, CURRENCY, 100, 10, 50,
                                             progress=reports)
    assert calls == [((unit, 100, 10, 50, 500, True), {}) for unit in (1, 2)]
    assert odds == own(best, 100, 10, 50, 500, True)
    # Each candidate's share is reported once it is rated.
    assert len(reports.fractions) >= 2 and reports.fractions == sorted(reports.fractions)
    assert reports.fractions[-1] == 1.0


def test_a_failing_host_call_ends_the_search_before_any_report(table):
    table.failing = "max_bets"
    reports = Reports()
    with pytest.raises(HostFailure):
        Varnel.Varnel_Best_Base_Unit(CASINO, TABLE, CURRENCY, 100, 10, 50, progress=reports)
    assert reports.fractions == []
