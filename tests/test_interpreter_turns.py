"""Long native loops give the interpreter its turns as its own loop would: beside an
estimate, an endless session or the wait for the light check, another thread of the
host gets about as many turns as it gets beside the same loop in plain Python, with no
long gap, and Ctrl+C ends the loop at once, whatever the host's callables are made of."""

import json
import textwrap

import pytest

from support import REFERENCE, STANDIN, TESTS, run_python

# A ticker thread, as a host's window thread: it sleeps 10 ms and ticks while a loop runs.
# The loops of plain Python and of the module take turns in short windows, so that a
# change in the machine's load meets both alike; each window ends when a timer thread
# interrupts its loop, so that both are measured over the time they ran.
TICKER = """
import _thread, json, os, signal, sys, threading, time, types, itertools
import Varnel, Rondaro, plain_varnel

# The processor time of the main thread, which runs the loops. Counted in it, a stretch
# is the time the loop itself ran; while the machine runs other work in its place, the
# loop and the ticker both wait, and that wait is not the loop's.
LOOP_CLOCK = time.pthread_getcpuclockid(threading.main_thread().ident)

def loop_time():
    return time.clock_gettime(LOOP_CLOCK)

def until(end, endless):
    # Runs a call that never ends until `end`, when a timer thread interrupts it.
    threading.Timer(max(0.0, end - time.perf_counter()), _thread.interrupt_main).start()
    try:
        endless()
    except KeyboardInterrupt:
        pass

def turns_beside(endless_of, rounds, seconds):
    # For plain Python and then the module, in `rounds` windows of `seconds` each: the
    # ticks, the seconds they came in and the longest stretch of the loop's processor time
    # in which the ticker did not tick.
    stamps, stop = [], threading.Event()
    def tick():
        while not stop.is_set():
            time.sleep(0.01)
            stamps.append((time.perf_counter(), loop_time()))
    ticker = threading.Thread(target=tick)
    ticker.start()
    windows = {plain_varnel: [], Varnel: []}
    for _ in range(rounds):
        for implementation, measured in windows.items():
            start, start_time = time.perf_counter(), loop_time()
            until(start + seconds, endless_of(implementation))
            measured.append((start, start_time, time.perf_counter(), loop_time()))
    stop.set()
    ticker.join()
    def turns(measured):
        # A window's ticks are counted from its first tick to its last, so that where its
        # start and end fall in a tick's period does not count; a window with fewer than
        # two ticks counts whole, without a tick.
        ticks = elapsed = longest = 0
        for start, start_time, end, end_time in measured:
            inside = [(stamp, used) for stamp, used in stamps if start <= stamp <= end]
            if len(inside) >= 2:
                ticks += len(inside) - 1
                elapsed += inside[-1][0] - inside[0][0]
            else:
                elapsed += end - start
            points = [start_time, *(used for _, used in inside), end_time]
            longest = max(longest, *(b - a for a, b in zip(points, points[1:])))
        return ticks, elapsed, longest
    return turns(windows[plain_varnel]), turns(windows[Varnel])

def interrupted_after(endless, seconds=0.3):
    # How long after SIGINT, raised by a timer thread, the loop ended with
    # KeyboardInterrupt: in seconds and in the loop's processor time; None if it ended
    # otherwise.
    raised = []
    def send():
        raised.append((time.perf_counter(), loop_time()))
        os.kill(os.getpid(), signal.SIGINT)
    threading.Timer(seconds, send).start()
    try:
        endless()
    except KeyboardInterrupt:
        return time.perf_counter() - raised[0][0], loop_time() - raised[0][1]
    return None

# The host's table for a live session that waits for the light check forever.
Rondaro.configure_table("Casino", "Table", bankroll=100)
Varnel.time = types.SimpleNamespace(time=time.time, sleep=lambda seconds: None)
plain_varnel.Oddsmere = Varnel.Oddsmere = types.SimpleNamespace(
    spin_wheel=itertools.repeat(2).__next__)

def light_wait_of(module):
    def wait():
        Varnel.Varnel_Strategy("Casino", "Table", "EUR", 1, 100, 10, 50, "V1", "a@b.c", "v", False)
    def plain_wait():
        while Rondaro.is_light("Casino", "Table"):
            pass
    return wait if module else plain_wait
"""

