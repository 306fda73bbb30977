"""Exact odds on a fair wheel: Varnel_Exact_Percentage is the chance that the simulator
answers "yes", in the simulator's own arithmetic; Varnel_Odds is the live session's game
at a table that always lets it bet; Varnel_Best_Base_Unit rates the table's base units
by it. Held against chances worked out by hand as fractions of 37, against every spin
sequence of the plain rules, against Wald's identity, and against simulated sessions."""

import _thread
import collections
import decimal
import math
import random
import subprocess
import threading
import types
from fractions import Fraction

import pytest
from hypothesis import HealthCheck, given, settings

import Oddsmere
import plain_varnel
import Rondaro
import Varnel
from support import (ConstantHashFloat, DocumentedMoney, FavouredFloat, HostFailure,
                     IdentityHashFloat, KeptFloat, LyingDecimal, LyingFraction, Script, SpinsRanOut, Table, UnhashableFloat,
                     run_python, run_until_interrupted, threads_running)
from synthetic_chains import synthetic_chains, valuation_text, valuations

D = decimal.Decimal
INF = float("inf")
LABELS = ("Won", "Lost", "Tied", "Table Limit")

# The outcome classes of a fair wheel for the layout 1 to 18, even, first and second
# dozen: one number for each, and how many of the 37 numbers win the same spots.
CLASSES = {2: 9, 1: 9, 20: 3, 19: 3, 26: 6, 25: 6, 0: 1}


def every_sequence_chance(money):
    """The chance, as a fraction, that the plain rules answer "yes": the sum over every
    sequence of winning numbers a session can draw, each class of numbers as one."""
    chance = Fraction(0)
    pending = [((), Fraction(1))]
    while pending:
        sequence, weight = pending.pop()
        plain_varnel.Oddsmere = types.SimpleNamespace(spin_wheel=Script(sequence))
        try:
            answer = plain_varnel.Varnel_Simulator(*money)
        except SpinsRanOut:
            pending += [(sequence + (number,), weight * Fraction(count, 37))
                        for number, count in CLASSES.items()]
            continue
        if answer == "yes":
            chance += weight
    return chance * 100


# ---------------------------------------------------------------------------------
# Varnel_Exact_Percentage

HAND_WORKED = {
    # Stake 4 against a loss limit of 4: one spin; 2..18 even, 1..17 odd and 20, 22, 24 win.
    "a loss limit of one stake allows one spin only": ((1, 100, 1, 4), Fraction(21, 37)),
    # A spin of 2..18 reaches 103 at once; the other won spins (12 numbers) add 1 each
    # and play again; a lost spin ends the session.
    "won spins of one unit play on until the goal":
        ((1, 100, 3, 4), Fraction(9, 37) + Fraction(12 * 9, 37 ** 2) + Fraction(12 ** 2 * 21, 37 ** 3)),
    "a goal already reached": ((1, 100, 0, 4), Fraction(1)),
    "a loss limit below the first stake": ((1, 100, 10, 3), Fraction(0)),
}


@pytest.mark.parametrize("money, chance", HAND_WORKED.values(), ids=HAND_WORKED.keys())
def test_chances_worked_out_by_hand(money, chance):
    assert every_sequence_chance(money) == chance * 100
    assert Varnel.Varnel_Exact_Percentage(*money) == pytest.approx(float(chance * 100), abs=1e-12)


EVERY_SEQUENCE = {
    "whole units": (1, 50, 2, 16),
    "quarters": (0.25, 10, 1, 5),
    # 0.3 - 0.1 is 0.19999999999999998, and 0.325 rounds up as a float, down as a decimal.
    "floats that round as floats": (0.025, 0.3, 0.1, 0.1),
    "the same values as decimals": (D("0.025"), D("0.3"), D("0.1"), D("0.1")),
    "fractions": (Fraction(1, 4), Fraction(10), Fraction(1), Fraction(5)),
}


@pytest.mark.parametrize("money", EVERY_SEQUENCE.values(), ids=EVERY_SEQUENCE.keys())
def test_the_chance_of_the_simulators_own_game(money):
    exact = Varnel.Varnel_Exact_Percentage(*money)
    assert type(exact) is float
    assert exact == pytest.approx(float(every_sequence_chance(money)), abs=1e-12)


def test_floats_and_decimals_play_different_games_where_their_rounding_differs():
    floats = Varnel.Varnel_Exact_Percentage(0.025, 0.3, 0.1, 0.1)
    decimals = Varnel.Varnel_Exact_Percentage(D("0.025"), D("0.3"), D("0.1"), D("0.1"))
    assert floats - decimals > 0.4


