"""Long native loops give the interpreter its turns as its own loop would: beside an
estimate, an endless session or the wait for the light check, another thread of the
host that asks for its turn waits about as long as beside the same loop in plain Python,
with no long wait, and Ctrl+C ends the loop at once, whatever the host's callables are
made of."""

import json
import textwrap

import pytest

from support import REFERENCE, STANDIN, TESTS, run_python

# A thread of the host that wants the interpreter all the time: as soon as it has had its
# turn it lets the interpreter go and asks again. The loops of plain Python and of the
# module take turns in short windows; each window ends when a timer thread interrupts its
# loop, so that both are measured over the time they ran.
MEASURES = """
import _thread, json, os, signal, sys, threading, time, types, itertools
import Varnel, Rondaro, plain_varnel
from support import ProcessorWaits

# The processor time of the main thread, which runs the loops. Counted in it, a wait is
# the time the loop itself ran meanwhile; while the machine runs other work in the loop's
# place, the loop and the waiting thread both stand still, and that is not the loop's.
LOOP_CLOCK = time.pthread_getcpuclockid(threading.main_thread().ident)
# The interpreter's switch interval while a thread waits for its turn: a waiting thread
# asks for the interpreter after this long, so that what it then waits is the loop's
# rhythm and not the interval. Plain Python hands over at its next instruction.
ASKING_AFTER = 0.0001

def loop_time():
    return time.clock_gettime(LOOP_CLOCK)

def until(end, endless):
    # Runs a call that never ends until `end`, when a timer thread interrupts it.
    threading.Timer(max(0.0, end - time.perf_counter()), _thread.interrupt_main).start()
    try:
        endless()
    except KeyboardInterrupt:
        pass

def waits_beside(endless_of, rounds, seconds):
    # For plain Python and then the module, in `rounds` windows of `seconds` each: the
    # waits of the asking thread for its turn, each in the loop's processor time less the
    # time the asking thread waited for a processor (while it waits for one, the loop runs
    # on unasked); a wait that spans two windows is left out. Per implementation: the
    # loop's time per turn over its windows (a window without a turn counts all its time
    # against none) and the longest wait.
    interval = sys.getswitchinterval()
    sys.setswitchinterval(ASKING_AFTER)
    stop, ready, window = threading.Event(), threading.Event(), [(0, None)]
    waits = {plain_varnel: [], Varnel: []}
    def ask():
        asking.append(ProcessorWaits(f"/proc/self/task/{threading.get_native_id()}/schedstat"))
        ready.set()
        last = (window[0][0], loop_time(), asking[0]())
        while not stop.is_set():
            time.sleep(0)  # lets the interpreter go, and asks for it again
            number, implementation = window[0]
            now = (number, loop_time(), asking[0]())
            if implementation is not None and number == last[0]:
                waits[implementation].append(max(0.0, (now[1] - last[1]) - (now[2] - last[2])))
            last = now
    asking = []
    asker = threading.Thread(target=ask)
    asker.start()
    ready.wait()
    spent = {plain_varnel: 0.0, Varnel: 0.0}
    for _ in range(rounds):
        for implementation in (plain_varnel, Varnel):
            before = (loop_time(), asking[0]())
            window[0] = (window[0][0] + 1, implementation)
            until(time.perf_counter() + seconds, endless_of(implementation))
            window[0] = (window[0][0] + 1, None)
            spent[implementation] += (loop_time() - before[0]) - (asking[0]() - before[1])
    stop.set()
    asker.join()
    sys.setswitchinterval(interval)
    return [(len(waits[kind]), spent[kind] / max(len(waits[kind]), 1),
             max(waits[kind], default=spent[kind])) for kind in (plain_varnel, Varnel)]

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
        # instead of every so much time would leave a waiting thread waiting for tens of ms.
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
    code = MEASURES + textwrap.dedent(loop) + measure
    status, out, err = run_python(code, path=(STANDIN, TESTS, REFERENCE), timeout=120)
    assert status == 0, out + err
    return json.loads(out.splitlines()[-1])


# The module's loop takes a turn about every half millisecond of its time, so that a thread
# that asks waits about half of that on average beyond what it waits beside plain Python.
# Margin: a wait two turns longer is a loop that turns late; turning every 5 ms adds 2.5 ms.
EXTRA_PER_TURN = 0.001
# Margin: 35 ms beyond plain Python's longest wait is the 50 ms a window may freeze unseen.
EXTRA_GAP = 0.035


@pytest.mark.parametrize("loop", LOOPS.values(), ids=LOOPS.keys())
def test_another_thread_runs_as_beside_the_same_loop_in_plain_python(loop):
    """Catches a loop that takes its turns too seldom, by steps in place of time, or not
    at all, and a long stretch without one. The waits are counted in the loop's own
    processor time less the waiting thread's own waits for a processor, so that a busy
    machine leaves them as they are."""
    (plain_turns, plain_per_turn, plain_gap), (turns, per_turn, longest_gap) = measured(loop, """
print(json.dumps(waits_beside(endless_of, rounds=6, seconds=0.25)))
""")
    figures = (f"{turns} turns, {per_turn * 1000:.3f} ms of the loop's time each, the longest "
               f"wait {longest_gap * 1000:.1f} ms; beside plain Python {plain_turns} turns, "
               f"{plain_per_turn * 1000:.3f} ms each, the longest {plain_gap * 1000:.1f} ms")
    print(figures)
    assert per_turn <= plain_per_turn + EXTRA_PER_TURN, figures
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
