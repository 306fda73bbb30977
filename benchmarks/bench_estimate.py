"""How fast the module's estimates run, against the plain-Python baseline (the rules'
reference, reference/plain_varnel.py) and against the host's own wheel. Prints figures
and ratios; it asserts nothing.

    python benchmarks/bench_estimate.py [--repeat N]

1. Overhead per spin: the time of Varnel_Percentage beyond the time its spins cost,
   with a spin source that costs almost nothing (a pre-drawn list's pop), divided by
   the number of spins. Target: at least 25 times below the baseline's; the whole
   time per spin, the spin source counted in, is held to the same target.
2. Against the host's wheel (Oddsmere.spin_wheel, random.randint-like): the estimate
   takes at most 1.10 times as long as the bare spin_wheel calls it makes.
3. Varnel_Optimal_Base_Unit over ten base units, against the baseline.

Money values: whole units, halves and quarters (whose rounding is quickest) and cents.
Both implementations play the same spins, so their estimates must agree exactly; the
script says so when they do not.
"""

import collections
import contextlib
import io
import itertools
import random
import time
import types

import bench_support

import Varnel
import plain_varnel as baseline

OVERHEAD_TARGET = 25.0
HOST_WHEEL_TARGET = 1.10
SEED = 20240611
PREDRAWN = 4_000_000

CASES = {
    "int money values (1, 100, 10, 50)": (1, 100, 10, 50),
    "float money values (0.5, 50.0, 5.0, 30.0)": (0.5, 50.0, 5.0, 30.0),
    "cent money values (0.1, 10.0, 1.0, 5.0)": (0.1, 10.0, 1.0, 5.0),
}
BASE_UNITS = [0.1, 0.2, 0.25, 0.5, 1, 2, 2.5, 5, 10, 25]
SEARCH = (100, 10, 50)  # initial_balance, goal, max_loss

PREDRAWN_SPINS = random.Random(SEED).choices(range(37), k=PREDRAWN)


def spin_source():
    """A fresh source of the pre-drawn spins, in the same order every time: pop() on a
    reversed list, a builtin method called through vectorcall, a few ns a spin."""
    spins = PREDRAWN_SPINS[::-1]
    return spins.pop


def bind_wheel(spin_wheel):
    """Makes both implementations draw their spins from spin_wheel."""
    wheel = types.ModuleType("Oddsmere")
    wheel.spin_wheel = spin_wheel
    Varnel.Oddsmere = wheel
    baseline.Oddsmere = wheel


def counted(spin_wheel):
    count = [0]

    def counting():
        count[0] += 1
        return spin_wheel()

    return counting, count


def best_of(repeat, run, prepare=lambda: None):
    """The shortest of `repeat` timings of run(), each after prepare() (not timed)."""
    best, value = float("inf"), None
    for _ in range(repeat):
        prepare()
        start = time.perf_counter()
        value = run()
        best = min(best, time.perf_counter() - start)
    return best, value


def bare_calls(spin_wheel, count):
    """Calls spin_wheel count times from C, consumed by a deque that keeps nothing:
    starmap over empty argument tuples, the cheapest such loop (iter(spin_wheel,
    sentinel) also compares every result with the sentinel)."""
    collections.deque(itertools.starmap(spin_wheel, itertools.repeat((), count)), 0)


def spins_of(function, *args):
    """How many spins function(*args) draws from the pre-drawn source."""
    counting, count = counted(spin_source())
    bind_wheel(counting)
    with contextlib.redirect_stdout(io.StringIO()):
        function(*args)
    return count[0]


def verdict(ok):
    return "PASS" if ok else "FAIL"


