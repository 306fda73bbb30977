"""Placing a spin's bets: the centre clicks, the three kinds of placement, the chip
breakdown on the variant's spots, and the pauses between the clicks; breakdowns of any
shape, the check that a breakdown makes the base unit before its first chip, and
betting-window answers that raise."""

import json
import math
from decimal import Decimal as D
from fractions import Fraction

import pytest

from scripted_host import Pairs, assert_raises_as_python
from support import (ERROR, FailingHost, FloatSub, HostFailure, IntSub, Logged, Money, Raises,
                     run_python)

C, T, EUR, VERSION = "Casino Nord", "Table 7", "EUR", "v2024"
CENTRE = [("click_at", (960.0, 540.0)), ("sleep", (0.01,)), ("click_at", (960.0, 540.0))]
PAUSE = ("sleep", (0.1,))
SPOTS = {
    "V1": [("click_on_first_half", (C, T)), ("click_on_even", (C, T)),
           ("click_on_twelve", (C, T, 1)), ("click_on_twelve", (C, T, 2))],
    "V2": [("click_on_second_half", (C, T)), ("click_on_odd", (C, T)),
           ("click_on_twelve", (C, T, 2)), ("click_on_twelve", (C, T, 3))],
}


def sequence(variant):
    first, second, third, fourth = SPOTS[variant]
    return [first, PAUSE, second, PAUSE, third, PAUSE, fourth]


def chip(value, balance=100):
    return ("click_at_base_unit", (C, T, EUR, value, balance, 100, VERSION))


def breakdown_call(unit):
    return ("find_best_combination", (C, T, EUR, unit, VERSION))


def put_down(breakdown):
    """The loop over a breakdown's chips and counts, as Python runs it."""
    for chip, count in breakdown.items():
        for _ in range(count):
            pass


# Breakdowns that cannot be put down.
MALFORMED = {
    "an item of three values": Pairs((1, 1, 1)),
    "an item of one value": Pairs((1,)),
    "an item that is no pair": Pairs(5),
    "a count that is not a whole number": {1: 1.0},
    "a count given as text": Pairs("ab"),
    "a breakdown without items": [(1, 1)],
    "a breakdown whose items are not iterable": Pairs.__new__(Pairs),
}


class TestBasePlacement:
    @pytest.mark.parametrize(
        "variant, base_unit, breakdown, chips",
        [
            ("V1", 1, None, [chip(1), *sequence("V1")]),
            ("V2", 1, None, [chip(1), *sequence("V2")]),
            ("V1", 2.5, Pairs((2, 1), (0.5, 1)),
             [chip(2), *sequence("V1"), chip(0.5), *sequence("V1")]),
            ("V2", 3, {1: 3}, [chip(1), *sequence("V2") * 3]),
            ("V1", 2, Pairs((2, 0), (1, 2)), [chip(2), chip(1), *sequence("V1") * 2]),
            ("V1", 1, Pairs((2, -3), (1, 1)), [chip(2), chip(1), *sequence("V1")]),
            ("V1", 1, {1: True}, [chip(1), *sequence("V1")]),
        ],
        ids=[
            "one chip per spot on V1",
            "one chip per spot on V2",
            "two chips, each followed by the four spot clicks",
            "a count of three repeats the sequence without a pause between",
            "a chip with count 0 is selected and put nowhere",
            "a negative count, as a range makes it, puts the chip nowhere",
            "a count of True puts the chip once",
        ],
    )
    def test_first_pass_makes_a_base_placement(self, host, variant, base_unit, breakdown, chips):
        host.breakdown = breakdown
        host.max_color = 4 * base_unit
        host.results = [0]  # a lost spin: the next stake passes the table's limit
        host.play(number=variant, base_unit=base_unit, max_loss=90)
        (placement,) = host.placements()
        assert placement == CENTRE + [breakdown_call(base_unit)] + chips

    @pytest.mark.parametrize(
        "screen, point",
        [
            ((1920, 1080), (960.0, 540.0)),
            ((1366, 768), (683.0, 384.0)),
            ((1365, 767), (682.5, 383.5)),
        ],
        ids=["full HD", "1366 x 768", "odd sizes give halves"],
    )
    def test_centre_clicks_are_true_divisions(self, host, screen, point):
        host.screen = screen
        host.max_color = 4
        host.results = [0]
        host.play()
        clicks = host.calls("click_at")
        assert [c.args for c in clicks] == [point, point]
        assert all(type(v) is float for c in clicks for v in c.args)

    @pytest.mark.parametrize("breakdown", MALFORMED.values(), ids=MALFORMED.keys())
    def test_a_malformed_breakdown_ends_the_session_with_the_interpreter_s_error(
        self, host, breakdown
    ):
        host.breakdown = breakdown
        assert_raises_as_python(host, lambda: put_down(breakdown))
        # The whole breakdown is read before its first chip: none is selected.
        assert host.names()[-1] == "find_best_combination"
        assert "send_email" not in host.names()

    def test_a_count_beyond_any_machine_size_ends_the_session_with_overflow_error(self, host):
        host.breakdown = {1: 10**30}
        with pytest.raises(OverflowError):
            host.play()
        assert "click_on_first_half" not in host.names()


