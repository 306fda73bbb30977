"""The whole distribution of a session's result and of a night of sessions:
Varnel_Outcomes gives every final balance of one live session on a fair wheel with its
label and chance, Varnel_Night the sum of many sessions' net results. Held against
Varnel_Odds, against every spin sequence worked out in fractions of 37, against the
stand-in table's own sessions, and against convolutions computed here; the forward
pass under them is held against the backward solve and a direct solve of its states."""

import collections
import decimal
import random
import subprocess
from fractions import Fraction

import pytest
from hypothesis import HealthCheck, given, settings

import Varnel
from scripted_host import ScriptedHost, ScriptExhausted
from support import chi_square_holds, stand_in_sessions
from synthetic_chains import synthetic_chains

D = decimal.Decimal
INF = float("inf")
LABELS = ("Won", "Lost", "Tied", "Table Limit")

# The outcome classes of a fair wheel for the layout 1 to 18, even, first and second
# dozen: one number for each, and how many of the 37 numbers win the same spots.
CLASSES = {2: 9, 1: 9, 20: 3, 19: 3, 26: 6, 25: 6, 0: 1}


def cents(value):
    """A net result or balance in whole cents, exactly (floats of whole cents included)."""
    exact = Fraction(value) * 100
    if isinstance(value, float):
        exact = Fraction(round(value * 100))
        assert exact / 100 == Fraction(str(value)), value
    assert exact.denominator == 1, value
    return int(exact)


# ---------------------------------------------------------------------------------
# Varnel_Outcomes against Varnel_Odds

VALUE_SETS = {
    "whole units at a table limit of 500": (1, 100, 20, 60, 500, False),
    "whole units at a La Partage table": (1, 100, 20, 60, 500, True),
    "halves whose table limit ends sessions": (0.5, 50, 5, 40, 6, False),
    "no table limit, La Partage": (1, 100, 10, 30, INF, True),
    "float cents at a La Partage table": (0.3, 30.5, 5, 12.25, 20, True),
    "Decimal": (D("0.5"), D("100"), D("20"), D("60"), D("500"), False),
    "Decimal with La Partage, no table limit": (D("0.25"), D("20"), D("3"), D("10"), INF, True),
    "Fraction": (Fraction(1, 2), Fraction(50), Fraction(5), Fraction(30), Fraction(40), True),
}


@pytest.mark.parametrize("values", VALUE_SETS.values(), ids=VALUE_SETS.keys())
def test_each_labels_chances_and_the_mean_balance_are_those_of_the_odds(values):
    outcomes = Varnel.Varnel_Outcomes(*values)
    odds = Varnel.Varnel_Odds(*values)
    for label in LABELS:
        assert sum(c for _, l, c in outcomes if l == label) == pytest.approx(odds[label], abs=1e-9)
    mean = sum(float(balance) * chance for balance, _, chance in outcomes) / 100
    assert mean == pytest.approx(odds["expected_balance"], abs=1e-9)
    # Ascending balances, one entry per balance and label, none impossible.
    keys = [(balance, LABELS.index(label)) for balance, label, _ in outcomes]
    assert keys == sorted(keys) and len(set(keys)) == len(keys)
    assert all(chance > 0 for _, _, chance in outcomes)
    money_type = float if type(values[1]) in (int, float) else type(values[1])
    assert {type(balance) for balance, _, _ in outcomes} == {money_type}


def test_the_figures_of_a_whole_unit_session():
    outcomes = Varnel.Varnel_Outcomes(1, 100, 20, 60, 500, False)
    assert len({balance for balance, _, _ in outcomes}) == 97
    for label, lowest, highest, average in [("Won", 120, 163, 123.0), ("Lost", 40, 103, 77.6)]:
        ended = [(balance, chance) for balance, l, chance in outcomes if l == label]
        assert (min(ended)[0], max(ended)[0]) == (lowest, highest)
        mean = sum(b * c for b, c in ended) / sum(c for _, c in ended)
        assert round(mean, 1) == average


def test_a_session_that_ends_before_its_first_spin_has_one_outcome():
    assert Varnel.Varnel_Outcomes(1, 100, 0, 50, INF, False) == [(100.0, "Won", 100.0)]
    # A loss limit below the first stake of 4.
    assert Varnel.Varnel_Outcomes(1, 100, 10, 3, INF, False) == [(100.0, "Tied", 100.0)]


# ---------------------------------------------------------------------------------
# Every spin sequence of the live session itself, in fractions of 37


