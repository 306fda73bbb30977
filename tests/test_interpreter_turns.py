"""Long native loops give the interpreter its turns as its own loop would: beside an
estimate, an endless session or the wait for the light check, another thread of the
host gets about as many turns as it gets beside the same loop in plain Python, with no
long gap, and Ctrl+C ends the loop at once, whatever the host's callables are made of."""

import json
import textwrap

import pytest

from support import REFERENCE, STANDIN, TESTS, run_python

# A ticker thread, as a host's window thread: it sleeps 10 ms and ticks, for as long as
# `run(end)` runs. Its ticks and its longest gap are what a loop left it.
TICKER = """
import _thread, json, os, signal, sys, threading, time, types, itertools
import Varnel, Rondaro, plain_varnel

def ticks_beside(run, seconds):
    ticks, stop = [], threading.Event()
    def tick():
        while not stop.is_set():
            time.sleep(0.01)
            ticks.append(time.perf_counter())
    ticker = threading.Thread(target=tick)
    ticker.start()
    run(time.perf_counter() + seconds)
    stop.set()
    ticker.join()
    gaps = [later - earlier for earlier, later in zip(ticks, ticks[1:])]
    return len(ticks), max(gaps, default=seconds)

def until(end, endless):
    # Runs a call that never ends until `end`, when a timer thread interrupts it.
    threading.Timer(max(0.0, end - time.perf_counter()), _thread.interrupt_main).start()
    try:
        endless()
    except KeyboardInterrupt:
        pass

def interrupted_after(endless, seconds=0.3):
    # How long after SIGINT, raised by a timer thread, the loop ended with KeyboardInterrupt.
    raised = []
    def send():
        raised.append(time.perf_counter())
        os.kill(os.getpid(), signal.SIGINT)
    threading.Timer(seconds, send).start()
    try:
        endless()
    except KeyboardInterrupt:
        return time.perf_counter() - raised[0]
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

# Each loop, run by the module and by plain Python: the estimate on the stand-in's own
# wheel (Python code), a session that never ends on a wheel of plain C code, and the
# light check answered by C code.
LOOPS = {
    "an estimate on the stand-in's wheel": """
        import Oddsmere
        Varnel.Oddsmere = plain_varnel.Oddsmere = Oddsmere
        def loop_of(implementation):
            def run(end):
                while time.perf_counter() < end:
                    implementation.Varnel_Percentage(1, 100, 10, 50, True)
            return run
        def endless_of(implementation):
            def endless():
                while True:
                    implementation.Varnel_Percentage(1, 100, 10, 50, True)
            return endless
    """,
    "a session that never ends on a wheel of plain C code": """
        def endless_of(implementation):
            return lambda: implementation.Varnel_Simulator(1.0, 100.0, float("inf"), 50.0)
        def loop_of(implementation):
            return lambda end: until(end, endless_of(implementation))
    """,
    "the light check answered by C code": """
        Rondaro.is_light = max
        def endless_of(implementation):
            return light_wait_of(implementation is Varnel)
        def loop_of(implementation):
            return lambda end: until(end, endless_of(implementation))
    """,
}


def measured(loop, measure):
    code = TICKER + textwrap.dedent(loop) + measure
    status, out, err = run_python(code, path=(STANDIN, TESTS, REFERENCE), timeout=120)
    assert status == 0, out + err
    return json.loads(out.splitlines()[-1])


# A loop that starves the other thread leaves it a few ticks in a hundred; a machine busy
# with other work can cost a fair loop a tenth of them now and then, so a measurement is
# made up to three times, the plain loop and the module's one after the other.
ATTEMPTS = 3


@pytest.mark.parametrize("loop", LOOPS.values(), ids=LOOPS.keys())
def test_another_thread_runs_as_beside_the_same_loop_in_plain_python(loop):
    measurements = []
    for _ in range(ATTEMPTS):
        (plain_ticks, _), (ticks, longest_gap) = measured(loop, """
print(json.dumps([ticks_beside(loop_of(plain_varnel), 1.5), ticks_beside(loop_of(Varnel), 1.5)]))
""")
        measurements.append((ticks, plain_ticks, longest_gap))
        if ticks >= 0.9 * plain_ticks and longest_gap <= 0.05:
            break
    else:
        pytest.fail(f"ticks, ticks beside plain Python, longest gap: {measurements}")


@pytest.mark.parametrize("loop", LOOPS.values(), ids=LOOPS.keys())
def test_ctrl_c_ends_the_loop_at_once(loop):
    latencies = []
    for _ in range(ATTEMPTS):
        latency = measured(loop, """
print(json.dumps(interrupted_after(endless_of(Varnel))))
""")
        assert latency is not None, "the loop ended without KeyboardInterrupt"
        latencies.append(latency)
        if latency <= 0.1:
            break
    else:
        pytest.fail(f"SIGINT took {latencies} s to end the loop")