class TestLaterPlacements:
    def test_double_up_then_repeat(self, host):
        # 31 loses (96, stake 12); 20 wins below the peak (99); 2 wins above it (108).
        host.results = [31, 20, 2]
        host.play(goal=8)
        base, double_up, repeat = host.placements()
        assert base[:3] == CENTRE
        assert double_up == CENTRE + [
            ("click_at_repeat", (C, T, 100, VERSION)),
            PAUSE,
            ("click_at_double", (C, T, 100, VERSION)),
            breakdown_call(1),
            chip(1, balance=96),
            *sequence("V1"),
        ]
        assert repeat == CENTRE + [("click_at_repeat", (C, T, 100, VERSION))]
        assert host.record()["balance"] == 108

    def test_a_double_up_whose_breakdown_no_longer_makes_the_unit_stops_after_both_controls(
        self, host
    ):
        # The host's breakdown changed between the placements: the check comes at the
        # breakdown, so the repeat and double controls of that placement are pressed.
        breakdowns = [{1: 1}, {}]
        host.answers["find_best_combination"] = lambda *args: breakdowns.pop(0)
        host.results = [31]
        with pytest.raises(ValueError, match="the table's chips make 0.00, not the base unit 1.00"):
            host.play()
        assert host.placements() == [CENTRE + [breakdown_call(1), chip(1), *sequence("V1")]]
        second = host.names().index("can_I_bet", host.names().index("result_check"))
        assert [(c.name, c.args) for c in host.log[second + 1 :]] == CENTRE + [
            ("click_at_repeat", (C, T, 100, VERSION)),
            PAUSE,
            ("click_at_double", (C, T, 100, VERSION)),
            breakdown_call(1),
        ]


# Breakdowns that make the base unit, in whole cents, whatever the chips' number types:
# (base unit, breakdown).
MAKING = {
    "floats that make the unit only in cents (0.1 * 3 is 0.30000000000000004)": (0.3, {0.1: 3}),
    "floats whose sum is a little above the unit": (0.3, Pairs((0.2, 1), (0.1, 1))),
    "Decimal chips for a float unit": (0.3, {D("0.25"): 1, D("0.05"): 1}),
    "float chips for a Decimal unit": (D("0.30"), {0.25: 1, 0.05: 1}),
    "a Fraction chip": (0.3, {Fraction(3, 10): 1}),
    "chips of an int and a float subclass": (2.5, {IntSub(2): 1, FloatSub(0.5): 1}),
    "two half cents that make a whole one": (0.21, {D("0.105"): 2}),
    "three thirds that make a whole unit": (1, {Fraction(1, 3): 3}),
    "an int unit beyond any double's cents": (2**60 + 1, {2**59: 2, 1: 1}),
    "chips with a count of 0 and below besides": (1, Pairs((5, 0), (2, -1), (1, 1))),
}