@pytest.fixture
def seeded_wheel(monkeypatch):
    """The stand-in's own fair wheel, seeded, bound in both namespaces."""
    random.seed(20261224)
    monkeypatch.setattr(Varnel, "Oddsmere", Oddsmere)


ESTIMATED = {
    "whole units": (1, 100, 10, 50),
    "halves as floats": (0.5, 50.0, 5.0, 30.0),
    "floats that round as floats": (0.025, 0.3, 0.1, 0.1),
    # Stake quarters below a cent: rounding makes won spins land where they started.
    "a base unit whose won spins can stand still": (0.00125, 1.0, 0.05, 0.5),
}


@pytest.mark.parametrize("money", ESTIMATED.values(), ids=ESTIMATED.keys())
def test_the_estimate_on_a_fair_wheel_lands_near_the_exact_chance(seeded_wheel, money):
    exact = Varnel.Varnel_Exact_Percentage(*money)
    standard_error = 100 * math.sqrt(exact / 100 * (1 - exact / 100) / 10000)
    assert abs(Varnel.Varnel_Percentage(*money, True) - exact) <= 4.5 * standard_error


def test_the_first_stake_is_checked_as_the_simulator_checks_it():
    with pytest.raises(ValueError) as simulated:
        Varnel.Varnel_Simulator(0.001, 100, 10, 50)
    with pytest.raises(ValueError) as exact:
        Varnel.Varnel_Exact_Percentage(0.001, 100, 10, 50)
    assert str(exact.value) == str(simulated.value) == (
        "the first stake, 4 x base_unit rounded to 2 decimals, must be greater than 0; "
        "got 0.0 for base_unit 0.001")


# The money values, and how the refusal opens after the function's name.
TOO_LARGE = {
    "cents against a large balance": ((0.01, 1_000_000, 100_000, 500_000), "these money values make "),
    "a goal that cannot be reached": (
        (1, 100, INF, 50), "goal is infinite: a session that plays on toward an infinite goal has "),
    "no loss limit": (
        (1.0, 100.0, 10.0, INF),
        "max_loss is infinite: a session that plays on with an infinite loss limit has "),
}


@pytest.mark.parametrize("money, opening", TOO_LARGE.values(), ids=TOO_LARGE.keys())
@pytest.mark.parametrize("function", ["Varnel_Exact_Percentage", "Varnel_Odds"])
def test_a_chain_too_large_is_refused_before_it_is_built(function, money, opening):
    arguments = money if function == "Varnel_Exact_Percentage" else (*money, INF, False)
    with pytest.raises(Varnel.SizeLimitError) as refused:
        getattr(Varnel, function)(*arguments)
    message = str(refused.value)
    assert message.startswith(f"{function}: {opening}")
    assert "states (balance, stake and peak) to solve" in message
    assert "the limits are 400,000,000 states and 4,000,000 positions" in message
    # Only a base unit that is small against the money values is told so.
    small = "A base unit this small against this balance, goal and loss limit" in message
    assert small == opening.startswith("these money values")


def test_a_long_solve_can_be_interrupted():
    code, out, err = run_until_interrupted(
        "", "while True: Varnel.Varnel_Exact_Percentage(0.01, 100, 10, 50)", interrupt_after=0.5)
    assert (code, out) == (0, "interrupted\n"), err


# ---------------------------------------------------------------------------------
# Varnel_Odds

def one_spin_odds(la_partage):
    """Stake 4 against a loss limit of 4, goal 1: one spin, worked out number by number."""
    zero = 97 if la_partage else 96  # a quarter of the stake back, then a lost spin
    balances = [(103, 9), (101, 12), (99, 3), (98, 6), (96, 6), (zero, 1)]
    return {"Won": 100 * 21 / 37, "Lost": 100 * 16 / 37, "Tied": 0.0, "Table Limit": 0.0,
            "expected_balance": sum(balance * count for balance, count in balances) / 37,
            "expected_spins": 1.0, "expected_staked": 4.0}


@pytest.mark.parametrize("la_partage", [False, True], ids=["no La Partage", "La Partage"])
def test_one_spin_of_the_live_game_worked_out_by_hand(la_partage):
    odds = Varnel.Varnel_Odds(1, 100, 1, 4, INF, la_partage)
    assert odds == pytest.approx(one_spin_odds(la_partage), abs=1e-12)
    assert list(odds) == [*LABELS, "expected_balance", "expected_spins", "expected_staked"]