def every_sequence_outcome(monkeypatch, money, la_partage, longest=6):
    """The chance of each (final balance, label) of live sessions on a scripted table, over
    every sequence of winning numbers, each class of numbers as one."""
    found = collections.defaultdict(Fraction)
    pending = [((), Fraction(1))]
    while pending:
        sequence, weight = pending.pop()
        host = ScriptedHost()
        host.results = list(sequence)
        host.la_partage = ["Table 7"] if la_partage else []
        host.max_color = 10**6
        host.install(monkeypatch)
        try:
            host.play(base_unit=money[0], initial_balance=money[1], goal=money[2], max_loss=money[3])
        except ScriptExhausted:
            assert len(sequence) < longest
            pending += [(sequence + (number,), weight * Fraction(count, 37))
                        for number, count in CLASSES.items()]
            continue
        record = host.record()
        found[Fraction(str(record["balance"])), record["result"]] += weight
    return found


ENUMERATED = {
    "one spin: a loss limit of the first stake": ((1, 100, 1, 4), False),
    "one spin at a La Partage table": ((1, 100, 1, 4), True),
    "up to three spins": ((1, 100, 1, 16), False),
    "up to three spins at a La Partage table": ((1, 100, 2, 12), True),
    "up to three spins of halves": ((0.5, 50, 1, 6), False),
    "up to three spins of halves, La Partage": ((0.5, 50, 1, 6), True),
}


@pytest.mark.parametrize("money, la_partage", ENUMERATED.values(), ids=ENUMERATED.keys())
def test_every_spin_sequence_of_the_live_session(monkeypatch, money, la_partage):
    exact = every_sequence_outcome(monkeypatch, money, la_partage)
    outcomes = Varnel.Varnel_Outcomes(*money, 10**6, la_partage)
    assert {(Fraction(str(b)), label) for b, label, _ in outcomes} == set(exact)
    for balance, label, chance in outcomes:
        assert chance == pytest.approx(float(exact[Fraction(str(balance)), label] * 100),
                                       rel=1e-12, abs=1e-13)


# ---------------------------------------------------------------------------------
# The stand-in table's own sessions


def table_results(sessions, money, max_color, la_partage, monkeypatch):
    """The final balance and label of live sessions on the stand-in's simulated tables,
    seeded, both variants in turn, betting always open and pauses instant."""
    play = stand_in_sessions(monkeypatch)
    return [play(money, max_color, la_partage, seed) for seed in range(sessions)]


TABLES = {
    "a La Partage table with a table limit": ((1, 100, 10, 30), 28, True),
    "a plain table whose limit ends sessions": ((0.5, 50, 5, 40), 6, False),
}


