"""How fast the exact odds are against the estimate they replace, and how much memory they
take. Prints figures and ratios; it asserts nothing.

    python benchmarks/bench_exact.py [--repeat N]

1. For each value set, in one run: the time of Varnel_Exact_Percentage against one
   Varnel_Percentage of the same values on the stand-in's wheel (random.randint), and
   the solve's peak memory, measured in a fresh interpreter of its own. Targets: the
   exact answer takes less time on every row; at least 100 times less on the first two
   rows, and 10 times less on the fourth.
2. Varnel_Best_Base_Unit against Varnel_Optimal_Base_Unit on the demo's table: its base
   units, money values (100, 20, 60), maximum colour bet and La Partage rule.
3. The whole distributions, at a maximum colour bet of 500: Varnel_Outcomes against
   Varnel_Odds on every row (target: at most twice its time), and what a night of 100
   sessions (Varnel_Night) costs beyond Varnel_Outcomes on the rows NIGHT_ROWS (target: at
   most 50 ms).
4. Two threads, each solving a near-limit game at once, against one such solve alone, in
   the same run. Target: at most 1.2 times the one solve.
5. Varnel_Best_Base_Unit on native money, on the demo's table and on a larger one, against
   the same search one candidate at a time (each eligible base unit's Varnel_Odds, one
   after another) in the same run. The ideal time is the larger of that serial time over
   the cores the search can use and the longest single candidate's solve. Target: at least
   60 % of the ideal speed-up (ideal time / search time >= 0.6).
6. A night that stops and the money a night needs, on the rows NIGHT_ROWS, each against
   Varnel_Night(..., 100) of the same values in the same run: the night of 100 sessions
   with both stops of stops_of (target: at most 2 times the night without), and with each of
   them alone (shown, no target); Varnel_Bankroll(..., 100, 1) (target: at most 5 times).
   Both run on one core.
7. Varnel_Map of 20 goals by 20 loss limits (5 to 100 each) at base unit 0.1, balance 100,
   against its 400 cells' Varnel_Odds one after another in the same run. The ideal time
   is the larger of that serial time over the cores the map can use and the longest
   single cell. Target: at least 60 % of the ideal speed-up.
8. Near the limits, each call in a fresh interpreter of its own: its time, the growth of
   its peak memory (and the peak), and the largest lag of the share its `progress`
   callable is told behind the share of the call's processor time spent (in a second
   call of the same interpreter, the processor time of the calling thread). Target: a lag
   of at most 0.1 on every row that solves. The machine's load average is printed beside the figures.
"""

import contextlib
import io
import json
import random
import subprocess
import os
import sys
import threading
import time

import bench_support

import Oddsmere
import Rondaro
import Varnel

SEED = 20261224
ROWS = [  # base unit, start balance, goal, loss limit; the target ratio of the row
    ((1, 100, 20, 60), 100),
    ((0.5, 100, 20, 60), 100),
    ((0.1, 100, 20, 60), 1),
    ((1, 1000, 100, 500), 10),
    ((0.1, 1000, 100, 500), 1),
    ((0.01, 100, 10, 50), 1),
]
NIGHT_ROWS = [(1, 100, 20, 60), (0.5, 100, 20, 60), (1, 1000, 100, 500)]
NIGHT_SESSIONS = 100
TABLE = (500, False)  # the maximum colour bet and La Partage rule of section 3
DEMO_TABLE = dict(base_units=[0.1, 0.5, 1, 2, 5, 10, 25, 100], max_color=500, la_partage=True)
DEMO_MONEY = (100, 20, 60)
NEAR_LIMIT = (0.01, 300, 60, 200, float("inf"), False)  # the game of section 4


def stops_of(goal, max_loss):
    """The stops of section 6, from a row's goal and loss limit: up two and a half goals,
    or down five loss limits."""
    return {"stop_win": 2.5 * goal, "stop_loss": 5 * max_loss}


# The tables of section 5: base units, maximum colour bet, La Partage rule; money values.
SEARCH_TABLES = [
    ("the demo's table", DEMO_TABLE, DEMO_MONEY),
    ("a larger table", dict(base_units=[0.05, 0.1, 0.2, 0.25, 0.5, 1, 2, 2.5, 5, 10, 25, 50, 100],
                            max_color=500, la_partage=True), (1000, 100, 500)),
]

# The map of section 6: base unit, balance, goals, loss limits, and the table of section 3.
MAP_VALUES = (0.1, 100, list(range(5, 101, 5)), list(range(5, 101, 5)), *TABLE)