ENDS_AT_ONCE = {
    "a goal already reached": ((1, 100, 0, 50, INF, False), "Won"),
    "a loss limit below the first stake": ((1, 100, 10, 3, INF, False), "Tied"),
}


@pytest.mark.parametrize("arguments, label", ENDS_AT_ONCE.values(), ids=ENDS_AT_ONCE.keys())
def test_a_session_that_ends_before_its_first_spin(arguments, label):
    odds = Varnel.Varnel_Odds(*arguments)
    assert {name: odds[name] for name in LABELS} == {name: 100.0 * (name == label) for name in LABELS}
    assert (odds["expected_balance"], odds["expected_spins"], odds["expected_staked"]) == (100, 0, 0)


def test_the_table_limit_stops_the_stake_from_growing():
    # The stake may not grow past 4: a lost spin ends the session at the table limit.
    odds = Varnel.Varnel_Odds(1, 100, 10, 50, 4, False)
    assert odds["Lost"] == 0.0 and odds["Table Limit"] > 50
    assert odds["Won"] + odds["Table Limit"] + odds["Tied"] == pytest.approx(100, abs=1e-9)


WHOLE_CENTS = {
    "whole units": (1, 100, 20, 60),
    "halves": (0.5, 50, 5, 30),
    "fives": (5, 1000, 100, 400),
    "quarters at a table limit": (0.25, 10, 2, 5),
    "cents": (0.04, 10, 1, 6),
}


@pytest.mark.parametrize("money", WHOLE_CENTS.values(), ids=WHOLE_CENTS.keys())
@pytest.mark.parametrize("max_color", [INF, 7], ids=["no table limit", "a table limit"])
def test_walds_identity(money, max_color):
    # Every spin returns 36/37 of its stake on average, credits being exact in cents. A
    # table limit is no lower than the first stake, which is refused.
    odds = Varnel.Varnel_Odds(*money, max(max_color, 4 * money[0]), False)
    initial_balance = money[1]
    assert initial_balance - odds["expected_balance"] == pytest.approx(
        odds["expected_staked"] / 37, rel=1e-9)
    assert sum(odds[name] for name in LABELS) == pytest.approx(100, abs=1e-9)


@pytest.mark.parametrize("money", WHOLE_CENTS.values(), ids=WHOLE_CENTS.keys())
def test_without_limit_or_refund_the_live_game_wins_as_the_simulator_does(money):
    assert Varnel.Varnel_Odds(*money, INF, False)["Won"] == pytest.approx(
        Varnel.Varnel_Exact_Percentage(*money), abs=1e-9)


def test_the_refund_on_zero_is_worth_a_quarter_stake_on_each_zero():
    # At a La Partage table the expected loss is that of the spins, less the refunds.
    plain, partage = (Varnel.Varnel_Odds(1, 100, 20, 60, INF, la_partage) for la_partage in (False, True))
    assert partage["Won"] > plain["Won"]
    assert 100 - partage["expected_balance"] < 100 - plain["expected_balance"]


MONEY_TYPES = {
    "Decimal": (D("0.5"), D("50"), D("5"), D("30"), D("40")),
    "Fraction": (Fraction(1, 2), Fraction(50), Fraction(5), Fraction(30), Fraction(40)),
    "bool and int": (True, 50, 5, 30, 40),
}


@pytest.mark.parametrize("money", MONEY_TYPES.values(), ids=MONEY_TYPES.keys())
@pytest.mark.parametrize("la_partage", [False, True], ids=["no La Partage", "La Partage"])
def test_other_money_types_play_the_same_game_as_whole_cents(money, la_partage):
    as_floats = tuple(float(value) for value in money)
    assert Varnel.Varnel_Odds(*money, la_partage) == pytest.approx(
        Varnel.Varnel_Odds(*as_floats, la_partage), rel=1e-12)
    assert Varnel.Varnel_Exact_Percentage(*money[:4]) == pytest.approx(
        Varnel.Varnel_Exact_Percentage(*as_floats[:4]), rel=1e-12)


def test_the_live_first_stake_check_is_the_sessions_own(host):
    with pytest.raises(ValueError) as live:
        host.play(base_unit=0.001)
    with pytest.raises(ValueError) as odds:
        Varnel.Varnel_Odds(0.001, 100, 10, 50, INF, False)
    assert str(odds.value) == str(live.value)


