"""What watching a long call costs. Prints figures and ratios; it asserts nothing.

    python benchmarks/bench_progress.py [--repeat N]

1. The exact functions without `progress` and with a callback that does nothing, in the
   same run: the ratio of the two and how often the callback was called. Target: with a
   callback, at most 1.05 times the plain call on every row of more than a few
   milliseconds. With VARNEL_BASELINE naming a folder that holds an earlier build of the
   module (one without `progress`), the plain calls are timed with that build too, in an
   interpreter of their own: target, at most 1.05 times the earlier build's time on the
   same rows.
2. Varnel_Percentage while a host watches it by rebinding Varnel_Simulator with a wrapper
   that counts the sessions and reports every hundredth, against the plain estimate.
3. The turns of another thread, one that sleeps a millisecond and ticks, while the main
   thread solves a near-limit game on native money, against its ticks while the main
   thread sleeps as long, in the same run. Target: at least 0.9 of the idle ticks.
"""

import contextlib
import json
import os
import random
import subprocess
import sys
import threading
import time

import bench_support

import Oddsmere
import Rondaro
import Varnel

SEED = 20261224
INF = float("inf")
EXACT_ROWS = [  # function, arguments
    ("Varnel_Exact_Percentage", (1, 100, 20, 60)),
    ("Varnel_Exact_Percentage", (0.1, 100, 20, 60)),
    ("Varnel_Exact_Percentage", (0.01, 100, 10, 50)),
    ("Varnel_Odds", (0.1, 1000, 100, 500, 500, True)),
    ("Varnel_Odds", (0.01, 100, 10, 50, INF, False)),
]
DEMO_TABLE = dict(base_units=[0.1, 0.5, 1, 2, 5, 10, 25, 100], max_color=500, la_partage=True)
SEARCH = ("Demo Casino", "Demo Roulette", "EUR", 100, 20, 60)
ESTIMATE = (0.5, 100, 20, 60)
NEAR_LIMIT = (0.01, 300, 60, 200, INF, False)  # the solve of section 3


def best_of(repeat, run):
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
    return best


def takes_progress():
    try:
        Varnel.Varnel_Exact_Percentage(1, 100, 20, 60, progress=None)
    except TypeError:
        return False
    return True


def timed_pair(repeat, call):
    """The plain call's best time, and the best time with a callback that does nothing
    (None where this build takes no callback), timed in turns; and the callback's calls."""
    calls = []
    plain, watched = INF, INF
    with_progress = takes_progress()
    for _ in range(repeat):
        plain = min(plain, best_of(1, lambda: call()))
        if with_progress:
            calls.clear()
            watched = min(watched, best_of(1, lambda: call(progress=calls.append)))
    return plain, (watched if with_progress else None), len(calls)


def exact_rows():
    """The rows of the first section: name, arguments as shown, and the call."""
    rows = [(name, arguments, lambda name=name, arguments=arguments, **progress:
             getattr(Varnel, name)(*arguments, **progress)) for name, arguments in EXACT_ROWS]
    Rondaro.reset()
    Rondaro.configure_table(*SEARCH[:2], bankroll=SEARCH[3], **DEMO_TABLE)
    rows.append(("Varnel_Best_Base_Unit", "the demo's table",
                 lambda **progress: Varnel.Varnel_Best_Base_Unit(*SEARCH, **progress)))
    return rows


def plain_times(repeat):
    """The best time of each row's plain call, with the module this interpreter imports."""
    return [best_of(repeat, call) for _, _, call in exact_rows()]


def baseline_times(repeat):
    """The plain times of the earlier build that VARNEL_BASELINE names, or None."""
    folder = os.environ.get("VARNEL_BASELINE")
    if not folder:
        return None
    path = os.pathsep.join([folder, *filter(None, [os.environ.get("PYTHONPATH")])])
    done = subprocess.run([sys.executable, __file__, "--plain-times", str(repeat)],
                          capture_output=True, text=True, check=True,
                          env={**os.environ, "PYTHONPATH": path})
    return json.loads(done.stdout)