# Breakdowns that do not: (base unit, breakdown, what the message says they make, and
# the base unit as it says it).
NOT_MAKING = {
    "an empty breakdown": (1, {}, "0.00", "1.00"),
    "one chip short": (0.3, {0.1: 2}, "0.20", "0.30"),
    "a remainder of a cent": (0.11, {0.1: 1}, "0.10", "0.11"),
    "a cent too many": (0.11, {0.1: 1, 0.01: 2}, "0.12", "0.11"),
    "only counts of 0 and below": (1, {1: 0, 2: -3}, "0.00", "1.00"),
    "a half cent": (0.11, {D("0.105"): 1}, "0.105", "0.11"),
    "a third": (0.33, {Fraction(1, 3): 1}, "0.333333...", "0.33"),
    "a float that rounding to cents changes": (0.1, {0.1 + 1e-12: 1}, "0.10...", "0.10"),
    "a float that is no whole number of cents, twice": (0.21, {0.105: 2}, "0.209999...", "0.21"),
    "a negative chip": (1, {-1: 1}, "-1.00", "1.00"),
    "an infinite chip": (1, {math.inf: 1}, "inf", "1.00"),
    "a NaN chip, beside a chip put nowhere": (1, {None: 0, math.nan: 1}, "nan", "1.00"),
    "a Decimal unit a cent above its chips":
        (D("0.31"), {D("0.25"): 1, D("0.05"): 1}, "0.30", "0.31"),
}


class TestChipsMakeTheBaseUnit:
    @pytest.mark.parametrize("base_unit, breakdown", MAKING.values(), ids=MAKING.keys())
    def test_a_breakdown_that_makes_the_unit_is_placed_as_it_is(self, host, base_unit, breakdown):
        money = 2**63  # balance, goal and loss limit: room for every base unit here
        host.breakdown = breakdown
        host.max_color = round(4 * base_unit, 2)
        host.results = [0]
        host.play(base_unit=base_unit, initial_balance=money, goal=money, max_loss=money)
        (placement,) = host.placements()
        chips = []
        for value, count in breakdown.items():
            chips += [("click_at_base_unit", (C, T, EUR, value, money, money, VERSION)),
                      *sequence("V1") * max(count, 0)]
        assert placement == CENTRE + [breakdown_call(round(base_unit, 2))] + chips
        selected = [c.args[3] for c in host.calls("click_at_base_unit")]
        assert [type(chip) for chip in selected] == [type(chip) for chip, _ in breakdown.items()]

    @pytest.mark.parametrize("base_unit, breakdown, made, unit", NOT_MAKING.values(),
                             ids=NOT_MAKING.keys())
    def test_a_breakdown_that_does_not_is_refused_before_its_first_chip(
        self, host, base_unit, breakdown, made, unit
    ):
        host.breakdown = breakdown
        with pytest.raises(ValueError) as refused:
            host.play(base_unit=base_unit)
        assert str(refused.value) == (
            f"Varnel_Strategy: the table's chips make {made}, not the base unit {unit}, at table "
            "'Table 7'; choose a base unit the table's chips can make")
        assert host.names()[-1] == "find_best_combination"
        assert [(c.name, c.args) for c in host.log[-4:]] == CENTRE + [
            breakdown_call(round(base_unit, 2))]

    @pytest.mark.parametrize("money, selected, made, unit", [
        (lambda value: Money(value, FailingHost(0)), ["Money(2)", "Money(0.25)"],
         "Money(2.25)", "Money(2.5)"),
        (lambda value: Logged(value, []), ["Logged(2)", "Logged(1/4)"], "Logged(9/4)",
         "Logged(5/2)"),
    ], ids=["money with an equality of its own", "money with only an ordering"])
    def test_chips_of_the_host_s_own_money_type_are_summed_in_its_arithmetic(
        self, host, money, selected, made, unit
    ):
        host.breakdown = {money(2): 1, money(0.25): 2}
        host.max_color = 10
        host.results = [0]
        host.play(base_unit=money(2.5))
        assert [str(c.args[3]) for c in host.calls("click_at_base_unit")] == selected
        host.breakdown = {money(2): 1, money(0.25): 1}
        with pytest.raises(ValueError) as refused:
            host.play(base_unit=money(2.5))
        assert f"the table's chips make {made}, not the base unit {unit}, at" in str(refused.value)

    def test_chips_that_are_no_numbers_end_the_session_with_the_interpreter_s_error(self, host):
        host.breakdown = {"ten cents": 1}
        assert_raises_as_python(host, lambda: round("ten cents", 2))
        assert host.names()[-1] == "find_best_combination"

    def test_the_breakdown_s_items_are_read_once(self, host):
        reads = []

        class Breakdown:
            def items(self):
                reads.append("items")
                for pair in ((0.5, 1), (0.25, 2)):
                    reads.append(pair)
                    yield pair

        host.answers["find_best_combination"] = lambda *args: Breakdown()
        host.max_color = 4
        host.results = [0]
        host.play()
        assert reads == ["items", (0.5, 1), (0.25, 2)]
        assert [c.args[3] for c in host.calls("click_at_base_unit")] == [0.5, 0.25]