def table_sessions(sessions, money, max_color, la_partage, monkeypatch):
    """The labels of live sessions on the stand-in's simulated tables, both variants in
    turn, betting always open and pauses instant; the records are kept in memory."""
    clock = types.SimpleNamespace(now=1e6)
    monkeypatch.setattr(Varnel, "time", types.SimpleNamespace(
        sleep=lambda seconds: None, time=lambda: clock.now))
    monkeypatch.setattr(Varnel, "print", lambda *args: None, raising=False)
    labels = collections.Counter()
    monkeypatch.setattr(Rondaro, "save_data", lambda record: labels.update([record[7]]))
    monkeypatch.setattr(Rondaro, "save_balance", lambda values: None)
    monkeypatch.setattr(Rondaro, "send_email", lambda *values, from_addr: None)
    for seed in range(sessions):
        Rondaro.reset()
        Rondaro.configure_table("Casino", "Table", bankroll=money[1], max_color=max_color,
                                la_partage=la_partage, seed=seed)
        Varnel.Varnel_Strategy("Casino", "Table", "EUR", *money, ("V1", "V2")[seed % 2],
                               "player@example.org", 2, False)
    return labels


TABLES = {
    "a La Partage table with a table limit": ((1, 100, 10, 30), 28, True),
    "a plain table whose limit ends sessions": ((0.5, 50, 5, 40), 6, False),
}


@pytest.mark.parametrize("money, max_color, la_partage", TABLES.values(), ids=TABLES.keys())
def test_the_stand_in_tables_sessions_end_as_the_odds_say(monkeypatch, money, max_color, la_partage):
    sessions = 3000
    odds = Varnel.Varnel_Odds(*money, max_color, la_partage)
    labels = table_sessions(sessions, money, max_color, la_partage, monkeypatch)
    for label in LABELS:
        chance = odds[label] / 100
        standard_error = math.sqrt(chance * (1 - chance) / sessions)
        assert abs(labels[label] / sessions - chance) <= 4.5 * standard_error + 1e-9, label


# ---------------------------------------------------------------------------------
# Money the session plays on its own terms: huge balances, values beyond any float,
# and number types of the host's own

def test_an_int_and_a_float_beyond_two_to_the_53_play_apart_as_in_the_simulator(seeded_wheel):
    # From 10**17 an int balance stays an int through lost spins, while a credit makes
    # it a float, whose spacing there is 16: equal values of the two go on differently.
    exact = Varnel.Varnel_Exact_Percentage(1, 10**17, 20, 60)
    sessions = 40000
    reached = sum(Varnel.Varnel_Percentage(1, 10**17, 20, 60, True) for _ in range(4)) / 4
    standard_error = 100 * math.sqrt(exact / 100 * (1 - exact / 100) / sessions)
    assert abs(reached - exact) <= 4.5 * standard_error, (reached, exact)


def test_the_live_game_beyond_two_to_the_53_ends_as_the_stand_in_tables_sessions(monkeypatch):
    money, sessions = (1, 2**63, 20, 60), 400
    odds = Varnel.Varnel_Odds(*money, INF, False)
    labels = table_sessions(sessions, money, INF, False, monkeypatch)
    for label in LABELS:
        chance = odds[label] / 100
        standard_error = math.sqrt(chance * (1 - chance) / sessions)
        assert abs(labels[label] / sessions - chance) <= 4.5 * standard_error + 2 / sessions, label


# Start balances whose doubles round away the net result: beyond 2^53 a double's spacing
# is 2, at 10**17 16, at 2^63 2048, while a session moves the balance by tens.
HUGE_BALANCES = {"2^53 + 1": 2**53 + 1, "10^17": 10**17, "2^63": 2**63}


def ulp(x):
    return math.ulp(x)


@pytest.mark.parametrize("la_partage", [False, True], ids=["no La Partage", "La Partage"])
@pytest.mark.parametrize("balance", HUGE_BALANCES.values(), ids=HUGE_BALANCES.keys())
def test_the_expected_balance_is_the_start_plus_the_exact_net_result_rounded_once(balance,
                                                                                  la_partage):
    money = (1, balance, 20, 60, INF, la_partage)
    outcomes = Varnel.Varnel_Outcomes(*money)
    # The mean net result, summed exactly over every final balance the session can reach.
    total = sum(Fraction(chance) for _, _, chance in outcomes)
    net = sum((Fraction(final) - balance) * Fraction(chance) for final, _, chance in outcomes) / total
    assert -60 < net < 0
    expected = Varnel.Varnel_Odds(*money)["expected_balance"]
    # The nearest double to the exact mean balance (the net itself is known to a
    # rounding of the sums): its error is at most half a spacing.
    assert abs(Fraction(expected) - (balance + net)) <= ulp(expected) / 2 + abs(net) * 1e-9
    # Where the spacing is finer than the loss, the expectation is below the start.
    assert (expected < balance) == (ulp(expected) / 2 < -net)