def overhead_per_spin(repeat):
    print("1. Overhead per spin, pre-drawn spins (time beyond the spin source's own)")
    results = []
    for label, money in CASES.items():
        spins = spins_of(Varnel.Varnel_Percentage, *money, True)
        assert spins == spins_of(baseline.Varnel_Percentage, *money, True)
        fresh = {}
        source_time, _ = best_of(repeat, lambda: bare_calls(fresh["source"], spins),
                                 lambda: fresh.update(source=spin_source()))
        source = source_time / spins * 1e9
        timings = {}
        for name, module in (("Varnel", Varnel), ("baseline", baseline)):
            elapsed, estimate = best_of(
                repeat, lambda: module.Varnel_Percentage(*money, True),
                lambda: bind_wheel(spin_source()))
            timings[name] = (elapsed / spins * 1e9, estimate)
        (native, native_estimate), (plain, plain_estimate) = timings["Varnel"], timings["baseline"]
        ratio = (plain - source) / (native - source) if native > source else float("inf")
        whole = plain / native
        ok = ratio >= OVERHEAD_TARGET and whole >= OVERHEAD_TARGET
        print(f"   {label}: {spins} spins, the spin source called from C {source:.1f} ns/spin")
        print(f"      Varnel   {native:8.1f} ns/spin in all, {native - source:8.1f} beyond the "
              f"spin source   estimate {native_estimate}")
        print(f"      baseline {plain:8.1f} ns/spin in all, {plain - source:8.1f} beyond the "
              f"spin source   estimate {plain_estimate}")
        print(f"      baseline / Varnel: overhead {ratio:.1f}, whole time {whole:.1f} "
              f"(target >= {OVERHEAD_TARGET:g} for both)  {verdict(ok)}")
        if native_estimate != plain_estimate:
            print("      MISMATCH: the estimates differ on the same spins")
            ok = False
        results.append(ok)
    return all(results)


def against_host_wheel(repeat):
    import Oddsmere

    print("2. Against the host's wheel (Oddsmere.spin_wheel)")
    results = []
    for label, money in CASES.items():
        counting, count = counted(Oddsmere.spin_wheel)
        bind_wheel(counting)
        random.seed(SEED)
        Varnel.Varnel_Percentage(*money, True)
        spins = count[0]
        bind_wheel(Oddsmere.spin_wheel)
        # In turns, so that a change in the machine's load meets both timings alike.
        estimate_time = wheel_time = float("inf")
        for _ in range(repeat):
            time_of_estimate, _ = best_of(1, lambda: Varnel.Varnel_Percentage(*money, True),
                                          lambda: random.seed(SEED))
            time_of_wheel, _ = best_of(1, lambda: bare_calls(Oddsmere.spin_wheel, spins),
                                       lambda: random.seed(SEED))
            estimate_time = min(estimate_time, time_of_estimate)
            wheel_time = min(wheel_time, time_of_wheel)
        ratio = estimate_time / wheel_time
        ok = ratio <= HOST_WHEEL_TARGET
        print(f"   {label}: {spins} spins, spin_wheel {wheel_time / spins * 1e9:.0f} ns/spin, "
              f"Varnel_Percentage {estimate_time / spins * 1e9:.0f} ns/spin")
        print(f"      estimate / bare spin_wheel calls = {ratio:.3f}  "
              f"(target <= {HOST_WHEEL_TARGET:.2f})  {verdict(ok)}")
        results.append(ok)
    return all(results)


def base_unit_search(repeat):
    print(f"3. Varnel_Optimal_Base_Unit over {BASE_UNITS}, money values {SEARCH}, "
          "pre-drawn spins")
    table = types.ModuleType("Rondaro")
    table.get_base_units = lambda casino, table, currency: BASE_UNITS
    Varnel.Rondaro = table
    baseline.Rondaro = table
    timings = {}
    for name, module in (("Varnel", Varnel), ("baseline", baseline)):
        with contextlib.redirect_stdout(io.StringIO()):
            timings[name] = best_of(
                max(1, repeat // 2),
                lambda: module.Varnel_Optimal_Base_Unit("casino", "table", "EUR", *SEARCH),
                lambda: bind_wheel(spin_source()))
    (native, native_answer), (plain, plain_answer) = timings["Varnel"], timings["baseline"]
    print(f"      Varnel   {native * 1e3:8.1f} ms   answer {native_answer}")
    print(f"      baseline {plain * 1e3:8.1f} ms   answer {plain_answer}")
    print(f"      baseline / Varnel = {plain / native:.1f}")
    if native_answer != plain_answer:
        print("      MISMATCH: the answers differ on the same spins")
        return False
    return True


if __name__ == "__main__":
    bench_support.run(__doc__.splitlines()[0], [overhead_per_spin, against_host_wheel, base_unit_search])