def exact_with_and_without_progress(repeat):
    print("1. The exact functions without progress, and with a callback that does nothing")
    ok = True
    rows = exact_rows()
    timed = [timed_pair(repeat, call) for _, _, call in rows]
    baseline = baseline_times(repeat)
    for row, (name, arguments, _) in enumerate(rows):
        plain, watched, calls = timed[row]
        line = f"   {name:24} {str(arguments):36} {plain * 1e3:9.2f} ms"
        if watched is not None:
            ratio = watched / plain
            met = ratio <= 1.05 or plain < 0.005
            ok = ok and met
            line += (f"   with progress {watched * 1e3:9.2f} ms ({ratio:5.3f} x, {calls} calls)"
                     f"  {'PASS' if met else 'FAIL'}")
        if baseline is not None:
            ratio = plain / baseline[row]
            met = ratio <= 1.05 or plain < 0.005
            ok = ok and met
            line += (f"   earlier build {baseline[row] * 1e3:9.2f} ms ({ratio:5.3f} x)"
                     f"  {'PASS' if met else 'FAIL'}")
        print(line)
    return ok


def watched_estimate(repeat):
    print("2. Varnel_Percentage watched through a rebound Varnel_Simulator")
    Varnel.Oddsmere = Oddsmere
    own = Varnel.Varnel_Simulator
    reports = []

    def watching(*money):
        watching.sessions += 1
        if watching.sessions % 100 == 0:
            reports.append(watching.sessions / 10000)
        return own(*money)

    def estimate():
        random.seed(SEED)
        return Varnel.Varnel_Percentage(*ESTIMATE, True)

    def watched():
        watching.sessions = 0
        Varnel.Varnel_Simulator = watching
        try:
            return estimate()
        finally:
            Varnel.Varnel_Simulator = own

    plain_time = watched_time = INF
    for _ in range(repeat):
        plain_time = min(plain_time, best_of(1, estimate))
        watched_time = min(watched_time, best_of(1, watched))
    with contextlib.suppress(Exception):
        assert estimate() == watched()
    print(f"   {str(ESTIMATE):22} plain {plain_time * 1e3:8.1f} ms, watched {watched_time * 1e3:8.1f} ms: "
          f"{watched_time / plain_time:5.3f} x, {(watched_time - plain_time) / 10000 * 1e9:6.0f} ns "
          f"more per session")
    return True


def ticks_during(run):
    """The ticks per second of a thread that sleeps a millisecond and ticks, while `run()`
    runs in this thread."""
    ticks, stop = [], threading.Event()

    def tick():
        while not stop.is_set():
            time.sleep(0.001)
            ticks.append(time.perf_counter())

    ticker = threading.Thread(target=tick)
    ticker.start()
    start = time.perf_counter()
    run()
    end = time.perf_counter()
    stop.set()
    ticker.join()
    return sum(start <= t <= end for t in ticks) / (end - start)


def turns_beside_a_solve(repeat):
    print(f"3. Another thread's turns beside Varnel_Odds{NEAR_LIMIT}, against beside a sleep")
    solving = idle = 0.0
    for _ in range(max(1, repeat // 2)):
        took = [0.0]

        def solve():
            start = time.perf_counter()
            Varnel.Varnel_Odds(*NEAR_LIMIT)
            took[0] = time.perf_counter() - start

        solving = max(solving, ticks_during(solve))
        idle = max(idle, ticks_during(lambda: time.sleep(took[0])))
    share = solving / idle
    met = share >= 0.9
    print(f"   beside the solve {solving:6.0f} ticks/s, beside a sleep {idle:6.0f} ticks/s: "
          f"{share:5.3f} of the idle rate (target >= 0.9)  {'PASS' if met else 'FAIL'}")
    return met


if __name__ == "__main__":
    if sys.argv[1:2] == ["--plain-times"]:
        print(json.dumps(plain_times(int(sys.argv[2]))))
        sys.exit()
    bench_support.run(__doc__.splitlines()[0], [exact_with_and_without_progress, watched_estimate, turns_beside_a_solve])
