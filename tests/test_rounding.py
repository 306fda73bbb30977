"""The native round(x, 2) for floats, compiled on its own and held bit for bit against
the interpreter's round(x, 2) over millions of ordinary, tied and extreme values; and the
one rule for every money type: the built-in round the module found at load, whatever a
host binds to `builtins.round` later."""

import array
import builtins
import math
import random
import struct
import subprocess
import sys
import types
from decimal import Decimal
from fractions import Fraction

import pytest

import Varnel
from scripted_host import ScriptedHost
from support import FloatSub, IntSub, Script

TWO_52 = 2.0 ** 52
TWO_53 = 2.0 ** 53


@pytest.fixture(scope="module")
def native_round2(native_checkers):
    """Runs the compiled checker: doubles in, round2 of each out, in native binary."""
    program = native_checkers / "round2_check"

    def run(values):
        given = array.array("d", values)
        done = subprocess.run([str(program)], input=given.tobytes(), capture_output=True,
                              check=True)
        answered = array.array("d")
        answered.frombytes(done.stdout)
        return given, answered

    return run


def bits(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def neighbours(x, steps=2):
    """x and the doubles next to it on both sides."""
    out = [x]
    up = down = x
    for _ in range(steps):
        up, down = math.nextafter(up, math.inf), math.nextafter(down, -math.inf)
        out += [up, down]
    return out


def with_signs(values):
    return [v for x in values for v in (x, -x)]


def random_doubles(count, seed):
    """Uniformly random bit patterns: every exponent, subnormals, infinities and NaNs."""
    generator = random.Random(seed)
    patterns = array.array("d")
    patterns.frombytes(generator.randbytes(8 * count))
    return list(patterns)


def money_like(count, seed):
    """Values of every size that arithmetic on money produces."""
    generator = random.Random(seed)
    out = []
    for _ in range(count):
        scale = 10.0 ** generator.randint(-6, 17)
        out.append(generator.uniform(-scale, scale))
    return out


def cent_ties(limit):
    """k/100 + 0.005, the decimal ties, computed in the ways arithmetic gets to them,
    with their neighbours."""
    out = []
    for k in range(limit):
        for x in (k / 100 + 0.005, (k + 0.5) / 100, (2 * k + 1) / 200, k * 0.01 + 0.005,
                  float(f"{k // 100}.{k % 100:02d}5"), (k + 0.5) * 0.01):
            out += neighbours(x, 1)
    return with_signs(out)


def scaled_near_halves(count, seed):
    """Doubles whose product with 100 lands on or next to k + 0.5."""
    generator = random.Random(seed)
    out = []
    for _ in range(count):
        k = generator.randrange(1, 2 ** generator.randint(1, 51))
        out += neighbours((k + 0.5) / 100, 3)
    return with_signs(out)


def binary_ties():
    """Exact ties (odd multiples of 1/8, where x * 100 is exactly k + 0.5) and other short
    binary fractions."""
    out = [m / 8 for m in range(1, 200_000, 2)]
    out += [m / 2 ** e for e in range(4, 12) for m in range(1, 2000, 2)]
    out += [0.125, 0.375, 0.625, 0.875, 2.675, 1.005, 1.115, 0.285, 0.145, 1.255, 8.345]
    return with_signs(out)


def extremes():
    """Zeros, subnormals, the limits of the fast and exact routes, and beyond."""
    out = [0.0, 5e-324, 1e-323, 2.2250738585072014e-308, 2.225073858507201e-308, 1e-300,
           0.004999999999999999, 0.005, 0.005000000000000001, 0.0049, 0.0051, 0.01, 0.015]
    for anchor in (TWO_52 / 100, TWO_52 / 200, TWO_52 / 50, TWO_52 / 10, TWO_52 / 4, TWO_52 / 2,
                   TWO_52, TWO_52 + 0.5, TWO_53 - 1, TWO_53, TWO_53 * 2, 1e16, 1e17, 1e22,
                   1e300, sys.float_info.max):
        out += neighbours(anchor, 40)
    out += [x + f for x in (TWO_52 / 100, 1e13, 1e14, 1e15, TWO_52 - 2)
            for f in (0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875)]
    return with_signs(out) + [math.inf, -math.inf, math.nan, -math.nan]


@pytest.mark.parametrize("values", [
    pytest.param(lambda: random_doubles(1_000_000, 1), id="random bit patterns"),
    pytest.param(lambda: money_like(1_000_000, 2), id="random values of every money size"),
    pytest.param(lambda: cent_ties(40_000), id="decimal ties computed several ways"),
    pytest.param(lambda: scaled_near_halves(50_000, 3), id="x times 100 on or next to a half"),
    pytest.param(binary_ties, id="exact binary ties and short binary fractions"),
    pytest.param(extremes, id="zeros subnormals and the edges near 2^52 2^53 and beyond"),
])
def test_round2_matches_the_interpreter_bit_for_bit(native_round2, values):
    given, answered = native_round2(values())
    assert len(answered) == len(given)
    expected = array.array("d", [round(x, 2) for x in given])
    if answered.tobytes() != expected.tobytes():
        wrong = [(x, got, want) for x, got, want in zip(given, answered, expected)
                 if bits(got) != bits(want)]
        pytest.fail(f"{len(wrong)} of {len(given)} differ, e.g. "
                    + ", ".join(f"round({x!r}, 2): {got!r} instead of {want!r}"
                                for x, got, want in wrong[:5]))



# ---------------------------------------------------------------------------------
# A built-in round replaced after the module was loaded

ROUND = builtins.round


def refused_round(number, ndigits=None):
    """A round that fails where a session rounds to cents, and rounds to a whole number
    as ever (a Fraction's own __round__ does so through the built-in)."""
    if ndigits is not None:
        raise AssertionError(f"the replaced round was called for {number!r}")
    return ROUND(number)


# Money whose sessions round at every credit: a stake quarter below a cent.
ROUNDED_MONEY = {
    "int": (1, 30, 6, 12),
    "float": (0.0125, 3.0, 0.6, 1.2),
    "Decimal": (Decimal("0.0125"), Decimal(3), Decimal("0.6"), Decimal("1.2")),
    "Fraction": (Fraction(1, 80), Fraction(3), Fraction(3, 5), Fraction(6, 5)),
    "a float subclass": tuple(map(FloatSub, (0.0125, 3.0, 0.6, 1.2))),
    "an int subclass": tuple(map(IntSub, (1, 30, 6, 12))),
}

INF = float("inf")


def answers(money):
    """What the module answers of this money: the exact chance, the odds of the live
    game, a simulated session and the books of a live session, on one script of spins."""
    spins = [20, 31, 0, 4, 2, 26, 19, 8] * 4
    Varnel.Oddsmere = types.SimpleNamespace(spin_wheel=Script(list(spins)))
    simulated = Varnel.Varnel_Simulator(*money)
    host = ScriptedHost()
    host.results = list(spins)
    host.install()
    host.play(base_unit=money[0], initial_balance=money[1], goal=money[2], max_loss=money[3],
              liveStats=False)
    books = [call.args for call in host.calls("save_balance") + host.calls("save_data")]
    return [Varnel.Varnel_Exact_Percentage(*money), Varnel.Varnel_Odds(*money, INF, True),
            simulated, books]


@pytest.mark.parametrize("money", ROUNDED_MONEY.values(), ids=ROUNDED_MONEY.keys())
def test_a_round_replaced_after_load_rounds_no_money_type(monkeypatch, money):
    expected = answers(money)
    # Any call of the replacement fails the session that makes it.
    monkeypatch.setattr(builtins, "round", refused_round)
    assert answers(money) == expected
