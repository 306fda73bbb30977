"""An exact solve of a chain near the size limit gives the interpreter its turns through
every one of its stretches (the build, the ranking, the count of states and the final
solve), and so do the whole distribution of a large chain (its forward pass) and a long
night (its sum and the list of its results): a thread that ticks every millisecond beside
it, and a handler of SIGINT sent every few milliseconds by another process, never wait
much longer than beside a plain Python loop in the same process; and Ctrl+C ends the solve at once, also late in its
final solve."""

import ctypes
import json

import pytest

from support import STANDIN, TESTS, run_python

# A chain of about three and a half million positions and 380 million states, near the
# state limit: a few seconds of work, many more in the instrumented build, in every
# stretch of which the old solve once held the interpreter for tens to hundreds of
# milliseconds at a time.
NEAR_LIMIT = (0.01, 690, 69, 345)

# Each long call: the solve of the chance near the limit; the whole distribution of a
# chain of about two million positions, a second or so of work; a night whose chain is
# small but whose sum and results are long (about 950 000 net results of 400 sessions);
# a night that stops whose walk is long (about 2.5 billion products of its convolutions);
# the chances of going bust of every bankroll of a night of a thousand sessions.
LONG_CALLS = {
    "the exact chance": f"Varnel.Varnel_Exact_Percentage(*{NEAR_LIMIT!r})",
    "the distribution of one session": "Varnel.Varnel_Outcomes(0.01, 300, 30, 150, float('inf'), False)",
    "a long night": "Varnel.Varnel_Night(0.05, 100, 20, 60, 500, False, 400)",
    "a long night that stops": "Varnel.Varnel_Night(0.05, 100, 20, 60, 500, False, 220, stop_win=20)",
    "the money a long night needs": "Varnel.Varnel_Bankroll(0.5, 100, 20, 60, 500, False, 1000, 1)",
}

MEASURE = """
import gc, json, os, signal, subprocess, sys, threading, time
import Varnel
from support import ProcessorWaits

# Sends SIGINT to its parent every `interval` seconds until it is killed.
SENDER = '''
import os, sys, time
parent, interval = int(sys.argv[1]), float(sys.argv[2])
while True:
    os.kill(parent, 2)
    time.sleep(interval)
'''
SIGNAL_INTERVAL = 0.01

# The processor time of the main thread, which runs the solve. Counted in it, a wait is
# the time the solve itself ran meanwhile; while the machine runs other work in its place,
# the solve and the waiting thread or handler both stand still, and that is not the solve's.
LOOP_CLOCK = time.pthread_getcpuclockid(threading.main_thread().ident)

def now():
    return time.perf_counter(), time.clock_gettime(LOOP_CLOCK)

# The interpreter's collections of cyclic garbage on the main thread, from start to end in
# its processor time: a collection runs as Python code begins there (a signal's handler),
# holding the interpreter meanwhile, and its time is the interpreter's, not the solve's.
collections, collecting = [], []
def note_collection(phase, info):
    if threading.current_thread() is threading.main_thread():
        if phase == "start":
            collecting.append(time.clock_gettime(LOOP_CLOCK))
        elif collecting:
            collections.append((collecting.pop(), time.clock_gettime(LOOP_CLOCK)))
gc.callbacks.append(note_collection)

def longest_gaps(run):
    # The longest wait of a ticking thread for the interpreter, and of SIGINT's handler
    # for its turn, while `run()` runs, in the main thread's processor time less the time
    # the ticking thread, or the process sending the signals, itself waited for a
    # processor: the solve runs on meanwhile, and nothing has asked it for a turn yet.
    ticks, handled, stop, ready = [], [], threading.Event(), threading.Event()
    waits = {"sender": lambda: 0.0}
    signal.signal(signal.SIGINT, lambda number, frame: handled.append((*now(), waits["sender"]())))
    sender = subprocess.Popen([sys.executable, "-c", SENDER, str(os.getpid()), str(SIGNAL_INTERVAL)])
    waits["sender"] = ProcessorWaits(f"/proc/{sender.pid}/schedstat")
    while not handled:
        time.sleep(0.001)
    def tick():
        mine = ProcessorWaits(f"/proc/self/task/{threading.get_native_id()}/schedstat")
        waits["ticker"] = mine
        ready.set()
        while not stop.is_set():
            time.sleep(0.001)
            ticks.append((*now(), mine()))
    ticker = threading.Thread(target=tick)
    ticker.start()
    ready.wait()
    start = (*now(), {name: wait() for name, wait in waits.items()})
    run()
    end = (*now(), {name: wait() for name, wait in waits.items()})
    stop.set()
    ticker.join()
    sender.kill()
    sender.wait()
    time.sleep(0.05)  # signals still pending meet the recording handler
    signal.signal(signal.SIGINT, signal.default_int_handler)
    def collected(earlier, later):
        # Each collection's time within the gap: the waiting thread may have taken its
        # turn in the collector's callback, as the collection began.
        return sum(max(0.0, min(stop, later) - max(begin, earlier)) for begin, stop in collections)
    def longest(times, name):
        during = ([start[:2] + (start[2][name],)] + [t for t in times if start[0] <= t[0] <= end[0]]
                  + [end[:2] + (end[2][name],)])
        return max(max(0.0, (later[1] - earlier[1]) - (later[2] - earlier[2])
                       - collected(earlier[1], later[1]))
                   for earlier, later in zip(during, during[1:]))
    return end[0] - start[0], longest(ticks, "ticker"), longest(handled, "sender")

def plain_loop(seconds):
    def run():
        end = time.perf_counter() + seconds
        while time.perf_counter() < end:
            pass
    return run

def interrupted_after(call, seconds):
    # How long after SIGINT, raised by a timer thread, the call ended with KeyboardInterrupt,
    # in the main thread's processor time.
    raised = []
    def send():
        raised.append(now())
        os.kill(os.getpid(), signal.SIGINT)
    threading.Timer(seconds, send).start()
    try:
        call()
    except KeyboardInterrupt:
        return now()[1] - raised[0][1]
    return None

# The answer is kept until the next call: freeing a night's million results is the
# interpreter's own work, done after the call.
answer = [None]
solve = lambda: answer.__setitem__(0, %s)
took, solve_gap, solve_signal_gap = longest_gaps(solve)
# The baseline: the same waits beside plain Python, as long as the solve (at most 10 s).
_, plain_gap, plain_signal_gap = longest_gaps(plain_loop(min(took, 10.0)))
# A KeyboardInterrupt raised in a callback of the collector would not be passed on.
gc.callbacks.remove(note_collection)
def solve_again_and_again():
    while True:
        solve()

# What freeing an answer takes, in the solve's processor time as the latency is: a call
# that Ctrl+C ends frees what it has built of its answer, as plain Python would free a
# list it was building.
start = now()[1]
answer[0] = None
freeing = now()[1] - start
# Late in a solve, in its final stretch.
latency = interrupted_after(solve_again_and_again, 0.9 * took)
print(json.dumps({"took": took, "solve_gap": solve_gap, "plain_gap": plain_gap,
                  "solve_signal_gap": solve_signal_gap, "plain_signal_gap": plain_signal_gap,
                  "latency": latency, "freeing": freeing}))
"""


