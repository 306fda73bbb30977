"""Placing a spin's bets: the centre clicks, the three kinds of placement, the chip
breakdown on the variant's spots, and the pauses between the clicks; breakdowns of any
shape, and betting-window answers that raise."""

import pytest

from scripted_host import Pairs, assert_raises_as_python
from support import ERROR, HostFailure, Raises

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
            ("V1", 1, {1: -3}, [chip(1)]),
            ("V1", 1, {1: True}, [chip(1), *sequence("V1")]),
            ("V2", 1, {}, []),
        ],
        ids=[
            "one chip per spot on V1",
            "one chip per spot on V2",
            "two chips, each followed by the four spot clicks",
            "a count of three repeats the sequence without a pause between",
            "a chip with count 0 is selected and put nowhere",
            "a negative count, as a range makes it, puts the chip nowhere",
            "a count of True puts the chip once",
            "an empty breakdown selects no chip and clicks no spot",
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
        assert host.names()[-1] in {"find_best_combination", "click_at_base_unit"}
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

    def test_double_up_with_an_empty_breakdown_still_presses_both_controls(self, host):
        host.breakdown = {}
        host.max_color = 12
        host.results = [31, 31]
        host.play()
        assert host.placements()[1] == CENTRE + [
            ("click_at_repeat", (C, T, 100, VERSION)),
            PAUSE,
            ("click_at_double", (C, T, 100, VERSION)),
            breakdown_call(1),
        ]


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