INFINITE_START = {
    "Varnel_Exact_Percentage": (lambda: Varnel.Varnel_Exact_Percentage(1, INF, 20, 60), 100.0),
    "Varnel_Odds": (lambda: Varnel.Varnel_Odds(1, INF, 20, 60, 500, True),
                    {"Won": 100.0, "Lost": 0.0, "Tied": 0.0, "Table Limit": 0.0,
                     "expected_balance": INF, "expected_spins": 0.0, "expected_staked": 0.0}),
    "Varnel_Outcomes": (lambda: Varnel.Varnel_Outcomes(1, INF, 20, 60, 500, True), [(INF, "Won", 100.0)]),
    "Varnel_Night": (lambda: Varnel.Varnel_Night(1, INF, 20, 60, 500, True, 3),
                     {"Ahead": 0.0, "Even": 100.0, "Behind": 0.0, "expected_result": 0.0,
                      "percentiles": dict.fromkeys((5, 25, 50, 75, 95), 0.0),
                      "distribution": [(0.0, 100.0)]}),
    "Varnel_Exact_Percentage on Decimal money":
        (lambda: Varnel.Varnel_Exact_Percentage(D(1), D("Infinity"), D(20), D(60)), 100.0),
    "Varnel_Odds on a float subclass":
        (lambda: Varnel.Varnel_Odds(*map(KeptFloat, (1, INF, 20, 60)), 500, True)["Won"], 100.0),
}


@pytest.mark.parametrize("call, answer", INFINITE_START.values(), ids=INFINITE_START.keys())
def test_an_infinite_start_balance_is_won_before_the_first_spin(call, answer):
    assert call() == answer


def test_the_live_session_at_an_infinite_start_balance_ends_won_before_its_first_spin(host):
    host.play(initial_balance=INF, liveStats=False)
    [record] = [call.args[0] for call in host.calls("save_data")]
    assert (record[6], record[7]) == (INF, "Won")
    assert host.calls("result_check") == []


def test_the_search_at_an_infinite_start_balance_takes_its_first_candidate(table):
    units = [0.5, 1, 2]
    table(units)
    best, odds = Varnel.Varnel_Best_Base_Unit("Casino Nord", "Table 7", "EUR", INF, 20, 60)
    assert best is units[0]
    assert (odds["Won"], odds["expected_balance"], odds["expected_spins"]) == (100.0, INF, 0.0)


def test_a_decimal_infinity_meets_the_live_sessions_own_rounding(host):
    # round(Decimal("Infinity"), 2) raises InvalidOperation: so does the session's set-up.
    with pytest.raises(decimal.InvalidOperation):
        host.play(base_unit=D(1), initial_balance=D("Infinity"), liveStats=False)
    for function in (Varnel.Varnel_Odds, Varnel.Varnel_Outcomes):
        with pytest.raises(decimal.InvalidOperation):
            function(D(1), D("Infinity"), 20, 60, INF, False)


BEYOND_FLOATS = {
    "a base unit beyond any float, whose first stake no balance covers":
        ("Varnel_Exact_Percentage", (10**400, 100, 20, 60), (1, 100, 20, 3)),
    "a table limit beyond any float, which is no limit":
        ("Varnel_Odds", (1, 100, 20, 60, 10**400, False), (1, 100, 20, 60, INF, False)),
    "a goal beyond any float with no first stake":
        ("Varnel_Odds", (1, 100, 10**400, 3, INF, False), (1, 100, 10, 3, INF, False)),
    "a table limit beyond any float, of a Fraction subclass that lies":
        ("Varnel_Odds", (1, 100, 20, 60, LyingFraction(10**400), False), (1, 100, 20, 60, INF, False)),
}


@pytest.mark.parametrize("function, money, same_as", BEYOND_FLOATS.values(), ids=BEYOND_FLOATS.keys())
def test_values_beyond_any_float_get_their_answer(function, money, same_as):
    solve = getattr(Varnel, function)
    assert solve(*money) == pytest.approx(solve(*same_as), rel=1e-12)


@pytest.mark.parametrize("max_loss", [10**400, LyingFraction(10**400)], ids=["an int", "a Fraction subclass"])
@pytest.mark.parametrize("function", ["Varnel_Exact_Percentage", "Varnel_Odds"])
def test_a_loss_limit_beyond_any_float_is_refused_as_unbounded(function, max_loss):
    arguments = (1, 100, 20, max_loss) + ((INF, False) if function == "Varnel_Odds" else ())
    with pytest.raises(ValueError) as refused:
        getattr(Varnel, function)(*arguments)
    assert str(refused.value).startswith(
        f"{function}: these money values make an unbounded number of states")