# A breakdown of C code with many items, all of count 0: reading it is a long native loop
# that runs no Python code. It is read once uninterrupted (it makes nothing, so the session
# ends with ValueError), then again with SIGINT sent while it is being read.
ENDLESS_BREAKDOWN = """
import itertools, json, os, signal, threading, time, types
import Varnel, Rondaro

ITEMS = 4_000_000
LOOP_CLOCK = time.pthread_getcpuclockid(threading.main_thread().ident)
Rondaro.configure_table("Casino", "Table", bankroll=100)
Varnel.time = types.SimpleNamespace(time=time.time, sleep=lambda seconds: None)
Rondaro.find_best_combination = lambda *args: types.SimpleNamespace(
    items=lambda: itertools.repeat((1, 0), ITEMS))

def play():
    Varnel.Varnel_Strategy("Casino", "Table", "EUR", 1, 100, 10, 50, "V1", "a@b.c", "v", False)

start = time.clock_gettime(LOOP_CLOCK)
try:
    play()
except ValueError:
    whole_read = time.clock_gettime(LOOP_CLOCK) - start
sent = []
def send():
    sent.append(time.clock_gettime(LOOP_CLOCK))
    os.kill(os.getpid(), signal.SIGINT)
threading.Timer(0.05, send).start()
try:
    play()
    ended = "returned"
except KeyboardInterrupt:
    ended = "interrupted"
except ValueError:
    ended = "read to its end"
print(json.dumps([whole_read, ended, time.clock_gettime(LOOP_CLOCK) - sent[0]]))
"""


def test_ctrl_c_ends_the_reading_of_a_long_breakdown_at_once():
    status, out, err = run_python(ENDLESS_BREAKDOWN)
    assert status == 0, out + err
    whole_read, ended, after_signal = json.loads(out)
    figures = (f"the whole read took {whole_read * 1000:.0f} ms of the loop's time; SIGINT "
               f"ended the second after {after_signal * 1000:.1f} ms")
    assert ended == "interrupted", figures
    # Margin: 0.1 s of the loop's time is 200 turns, not felt by a user; a third of the whole
    # read shows the signal came while the items were being read.
    assert after_signal <= min(0.1, whole_read / 3), figures


class TestClosedBettingWindow:
    def test_a_pass_that_places_nothing_takes_no_stake_and_settles_nothing(self, host):
        # Pass 1: betting is closed, then the spin passes; pass 2 bets and wins.
        host.can_bet = [False, True, True, True]
        host.results = [2]
        host.play(goal=3)
        names = host.names()
        first_wait = names.index("bet_time_closed")
        assert names[first_wait - 2 : first_wait + 3] == [
            "keep_alive", "can_I_bet", "bet_time_closed", "can_I_bet", "update_graph",
        ]
        spins, balances = host.statistics()
        assert spins == [0, 0, 1]
        assert balances == [100, 100, 103.0]
        assert [c.args for c in host.calls("print")] == [("result:2",)]
        assert host.stakes() == [4, 4]

    def test_a_pass_that_places_nothing_still_waits_with_early_exits(self, host):
        # Closed for betting, then the window never closed: the second check is skipped.
        host.can_bet = [False, True, True]
        host.closed = [False, True]
        host.results = [2]
        host.play(goal=3)
        waits = [n for n in host.names() if n in {"can_I_bet", "bet_time_closed"}]
        assert waits == [
            "can_I_bet", "bet_time_closed", "can_I_bet", "bet_time_closed", "can_I_bet",
        ]
        assert host.statistics() == ([0, 0, 1], [100, 100, 103.0])

    def test_a_betting_window_answer_whose_truth_test_raises_hands_back_its_exception(
        self, host
    ):
        host.can_bet = [Raises(ERROR)]
        with pytest.raises(HostFailure) as caught:
            host.play()
        assert caught.value is ERROR
        assert host.names()[-1] == "can_I_bet"