# The calls of section 8: a name, its arguments as source text (the money of the host's
# own type included).
NEAR_LIMIT_ROWS = [
    ("Varnel_Exact_Percentage", "0.01, 690, 69, 345"),
    ("Varnel_Odds", "0.01, 690, 69, 345, float('inf'), True"),
    ("Varnel_Exact_Percentage", "0.01, 2000, 20, 1300"),
    ("Varnel_Odds", "0.01, 2000, 20, 1300, float('inf'), False"),
    ("Varnel_Exact_Percentage", "Decimal('0.01'), 300, 30, 150"),
    # Refused once its build has taken 8 seconds.
    ("Varnel_Exact_Percentage", "Decimal('0.01'), 2000, 20, 1300"),
]

# Run in a fresh interpreter: the call's time and the growth of the peak of its resident
# memory, then the largest lag of its reported share behind its processor time spent.
NEAR_LIMIT_CALL = """
import json, time
from decimal import Decimal
import Varnel

def peak_kb():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))

def call(**progress):
    try:
        Varnel.{name}({arguments}, **progress)
        return "solved"
    except ValueError:
        return "refused"

before = peak_kb()
start = time.perf_counter()
outcome = call()
seconds = time.perf_counter() - start
peak = peak_kb()
reports = []
start = time.thread_time()
call(progress=lambda fraction: reports.append((time.thread_time(), fraction)))
whole = time.thread_time() - start
lag = max(((spent - start) / whole - fraction for spent, fraction in reports), default=0.0)
print(json.dumps(dict(outcome=outcome, seconds=seconds, grown=peak - before, peak=peak, lag=lag)))
"""

# Run in a fresh interpreter: the peak of its resident memory before and after one solve
# (VmHWM, which starts anew with the program, unlike ru_maxrss, which keeps the peak of
# the process that started it).
PEAK_MEMORY = """
import json, sys
import Varnel

def peak_kb():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))

before = peak_kb()
Varnel.Varnel_Exact_Percentage(*{money!r})
print(json.dumps([before, peak_kb()]))
"""


def best_of(repeat, run):
    best, value = float("inf"), None
    for _ in range(repeat):
        start = time.perf_counter()
        value = run()
        best = min(best, time.perf_counter() - start)
    return best, value


def peak_memory_mb(money):
    """The growth of the resident memory's peak during one solve, and the peak, in MB."""
    code = PEAK_MEMORY.format(money=money)
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    before, after = json.loads(done.stdout.splitlines()[-1])
    return (after - before) / 1024, after / 1024