@pytest.mark.parametrize("kind", [KeptFloat, UnhashableFloat, IdentityHashFloat, ConstantHashFloat],
                         ids=["a float subclass", "one without a hash", "one hashed by identity",
                              "one with a constant hash"])
def test_float_subclasses_that_keep_their_type_play_as_floats(kind):
    # Every balance is one of theirs: they are told apart by their own comparisons only.
    money = (0.1, 100, 20, 60)
    assert Varnel.Varnel_Exact_Percentage(*map(kind, money)) == pytest.approx(
        Varnel.Varnel_Exact_Percentage(*money), rel=1e-12)
    assert Varnel.Varnel_Odds(*map(kind, money), INF, True) == pytest.approx(
        Varnel.Varnel_Odds(*money, INF, True), rel=1e-12)


def test_a_float_subclass_with_comparisons_of_its_own_is_a_balance_of_its_own():
    # The start balance stays a FavouredFloat through lost spins; a credit makes a plain
    # float, which counts below a FavouredFloat up to 2.5 more: a won spin to 101 or 102
    # stays below the peak FavouredFloat(100), as in the simulator, while a plain 101 is
    # a new peak of its own.
    money = (1, FavouredFloat(100), 4, 16)
    exact = Varnel.Varnel_Exact_Percentage(*money)
    assert exact == pytest.approx(float(every_sequence_chance(money)), abs=1e-12)
    assert abs(exact - Varnel.Varnel_Exact_Percentage(1, 100.0, 4, 16)) > 1


@pytest.mark.parametrize("lying, honest", [(LyingDecimal, D), (LyingFraction, Fraction)],
                         ids=["a Decimal", "a Fraction"])
def test_a_float_that_lies_changes_neither_the_answer_nor_the_size(lying, honest):
    assert Varnel.Varnel_Exact_Percentage(lying("0.5"), 100, 20, 60) == pytest.approx(
        Varnel.Varnel_Exact_Percentage(honest("0.5"), 100, 20, 60), rel=1e-12)
    refusals = []
    for kind in (lying, honest):
        with pytest.raises(ValueError) as refused:
            Varnel.Varnel_Exact_Percentage(kind("0.01"), honest(10000), honest(1000), honest(5000))
        refusals.append(str(refused.value))
    assert refusals[0] == refusals[1]


def test_money_of_the_documented_operations_only_is_solved_as_its_values(host):
    # A type of its own is sized by its float(), built and solved by its own arithmetic:
    # the answers of the same amounts as Fractions, whose arithmetic it makes.
    amounts = (Fraction(1, 2), Fraction(50), Fraction(5), Fraction(30))
    money = tuple(map(DocumentedMoney, amounts))
    assert Varnel.Varnel_Exact_Percentage(*money) == Varnel.Varnel_Exact_Percentage(*amounts)
    assert Varnel.Varnel_Odds(*money, 40, True) == pytest.approx(
        Varnel.Varnel_Odds(*amounts, 40, True), rel=1e-12)
    outcomes = [(final.value, label, chance) for final, label, chance in
                Varnel.Varnel_Outcomes(*money, 40, True)]
    assert outcomes == Varnel.Varnel_Outcomes(*amounts, 40, True)
    # The live session plays it as well.
    host.results = [20, 31, 0, 4, 2, 26, 19, 8] * 8
    host.breakdown = types.SimpleNamespace(items=lambda: [(money[0], 1)])
    host.play(base_unit=money[0], initial_balance=money[1], goal=money[2], max_loss=money[3])
    assert host.calls("save_data")


HOST_FLOATS = {"a float subclass": "KeptFloat", "one without a hash": "UnhashableFloat",
               "one hashed by identity": "IdentityHashFloat", "one with a constant hash": "ConstantHashFloat"}