@pytest.mark.parametrize("money, max_color, la_partage", TABLES.values(), ids=TABLES.keys())
def test_the_stand_in_tables_sessions_and_pairs_land_as_the_distributions_say(
        monkeypatch, money, max_color, la_partage):
    sessions = 3000
    results = table_results(sessions, money, max_color, la_partage, monkeypatch)
    outcomes = Varnel.Varnel_Outcomes(*money, max_color, la_partage)
    expected = {(cents(balance), label): chance for balance, label, chance in outcomes}
    observed = collections.Counter((cents(balance), label) for balance, label in results)
    assert chi_square_holds(expected, observed, sessions)
    night = Varnel.Varnel_Night(*money, max_color, la_partage, 2)
    start = cents(money[1])
    pairs = collections.Counter(cents(a) + cents(b) - 2 * start
                                for (a, _), (b, _) in zip(results[::2], results[1::2]))
    assert chi_square_holds({cents(net): chance for net, chance in night["distribution"]},
                            pairs, sessions // 2)


# ---------------------------------------------------------------------------------
# Varnel_Night


def convolved(first, second):
    """The distribution of the sum of two independent net results, keyed by exact cents."""
    total = collections.defaultdict(float)
    for a, p in first:
        for b, q in second:
            total[cents(a) + cents(b)] += p * q / 100
    return total


ONE_SESSION = {
    "Decimal at a La Partage table": (D("0.5"), D("100"), D("20"), D("60"), D("500"), True),
    "float cents at a La Partage table": VALUE_SETS["float cents at a La Partage table"],
    "whole units, no table limit": (1, 100, 10, 30, INF, False),
    "Fraction": VALUE_SETS["Fraction"],
}


def session_cents(balance):
    """The cent of a float balance of the live session, which leaves a balance at most a
    few units of its last digit off its cent (a La Partage refund is added unrounded)."""
    whole_cents = round(balance * 100)
    assert abs(balance - whole_cents / 100) <= 1e-14 * max(1.0, abs(balance)), balance
    return whole_cents


@pytest.mark.parametrize("values", ONE_SESSION.values(), ids=ONE_SESSION.keys())
def test_one_session_is_the_outcomes_less_the_start_balance(values):
    night = Varnel.Varnel_Night(*values, 1)
    start = values[1]
    if type(start) in (int, float):
        # Net results of native money are whole cents.
        net_of = lambda balance: session_cents(balance) - cents(start)  # noqa: E731
        key_of = cents
        money_type = float
    else:
        net_of = lambda balance: balance - start  # noqa: E731
        key_of = lambda net: net  # noqa: E731
        money_type = type(start)
    shifted = collections.defaultdict(float)
    for balance, _, chance in Varnel.Varnel_Outcomes(*values):
        shifted[net_of(balance)] += chance
    assert [key_of(net) for net, _ in night["distribution"]] == sorted(shifted)
    assert {type(net) for net, _ in night["distribution"]} == {money_type}
    assert [chance for _, chance in night["distribution"]] == pytest.approx(
        [shifted[key] for key in sorted(shifted)], abs=1e-12)


# Start balances beyond the doubles' whole numbers, where the session's float arithmetic
# rounds (beyond 2^53 a credit makes the int balance a float) and a net result taken in
# floats would round the start balance too.
HUGE_BALANCES = {"2**53 + 1": 2**53 + 1, "10**17": 10**17, "2**63": 2**63,
                 "10**17 as a float": 1e17}


@pytest.mark.parametrize("la_partage", [False, True], ids=["no La Partage", "La Partage"])
@pytest.mark.parametrize("start", HUGE_BALANCES.values(), ids=HUGE_BALANCES.keys())
def test_one_session_at_a_huge_balance_is_the_outcomes_less_the_start_balance_exactly(
        start, la_partage):
    values = (1, start, 20, 60, INF, la_partage)
    shifted = collections.defaultdict(float)
    for balance, _, chance in Varnel.Varnel_Outcomes(*values):
        shifted[Fraction(balance) - Fraction(start)] += chance
    night = Varnel.Varnel_Night(*values, 1)
    assert [Fraction(net) for net, _ in night["distribution"]] == sorted(shifted)
    assert {type(net) for net, _ in night["distribution"]} == {float}
    assert [chance for _, chance in night["distribution"]] == pytest.approx(
        [shifted[net] for net in sorted(shifted)], abs=1e-12)
    assert night["Even"] == pytest.approx(shifted.get(0, 0.0), abs=1e-12)


NIGHT_SPLITS = {
    "three and four sessions, by direct sums": ((1, 100, 20, 60, 500, False), 3, 4),
    "a La Partage table, halves": ((0.5, 50, 5, 40, 6, True), 2, 5),
    "a hundred sessions and one, by a transform": ((1, 100, 20, 60, 500, False), 100, 1),
    "Decimal, forty sessions and one": ((D("0.5"), D(100), D(20), D(60), D(500), False), 40, 1),
}


@pytest.mark.parametrize("values, a, b", NIGHT_SPLITS.values(), ids=NIGHT_SPLITS.keys())
def test_a_longer_night_is_the_convolution_of_two_shorter_ones(values, a, b):
    first, second = (Varnel.Varnel_Night(*values, n)["distribution"] for n in (a, b))
    whole = Varnel.Varnel_Night(*values, a + b)["distribution"]
    expected = convolved(first, second)
    assert [cents(net) for net, _ in whole] == sorted(expected)
    assert [chance for _, chance in whole] == pytest.approx(
        [expected[key] for key in sorted(expected)], abs=1e-11)


@pytest.mark.parametrize("sessions", [1, 10, 100, 1000])
def test_the_summary_is_read_off_the_distribution(sessions):
    values = (1, 100, 20, 60, 500, False)
    night = Varnel.Varnel_Night(*values, sessions)
    distribution = night["distribution"]
    assert [net for net, _ in distribution] == sorted({net for net, _ in distribution})
    assert sum(chance for _, chance in distribution) == pytest.approx(100, abs=1e-9)
    sides = {"Ahead": lambda net: net > 0, "Even": lambda net: net == 0,
             "Behind": lambda net: net < 0}
    for side, holds in sides.items():
        assert night[side] == pytest.approx(sum(c for net, c in distribution if holds(net)),
                                            abs=1e-9)
    one = Varnel.Varnel_Odds(*values)["expected_balance"] - 100
    assert night["expected_result"] == pytest.approx(sessions * one, rel=1e-9)
    running, percentiles = 0.0, {}
    for net, chance in distribution:
        running += chance
        for q in (5, 25, 50, 75, 95):
            if q not in percentiles and running >= q - 1e-9:
                percentiles[q] = net
    assert night["percentiles"] == percentiles


def test_the_figures_of_ten_whole_unit_sessions():
    night = Varnel.Varnel_Night(1, 100, 20, 60, 500, False, 10)
    assert len(night["distribution"]) == 1231
    assert [round(night[side], 1) for side in ("Ahead", "Even", "Behind")] == [38.0, 0.5, 61.5]
    assert round(night["expected_result"], 1) == -23.4
    assert (night["percentiles"][5], night["percentiles"][95]) == (-149.0, 102.0)
    assert list(night) == ["Ahead", "Even", "Behind", "expected_result", "percentiles",
                           "distribution"]


CENT_NIGHTS = {
    # No result drifts off its cents over a thousand sessions.
    "tenths of a unit, a thousand sessions": ((0.1, 10, 2, 6, 500, False), 1000),
    # Balances a La Partage refund leaves a last digit off their cents count as those cents.
    "float cents at a La Partage table": (VALUE_SETS["float cents at a La Partage table"], 100),
}


@pytest.mark.parametrize("values, sessions", CENT_NIGHTS.values(), ids=CENT_NIGHTS.keys())
def test_net_results_are_exact_sums_of_cents(values, sessions):
    night = Varnel.Varnel_Night(*values, sessions)
    for net, _ in night["distribution"][:50] + night["distribution"][-50:]:
        assert net == round(net, 2) and cents(net) == round(net * 100)
    one = Varnel.Varnel_Odds(*values)["expected_balance"] - values[1]
    assert night["expected_result"] == pytest.approx(sessions * one, rel=1e-9)


# ---------------------------------------------------------------------------------
# Refusals

SESSIONS = {
    "no session": (0, ValueError, "sessions must be from 1 to 1000, not 0"),
    "more than a thousand": (1001, ValueError, "sessions must be from 1 to 1000, not 1001"),
    "a float": (2.5, TypeError, "sessions must be an int, not float"),
    "a text": ("10", TypeError, "sessions must be an int, not str"),
}


@pytest.mark.parametrize("sessions, error, message", SESSIONS.values(), ids=SESSIONS.keys())
def test_a_number_of_sessions_that_is_no_night_is_refused(sessions, error, message):
    with pytest.raises(error) as refused:
        Varnel.Varnel_Night(1, 100, 20, 60, 500, False, sessions)
    assert str(refused.value) == f"Varnel_Night: {message}"


def test_a_whole_number_of_the_hosts_own_type_counts_as_its_value():
    class Count:
        """What the interpreter takes as a whole number where it needs one, as numpy's
        integers are."""

        def __init__(self, value):
            self.value = value

        def __index__(self):
            return self.value

    values = (1, 100, 20, 60, 500, False)
    assert Varnel.Varnel_Night(*values, Count(3)) == Varnel.Varnel_Night(*values, 3)
    with pytest.raises(ValueError, match="^Varnel_Night: sessions must be from 1 to 1000, not 0$"):
        Varnel.Varnel_Night(*values, Count(0))


def test_a_night_too_long_to_hold_is_refused_naming_its_size_and_the_limit():
    with pytest.raises(ValueError) as refused:
        Varnel.Varnel_Night(0.01, 100, 20, 60, 500, False, 1000)
    message = str(refused.value)
    assert message.startswith("Varnel_Night: 1000 sessions of these money values make about ")
    assert "the limit is 1,000,000 net results" in message
    # The same values over fewer sessions are within it.
    assert Varnel.Varnel_Night(0.01, 100, 20, 60, 500, False, 10)["Ahead"] > 0


@pytest.mark.parametrize("function", ["Varnel_Outcomes", "Varnel_Night"])
def test_a_chain_too_large_is_refused_as_the_odds_refuse_it(function):
    arguments = (0.01, 10000, 1000, 5000, INF, False) + ((10,) if function == "Varnel_Night" else ())
    with pytest.raises(ValueError) as refused:
        getattr(Varnel, function)(*arguments)
    with pytest.raises(ValueError) as odds:
        Varnel.Varnel_Odds(*arguments[:6])
    assert str(refused.value) == str(odds.value).replace("Varnel_Odds", function, 1)


BAD_ARGUMENTS = {
    "a first stake of 0": (0.001, 100, 10, 50, INF, False),
    "a negative base unit": (-1, 100, 20, 60, 500, False),
    "a base unit that is not a number": (1j, 100, 20, 60, 500, False),
    "a balance that is text": (1, "100", 20, 60, 500, False),
    "no table limit but None": (1, 100, 20, 60, None, False),
}


@pytest.mark.parametrize("function", ["Varnel_Outcomes", "Varnel_Night"])
@pytest.mark.parametrize("arguments", BAD_ARGUMENTS.values(), ids=BAD_ARGUMENTS.keys())
def test_arguments_are_checked_as_the_odds_check_them(function, arguments):
    extra = (10,) if function == "Varnel_Night" else ()
    with pytest.raises(Exception) as refused:
        getattr(Varnel, function)(*arguments, *extra)
    with pytest.raises(Exception) as odds:
        Varnel.Varnel_Odds(*arguments)
    assert type(refused.value) is type(odds.value)
    assert str(refused.value) == str(odds.value).replace("Varnel_Odds", function, 1)


# ---------------------------------------------------------------------------------
# The sum of sessions on its own: the transform and the possible sums against plain
# convolution


@pytest.fixture(scope="module")
def night_sum(native_checkers):
    """The compiled sum: a distribution and a number of sessions in; out, the largest
    difference of a chance from plain convolution, whether the possible sums agree, and
    the sum's point count."""
    program = native_checkers / "night_check"

    def run(chances, sessions):
        line = f"{sessions} {len(chances)} " + " ".join(repr(float(c)) for c in chances)
        done = subprocess.run([str(program)], input=line + "\n", capture_output=True, text=True,
                              check=True)
        largest, agree, points = done.stdout.split()
        return float(largest), agree == "1", int(points)

    return run


def drawn(points, gaps, seed):
    """A distribution over `points` points, the first and last possible, a share `gaps`
    of the others impossible."""
    rng = random.Random(seed)
    weights = [0.0 if 0 < x < points - 1 and rng.random() < gaps else rng.random() + 1e-3
               for x in range(points)]
    return [w / sum(weights) for w in weights]


SUMS = {
    "a single point": ([1.0], 7),
    "two points, many sessions": ([0.25, 0.75], 1000),
    "a session's shape, directly": (drawn(124, 0.2, 1), 10),
    "a session's shape, by a transform": (drawn(124, 0.2, 2), 100),
    "wide with gaps, by a transform": (drawn(700, 0.5, 3), 20),
    "every other point, the possible sums by a transform": (
        [1 / 2501 if x % 2 == 0 else 0.0 for x in range(5001)], 2),
    "a far tail beside a heavy point": ([1 - 1e-9, 0.0, 1e-9], 50),
}


@pytest.mark.parametrize("chances, sessions", SUMS.values(), ids=SUMS.keys())
def test_the_sum_of_sessions_is_the_plain_convolution(night_sum, chances, sessions):
    largest, agree, points = night_sum(chances, sessions)
    assert agree
    assert points == (len(chances) - 1) * sessions + 1
    assert largest <= 1e-14

# ---------------------------------------------------------------------------------
# The forward pass on its own: any chain rounding could make, cycles included


@pytest.fixture(scope="module")
def forward_pass(native_checkers):
    """The compiled passes: a chain in; out, each label's chance and the expected final
    balance by the backward solve and by the forward pass, and the forward pass's chance
    of ending at each position (None for a session that never ends)."""
    program = native_checkers / "endings_check"

    def run(chain):
        done = subprocess.run([str(program)], input=chain.text(), capture_output=True, text=True,
                              check=True)
        lines = done.stdout.splitlines()
        if lines == ["endless"]:
            return None
        numbers = [[float(word) for word in line.split()] for line in lines]
        return numbers[0], numbers[1], numbers[2:]

    return run


@settings(max_examples=200, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(chain=synthetic_chains())
def test_the_forward_pass_of_any_chain_ends_where_its_states_do(forward_pass, chain):
    answer = forward_pass(chain)
    assert answer is not None
    backward, forward, endings = answer
    # Each label's chance and the expected final balance, by both passes.
    assert forward == pytest.approx(backward, rel=1e-12, abs=1e-12)
    direct = chain.direct_endings()
    assert [len(level) for level in endings] == [len(level) for level in direct]
    for found, exact in zip(endings, direct):
        assert found == pytest.approx([float(c) for c in exact], rel=1e-12, abs=1e-12)