def exact_against_estimate(repeat):
    print("1. Varnel_Exact_Percentage against one Varnel_Percentage on the stand-in's wheel")
    Varnel.Oddsmere = Oddsmere
    ok = True
    for money, target in ROWS:
        random.seed(SEED)
        estimate_time, estimate = best_of(max(1, repeat // 2), lambda: Varnel.Varnel_Percentage(*money, True))
        exact_time, exact = best_of(repeat, lambda: Varnel.Varnel_Exact_Percentage(*money))
        ratio = estimate_time / exact_time
        met = ratio >= target and ratio > 1
        ok = ok and met
        grown, peak = peak_memory_mb(money)
        print(f"   {str(money):22} estimate {estimate:6.2f} % in {estimate_time * 1e3:8.1f} ms, "
              f"exact {exact:9.5f} % in {exact_time * 1e3:8.2f} ms: {ratio:7.1f} x "
              f"(target {'>= ' + str(target) if target > 1 else '> 1'})  {'PASS' if met else 'FAIL'}")
        print(f"   {'':22} peak memory of the solve: {grown:.1f} MB more ({peak:.0f} MB resident)")
    return ok


def best_against_optimal(repeat):
    print("2. Varnel_Best_Base_Unit against Varnel_Optimal_Base_Unit on the demo's table")
    Rondaro.reset()
    Rondaro.configure_table("Demo Casino", "Demo Roulette", bankroll=DEMO_MONEY[0], **DEMO_TABLE)
    Varnel.Oddsmere = Oddsmere
    random.seed(SEED)
    arguments = ("Demo Casino", "Demo Roulette", "EUR", *DEMO_MONEY)
    with contextlib.redirect_stdout(io.StringIO()):
        optimal_time, (optimal, chance) = best_of(max(1, repeat // 2),
                                                  lambda: Varnel.Varnel_Optimal_Base_Unit(*arguments))
    best_time, (best, odds) = best_of(repeat, lambda: Varnel.Varnel_Best_Base_Unit(*arguments))
    print(f"   Varnel_Optimal_Base_Unit {optimal_time * 1e3:8.1f} ms: {optimal} ({chance:.2f} % estimated)")
    print(f"   Varnel_Best_Base_Unit    {best_time * 1e3:8.1f} ms: {best} ({odds['Won']:.4f} % exact)")
    print(f"   Optimal / Best = {optimal_time / best_time:.1f}")
    return True


def distributions_against_odds(repeat):
    print(f"3. Varnel_Outcomes against Varnel_Odds, and Varnel_Night(..., {NIGHT_SESSIONS}) beyond "
          "Varnel_Outcomes")
    ok = True
    for money, _ in ROWS:
        values = (*money, *TABLE)
        odds_time, _ = best_of(repeat, lambda: Varnel.Varnel_Odds(*values))
        outcomes_time, outcomes = best_of(repeat, lambda: Varnel.Varnel_Outcomes(*values))
        ratio = outcomes_time / odds_time
        met = ratio <= 2
        line = (f"   {str(money):22} Varnel_Odds {odds_time * 1e3:8.2f} ms, Varnel_Outcomes "
                f"{outcomes_time * 1e3:8.2f} ms ({len(outcomes)} outcomes): {ratio:4.2f} x "
                f"(target <= 2)")
        if money in NIGHT_ROWS:
            night_time, night = best_of(repeat,
                                        lambda: Varnel.Varnel_Night(*values, NIGHT_SESSIONS))
            beyond = night_time - outcomes_time
            night_met = beyond <= 0.050
            met = met and night_met
            line += (f"; Varnel_Night {night_time * 1e3:7.2f} ms ({len(night['distribution'])} "
                     f"results), {beyond * 1e3:6.2f} ms beyond (target <= 50 ms)")
        ok = ok and met
        print(f"{line}  {'PASS' if met else 'FAIL'}")
    return ok


def two_threads_against_one(repeat):
    print(f"4. Two threads each solving Varnel_Odds{NEAR_LIMIT} at once, against one alone")
    alone, _ = best_of(max(1, repeat // 2), lambda: Varnel.Varnel_Odds(*NEAR_LIMIT))

    def both():
        threads = [threading.Thread(target=Varnel.Varnel_Odds, args=NEAR_LIMIT) for _ in range(2)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()

    together, _ = best_of(max(1, repeat // 2), both)
    ratio = together / alone
    met = ratio <= 1.2
    print(f"   one alone {alone * 1e3:8.1f} ms, two at once {together * 1e3:8.1f} ms: {ratio:4.2f} x "
          f"(target <= 1.2)  {'PASS' if met else 'FAIL'}")
    return met


def search_against_one_at_a_time(repeat):
    print("5. Varnel_Best_Base_Unit against the same search one candidate at a time")
    Varnel.Oddsmere = Oddsmere
    ok = True
    for name, table, money in SEARCH_TABLES:
        Rondaro.reset()
        Rondaro.configure_table("Bench Casino", "Bench Roulette", bankroll=money[0], **table)
        arguments = ("Bench Casino", "Bench Roulette", "EUR", *money)
        eligible = [unit for unit in table["base_units"]
                    if unit <= money[1] and unit <= money[0] and unit <= money[2]]
        odds_of = [(*(unit, *money), table["max_color"], table["la_partage"]) for unit in eligible]
        each = [best_of(repeat, lambda values=values: Varnel.Varnel_Odds(*values))[0]
                for values in odds_of]
        serial = sum(each)
        cores = min(os.cpu_count() or 1, len(eligible))
        ideal = max(serial / cores, max(each))
        search, (best, _) = best_of(repeat, lambda: Varnel.Varnel_Best_Base_Unit(*arguments))
        share = ideal / search
        met = share >= 0.6
        ok = ok and met
        print(f"   {name:18} {len(eligible)} candidates, up to {cores} cores: one at a time "
              f"{serial * 1e3:8.1f} ms (longest {max(each) * 1e3:7.1f} ms), ideal {ideal * 1e3:8.1f} ms, "
              f"search {search * 1e3:8.1f} ms ({best}): {share:4.2f} of the ideal speed-up "
              f"(target >= 0.6)  {'PASS' if met else 'FAIL'}")
    return ok


def nights_that_stop_against_the_night(repeat):
    print(f"6. A night that stops and Varnel_Bankroll(..., {NIGHT_SESSIONS}, 1) against "
          f"Varnel_Night(..., {NIGHT_SESSIONS}), on 1 core")
    ok = True
    for money in NIGHT_ROWS:
        values = (*money, *TABLE, NIGHT_SESSIONS)
        night_time, _ = best_of(repeat, lambda: Varnel.Varnel_Night(*values))
        stops = stops_of(money[2], money[3])
        both, night = best_of(repeat, lambda: Varnel.Varnel_Night(*values, **stops))
        alone = [best_of(repeat, lambda stop=stop: Varnel.Varnel_Night(*values, **{stop: stops[stop]}))[0]
                 for stop in stops]
        bankroll_time, bankroll = best_of(repeat, lambda: Varnel.Varnel_Bankroll(*values, 1))
        stopped_ratio, bankroll_ratio = both / night_time, bankroll_time / night_time
        met = stopped_ratio <= 2 and bankroll_ratio <= 5
        ok = ok and met
        print(f"   {str(money):22} Varnel_Night {night_time * 1e3:7.2f} ms; with stop_win="
              f"{stops['stop_win']:g} and stop_loss={stops['stop_loss']:g} {both * 1e3:7.2f} ms "
              f"({night['expected_sessions']:.1f} sessions played): {stopped_ratio:4.2f} x "
              f"(target <= 2), the win stop alone {alone[0] / night_time:4.2f} x, the loss stop "
              f"alone {alone[1] / night_time:4.2f} x; Varnel_Bankroll {bankroll_time * 1e3:7.2f} ms "
              f"({bankroll['bankroll']:g}): {bankroll_ratio:4.2f} x (target <= 5)  "
              f"{'PASS' if met else 'FAIL'}")
    return ok


def workers_allowed(pieces):
    """The worker threads a call of this many pieces may run: the machine's cores, or fewer
    where VARNEL_WORKERS (a whole number from 1 up) says so, and no more than the pieces."""
    cores = os.cpu_count() or 1
    cap = os.environ.get("VARNEL_WORKERS", "")
    if cap.isdigit() and int(cap) > 0:
        cores = min(cores, int(cap))
    return min(cores, pieces)


def map_against_one_at_a_time(repeat):
    base_unit, balance, goals, losses, max_color, la_partage = MAP_VALUES
    cells = len(goals) * len(losses)
    print(f"7. Varnel_Map of {len(goals)} goals by {len(losses)} loss limits at base unit "
          f"{base_unit}, balance {balance}, against its {cells} cells one after another")
    each, one_by_one = [], []
    for goal in goals:
        row = []
        for loss in losses:
            values = (base_unit, balance, goal, loss, max_color, la_partage)
            took, odds = best_of(max(1, repeat // 2), lambda values=values: Varnel.Varnel_Odds(*values))
            each.append(took)
            row.append(odds)
        one_by_one.append(row)
    serial, longest = sum(each), max(each)
    cores = workers_allowed(cells)
    ideal = max(serial / cores, longest)
    map_time, answer = best_of(repeat, lambda: Varnel.Varnel_Map(*MAP_VALUES))
    same = answer == one_by_one
    share = ideal / map_time
    met = share >= 0.6 and same
    print(f"   up to {cores} cores: one after another {serial * 1e3:8.1f} ms (longest cell "
          f"{longest * 1e3:6.1f} ms), ideal {ideal * 1e3:7.1f} ms, map {map_time * 1e3:7.1f} ms"
          f"{'' if same else ' (ANSWERS DIFFER)'}: {share:4.2f} of the ideal speed-up "
          f"(target >= 0.6)  {'PASS' if met else 'FAIL'}")
    return met


def near_the_limits(repeat):
    print("8. Near the limits, each call in a fresh interpreter: time, peak memory, and the "
          "largest lag of the reported share behind the processor time spent")
    ok = True
    for name, arguments in NEAR_LIMIT_ROWS:
        code = NEAR_LIMIT_CALL.format(name=name, arguments=arguments)
        load = os.getloadavg()[0]
        done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                              check=True)
        figures = json.loads(done.stdout.splitlines()[-1])
        solved = figures["outcome"] == "solved"
        met = figures["lag"] <= 0.1 or not solved
        ok = ok and met
        print(f"   {name}({arguments}): {figures['outcome']} in {figures['seconds']:5.2f} s, "
              f"peak memory {figures['grown'] / 1024:.0f} MB more ({figures['peak'] / 1024:.0f} MB "
              f"resident), largest lag "
              f"{figures['lag']:5.3f} (target <= 0.1{'' if solved else ', solves only'})  "
              f"{'PASS' if met else 'FAIL'}  (load average {load:.1f})")
    return ok


if __name__ == "__main__":
    bench_support.run(__doc__.splitlines()[0],
                      [exact_against_estimate, best_against_optimal, distributions_against_odds,
                       two_threads_against_one, search_against_one_at_a_time,
                       nights_that_stop_against_the_night, map_against_one_at_a_time,
                       near_the_limits])