@pytest.mark.parametrize("kind", HOST_FLOATS.values(), ids=HOST_FLOATS.keys())
def test_host_money_that_builds_too_slowly_is_refused_as_too_large(kind):
    """Catches a build of the host's money that the clock does not end, and one that it
    ends before its time. The game holds some four million positions, within the limits
    as floats; every operation of this money waits a tenth of a millisecond first, so that
    on any machine, however fast, the build finds fewer than 80 000 of them in its 8
    seconds. Run in an interpreter of its own, so that a build without that end runs into
    the test's time limit."""
    status, out, err = run_python(f"""
import time
import Varnel
from support import {kind}

class Slow({kind}):
    def _kept(self, value):
        time.sleep(1e-4)
        return super()._kept(value)

start = time.perf_counter()
try:
    Varnel.Varnel_Exact_Percentage(*map(Slow, (0.01, 2000, 20, 1300)))
except ValueError as refused:
    print(time.perf_counter() - start)
    print(refused)
""", timeout=120)
    assert status == 0, err
    took, message = out.strip().split("\n")
    # The counts are those found, which the estimate of about 261 million states does
    # not bound.
    assert message.startswith("Varnel_Exact_Percentage: these money values make at least ")
    assert "than a build of this money finds in 8 seconds" in message
    assert "the limits are 400,000,000 states and 4,000,000 positions" in message
    # A busy machine can only make the call end later than its clock says.
    assert float(took) >= 8.0, (took, message)


# ---------------------------------------------------------------------------------
# Varnel_Best_Base_Unit

@pytest.fixture
def table(monkeypatch):
    def install(*args, **kwargs):
        host = Table(*args, **kwargs)
        monkeypatch.setattr(Varnel, "Rondaro", host)
        return host
    return install


def search():
    return Varnel.Varnel_Best_Base_Unit("Casino Nord", "Table 7", "EUR", 100, 10, 50)


def test_the_host_is_asked_once_each_and_every_eligible_candidate_is_rated(table, monkeypatch, capsys):
    host = table([0.001, 0.5, 1, 60, 2])
    rated = []
    real_odds = Varnel.Varnel_Odds

    def odds(*arguments):
        rated.append(arguments)
        return real_odds(*arguments)

    monkeypatch.setattr(Varnel, "Varnel_Odds", odds)
    best, best_odds = search()
    assert host.calls == [("get_base_units", ("Casino Nord", "Table 7", "EUR")),
                          ("max_bets", ("Casino Nord", "Table 7")), ("la_partage_tables", ())]
    # 0.001 has no first stake above 0, and 60 is larger than the goal and the loss limit.
    assert rated == [(unit, 100, 10, 50, 500, True) for unit in (0.5, 1, 2)]
    chances = {unit: real_odds(unit, 100, 10, 50, 500, True) for unit in (0.5, 1, 2)}
    assert best_odds == chances[best]
    assert best_odds["Won"] == max(odds["Won"] for odds in chances.values())
    assert capsys.readouterr().out == ""


def test_the_first_of_equal_chances_is_the_hosts_own_object(table, monkeypatch):
    units = [D(1), 1.0, 1]
    table(units)
    monkeypatch.setattr(Varnel, "Varnel_Odds", lambda *arguments: {"Won": 50.0})
    best, odds = search()
    assert best is units[0] and odds == {"Won": 50.0}


def test_with_no_eligible_candidate_the_first_comes_back_with_none(table):
    units = [500, 0.001]
    table(units)
    best, odds = search()
    assert best is units[0] and odds is None


def test_an_empty_list_is_the_value_error_of_the_estimates_search(table):
    table([])
    with pytest.raises(ValueError) as exact:
        search()
    with pytest.raises(ValueError) as estimated:
        Varnel.Varnel_Optimal_Base_Unit("Casino Nord", "Table 7", "EUR", 100, 10, 50)
    assert str(exact.value) == str(estimated.value)


@pytest.mark.parametrize("failing", ["get_base_units", "max_bets", "la_partage_tables"])
def test_a_failing_host_call_ends_the_search_with_its_exception(table, failing):
    host = table([1, 2], failing=failing)
    with pytest.raises(HostFailure) as caught:
        search()
    assert caught.value.args == (failing,)
    assert host.calls[-1][0] == failing


def one_at_a_time(monkeypatch):
    """Varnel_Odds rebound to a wrapper of the module's own: the search then solves each
    candidate in its turn, one after another, through the host's call."""
    own = Varnel.Varnel_Odds
    monkeypatch.setattr(Varnel, "Varnel_Odds", lambda *arguments: own(*arguments))


# Tables whose solves take long enough in all to be solved side by side.
SIDE_BY_SIDE = {
    "a list of floats and ints": ([0.1, 0.5, 1, 2, 2.5, 5, 10, 25], (1000, 100, 500)),
    "a tuple, the smallest candidate last": ((5, 2, 1, 0.5, 0.25, 0.2), (1000, 100, 500)),
    "a candidate twice, and ones not eligible": ([0.1, 0.001, 0.1, 600, 0.25], (1000, 100, 500)),
    "a larger table": ([0.05, 0.1, 1, 10, 100], (1000, 100, 500)),
}