# Each loop, run by the module and by plain Python until it is interrupted: the estimate
# on the stand-in's own wheel (Python code), a session that never ends on a wheel of plain
# C code, quick or slow, and the light check answered by C code.
LOOPS = {
    "an estimate on the stand-in's wheel": """
        import Oddsmere
        Varnel.Oddsmere = plain_varnel.Oddsmere = Oddsmere
        def endless_of(implementation):
            def endless():
                while True:
                    implementation.Varnel_Percentage(1, 100, 10, 50, True)
            return endless
    """,
    "a session that never ends on a wheel of plain C code": """
        def endless_of(implementation):
            return lambda: implementation.Varnel_Simulator(1.0, 100.0, float("inf"), 50.0)
    """,
    "a session that never ends on a slow wheel of plain C code": """
        import functools
        # About 70 us a spin, all of it in C: a loop that turned every so many spins
        # instead of every so much time would leave the ticker waiting for tens of ms.
        plain_varnel.Oddsmere = Varnel.Oddsmere = types.SimpleNamespace(
            spin_wheel=functools.partial(min, range(2, 3000)))
        def endless_of(implementation):
            return lambda: implementation.Varnel_Simulator(1.0, 100.0, float("inf"), 50.0)
    """,
    "the light check answered by C code": """
        Rondaro.is_light = max
        def endless_of(implementation):
            return light_wait_of(implementation is Varnel)
    """,
}


def measured(loop, measure):
    code = TICKER + textwrap.dedent(loop) + measure
    status, out, err = run_python(code, path=(STANDIN, TESTS, REFERENCE), timeout=120)
    assert status == 0, out + err
    return json.loads(out.splitlines()[-1])


# Beside either loop a tick comes about 15 ms after the last: the 10 ms sleep, then the
# interpreter's 5 ms switch interval; the longest stretch without one is about a tick.
# Margin: a turn every 0.5 ms costs 3 % of the rate, every 5 ms a fifth; one run's agree within 5 %.
SHARE_OF_PLAIN_TICKS = 0.9
# Margin: 35 ms beyond plain Python's longest stretch is the 50 ms a window may freeze unseen.
EXTRA_GAP = 0.035


@pytest.mark.parametrize("loop", LOOPS.values(), ids=LOOPS.keys())
def test_another_thread_runs_as_beside_the_same_loop_in_plain_python(loop):
    (plain_ticks, plain_seconds, plain_gap), (ticks, seconds, longest_gap) = measured(loop, """
print(json.dumps(turns_beside(endless_of, rounds=6, seconds=0.25)))
""")
    share = (ticks / seconds) / (plain_ticks / plain_seconds)
    figures = (f"{ticks} ticks in {seconds:.3f} s, longest gap {longest_gap * 1000:.1f} ms; "
               f"beside plain Python {plain_ticks} in {plain_seconds:.3f} s, "
               f"longest gap {plain_gap * 1000:.1f} ms; rate {share:.3f} of plain Python's")
    print(figures)
    assert share >= SHARE_OF_PLAIN_TICKS, figures
    assert longest_gap <= plain_gap + EXTRA_GAP, figures


# Plain Python ends each of these loops within a few instructions; the module's loop runs
# on to its next turn, at most half a millisecond and a step away, and unwinds.
# Margin: 0.1 s (loop's time; in seconds, beyond plain Python's) is 200 turns, not felt by a user.
LATENCY = 0.1


@pytest.mark.parametrize("loop", LOOPS.values(), ids=LOOPS.keys())
def test_ctrl_c_ends_the_loop_at_once(loop):
    plain, module = measured(loop, """
print(json.dumps([interrupted_after(endless_of(plain_varnel)), interrupted_after(endless_of(Varnel))]))
""")
    assert plain is not None and module is not None, "the loop ended without KeyboardInterrupt"
    (plain_seconds, _), (seconds, loop_seconds) = plain, module
    figures = (f"SIGINT ended the loop after {seconds * 1000:.1f} ms, {loop_seconds * 1000:.1f} ms "
               f"of the loop's time; plain Python's after {plain_seconds * 1000:.1f} ms")
    print(figures)
    assert loop_seconds <= LATENCY, figures
    assert seconds <= plain_seconds + LATENCY, figures
