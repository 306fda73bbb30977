"""An exact solve of a large chain gives the interpreter its turns through every one of
its stretches (the build, the ranking, the count of states and the final solve): a
thread that ticks every millisecond beside it never waits much longer than beside a
plain Python loop in the same process, and Ctrl+C ends the solve at once."""

import json

import pytest

from support import STANDIN, TESTS, run_python

# A chain of about two million positions and two hundred million states: a second or so
# of work, several in the instrumented build, in every stretch of which the old solve
# once held the interpreter for tens to hundreds of milliseconds at a time.
LARGE = (0.01, 300, 30, 150)

MEASURE = """
import json, os, signal, sys, threading, time
import Varnel

def longest_gap(run):
    ticks, stop = [], threading.Event()
    def tick():
        while not stop.is_set():
            time.sleep(0.001)
            ticks.append(time.perf_counter())
    ticker = threading.Thread(target=tick)
    ticker.start()
    start = time.perf_counter()
    run()
    took = time.perf_counter() - start
    stop.set()
    ticker.join()
    return took, max(later - earlier for earlier, later in zip(ticks, ticks[1:]))

def plain_loop(seconds):
    def run():
        end = time.perf_counter() + seconds
        while time.perf_counter() < end:
            pass
    return run

def interrupted_after(call, seconds):
    # How long after SIGINT, raised by a timer thread, the call ended with KeyboardInterrupt.
    raised = []
    def send():
        raised.append(time.perf_counter())
        os.kill(os.getpid(), signal.SIGINT)
    threading.Timer(seconds, send).start()
    try:
        call()
    except KeyboardInterrupt:
        return time.perf_counter() - raised[0]
    return None

money = %r
solve = lambda: Varnel.Varnel_Exact_Percentage(*money)
took, solve_gap = longest_gap(solve)
_, plain_gap = longest_gap(plain_loop(took))
def solve_again_and_again():
    while True:
        solve()

latency = interrupted_after(solve_again_and_again, took / 2)
print(json.dumps({"took": took, "solve_gap": solve_gap, "plain_gap": plain_gap,
                  "latency": latency}))
"""


@pytest.fixture(scope="module")
def large_solve():
    status, out, err = run_python(MEASURE % (LARGE,), path=(STANDIN, TESTS), timeout=300)
    assert status == 0, out + err
    return json.loads(out.splitlines()[-1])


def test_another_thread_waits_no_longer_than_beside_plain_python(large_solve):
    # The promise is a turn well within 50 ms; whatever the machine's own scheduling
    # costs a thread beside a plain loop in this run comes on top of that.
    assert large_solve["solve_gap"] <= 0.05 + large_solve["plain_gap"], large_solve


def test_ctrl_c_ends_a_large_solve_at_once(large_solve):
    # SIGINT is sent halfway through a solve, by its own time; it must end the solve
    # within 100 ms, beyond the longest wait the machine gave a plain loop.
    assert large_solve["latency"] is not None, "the solve ended without KeyboardInterrupt"
    assert large_solve["latency"] <= 0.1 + large_solve["plain_gap"], large_solve