@pytest.mark.parametrize("units, money", SIDE_BY_SIDE.values(), ids=SIDE_BY_SIDE.keys())
def test_candidates_solved_side_by_side_answer_as_one_at_a_time(table, monkeypatch, units, money):
    table(units)
    arguments = ("Casino Nord", "Table 7", "EUR", *money)
    side_by_side = Varnel.Varnel_Best_Base_Unit(*arguments)
    one_at_a_time(monkeypatch)
    best, odds = Varnel.Varnel_Best_Base_Unit(*arguments)
    assert side_by_side[0] is best and side_by_side[1] == odds


@pytest.mark.parametrize("units", [[0.1, 0.01, 0.2], [0.01, 0.1, 0.2], (0.2, 0.1, 0.01)],
                         ids=["in the middle", "first", "last of a tuple"])
def test_a_candidate_too_large_ends_the_search_with_its_error(table, monkeypatch, units):
    table(units)
    arguments = ("Casino Nord", "Table 7", "EUR", 1000, 100, 500)
    with pytest.raises(ValueError) as side_by_side:
        Varnel.Varnel_Best_Base_Unit(*arguments)
    rated = []
    own = Varnel.Varnel_Odds
    monkeypatch.setattr(Varnel, "Varnel_Odds", lambda *values: rated.append(values[0]) or own(*values))
    with pytest.raises(ValueError) as one_by_one:
        Varnel.Varnel_Best_Base_Unit(*arguments)
    assert str(side_by_side.value) == str(one_by_one.value)
    assert str(one_by_one.value).startswith("Varnel_Odds: these money values make about ")
    assert rated == list(units)[:list(units).index(0.01) + 1]


def test_varnel_odds_rebound_during_the_search_rates_the_candidates_after_it(table, monkeypatch):
    # Each candidate looks Varnel_Odds up in its own turn, as one after another would: a
    # progress that rebinds it sees the rebound one called for the later candidates only,
    # in their order, and the answer is the same.
    units = [0.05, 0.1, 0.2, 0.25, 0.5, 1]
    table(units)
    arguments = ("Casino Nord", "Table 7", "EUR", 1000, 100, 500)
    expected = Varnel.Varnel_Best_Base_Unit(*arguments)
    own, rated = Varnel.Varnel_Odds, []

    def rebind(fraction):
        if fraction < 1.0 and Varnel.Varnel_Odds is own:
            monkeypatch.setattr(Varnel, "Varnel_Odds",
                                lambda *values: rated.append(values[0]) or own(*values))

    best, odds = Varnel.Varnel_Best_Base_Unit(*arguments, progress=rebind)
    assert best is expected[0] and odds == expected[1]
    # The first report comes a tenth of a second in, well within the first solve.
    assert rated and rated == units[len(units) - len(rated):]



class Cancelled(Exception):
    pass


def cancel(fraction):
    raise Cancelled(fraction)


@pytest.mark.parametrize("stop", ["a progress that raises", "Ctrl+C"])
def test_a_stopped_search_stops_every_solve_beside_it(table, stop):
    # The smallest candidates take the longest: those that run beside the one the search
    # waits for are stopped with it, and their threads are gone when the call ends.
    table([0.05, 0.1, 0.2, 0.25, 0.5, 1])
    arguments = ("Casino Nord", "Table 7", "EUR", 1000, 100, 500)
    before = threads_running()
    if stop == "Ctrl+C":
        timer = threading.Timer(0.05, _thread.interrupt_main)
        timer.start()
        with pytest.raises(KeyboardInterrupt):
            while True:
                Varnel.Varnel_Best_Base_Unit(*arguments)
        timer.join()
    else:
        with pytest.raises(Cancelled):
            Varnel.Varnel_Best_Base_Unit(*arguments, progress=cancel)
    assert threads_running() == before


# ---------------------------------------------------------------------------------
# The chain's solve, on its own: any chain rounding could make, cycles included

@pytest.fixture(scope="module")
def chain_solve(native_checkers):
    """The compiled solve: a valuation and a chain in, the value of its start out."""
    program = native_checkers / "chain_check"

    def solve(valuation, chain):
        done = subprocess.run([str(program)], input=valuation_text(valuation) + chain.text(),
                              capture_output=True, text=True, check=True)
        return float(done.stdout)

    return solve


@settings(max_examples=200, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(chain=synthetic_chains(), valuation=valuations())
def test_the_solve_of_any_chain_is_the_direct_solve_of_its_states(chain_solve, chain, valuation):
    assert chain_solve(valuation, chain) == pytest.approx(float(chain.direct_value(valuation)),
                                                          rel=1e-9, abs=1e-12)