# Each wait, in the solve's processor time, is held against the same wait beside a plain
# Python loop in the same process, so that what the machine's scheduling costs comes on top.
# The instrumented build runs every allocation of the interpreter through the sanitizer's
# allocator, which now and then stops the thread that frees for tens of milliseconds to
# recycle its quarantine: a long night makes and drops millions of objects with the lock
# held, and there its waits are given three times the room.
SANITIZED = hasattr(ctypes.CDLL(None), "__sanitizer_get_current_allocated_bytes")
ROOM = 3 if SANITIZED else 1
# Margin: 50 ms for a ticking thread is the promise, a turn well within what a window may freeze.
THREAD_MARGIN = 0.05 * ROOM
# Margin: 100 ms for SIGINT's handler, ten of the sender's periods, between two handlings.
SIGNAL_MARGIN = 0.1 * ROOM
# Margin: 100 ms from Ctrl+C to the solve's end is a wait a user does not feel.
LATENCY = 0.1
# Margin: freeing a list is memory's work; on a loaded machine, with the sanitizer's
# quarantine, two frees of a night's answer a second apart took 0.24 and 0.43 s.
FREEING_VARIATION = 2.0


@pytest.fixture(scope="module", params=LONG_CALLS.values(), ids=LONG_CALLS.keys())
def near_limit_solve(request):
    status, out, err = run_python(MEASURE % request.param, path=(STANDIN, TESTS), timeout=600)
    assert status == 0, out + err
    figures = json.loads(out.splitlines()[-1])
    latency = figures["latency"]
    print(f"solve took {figures['took']:.2f} s; in its processor time, longest wait of the ticker "
          f"{figures['solve_gap'] * 1000:.1f} ms (beside plain Python "
          f"{figures['plain_gap'] * 1000:.1f} ms), of SIGINT's handler "
          f"{figures['solve_signal_gap'] * 1000:.1f} ms (beside plain Python "
          f"{figures['plain_signal_gap'] * 1000:.1f} ms); Ctrl+C ended it after "
          + ("no KeyboardInterrupt" if latency is None else f"{latency * 1000:.1f} ms")
          + f", freeing an answer took {figures['freeing'] * 1000:.1f} ms")
    return figures


def test_another_thread_waits_no_longer_than_beside_plain_python(near_limit_solve):
    assert near_limit_solve["solve_gap"] <= THREAD_MARGIN + near_limit_solve["plain_gap"], \
        near_limit_solve


def test_signals_are_handled_through_every_stretch_of_the_solve(near_limit_solve):
    # SIGINT arrives every 10 ms from the start of the solve to its end.
    assert (near_limit_solve["solve_signal_gap"]
            <= SIGNAL_MARGIN + near_limit_solve["plain_signal_gap"]), near_limit_solve


def test_ctrl_c_ends_a_near_limit_solve_at_once(near_limit_solve):
    # SIGINT is sent late in a solve, by its own time, in its final stretch; beyond the
    # longest wait the machine gave a plain loop, freeing what it made of its answer (at
    # most a whole one) may come on top.
    assert near_limit_solve["latency"] is not None, "the solve ended without KeyboardInterrupt"
    assert near_limit_solve["latency"] <= (
        LATENCY + near_limit_solve["plain_gap"]
        + FREEING_VARIATION * near_limit_solve["freeing"]), near_limit_solve
