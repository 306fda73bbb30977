"""Settling a spin: the stake, the waits for the spin's end, the winning spots credited,
the La Partage refund on zero and the progression to the next stake and placement;
winning numbers of any type, and answers that raise."""

import pytest

import Varnel
from scripted_host import assert_raises_as_python
from support import ERROR, HostFailure, Raises


def kinds(host):
    """The kind of each placement, from its first call after the centre clicks."""
    first = {"find_best_combination": "base", "click_at_repeat": "repeat"}
    result = []
    for placement in host.placements():
        names = [name for name, _ in placement[3:]]
        result.append("double-up" if "click_at_double" in names else first[names[0]])
    return result


class TestWorkedExamples:
    def test_four_passes_on_a_la_partage_table(self, host):
        host.la_partage = ["Table 7"]
        host.results = [20, 31, 0, 4]
        host.play(goal=9)
        spins, balances = host.statistics()
        assert spins == [0, 1, 2, 3, 4]
        assert balances == [100, 101, 97, 88, 109]
        assert type(balances[0]) is int and type(balances[1]) is float
        assert host.stakes() == [4, 4, 12, 28]
        assert kinds(host) == ["base", "base", "double-up", "double-up"]
        assert host.record()["result"] == "Won"

    def test_a_win_below_the_peak_repeats_at_the_same_stake(self, host):
        host.results = [20, 31, 20, 4]
        host.play(goal=9)
        spins, balances = host.statistics()
        assert balances == [100, 101, 97, 100, 109]
        assert host.stakes() == [4, 4, 12, 12]
        assert kinds(host) == ["base", "base", "double-up", "repeat"]

    def test_a_win_that_ends_exactly_at_the_peak_starts_afresh(self, host):
        # 20 wins (peak 101); zero refunds 1 (98, stake 12); 1 wins 15: exactly 101.
        host.la_partage = ["Table 7"]
        host.results = [20, 0, 1, 31]
        host.play(goal=50, max_loss=14)
        assert host.statistics()[1] == [100, 101, 98, 101, 97]
        assert host.stakes() == [4, 4, 12, 4]
        assert kinds(host) == ["base", "base", "double-up", "base"]
        assert host.record()["result"] == "Lost"


PAYOUTS = [
    # variant, winning number, what comes back of a stake of 4, won spin
    ("V1", 2, 7, True),
    ("V1", 1, 5, True),
    ("V1", 20, 5, True),
    ("V1", 19, 3, False),
    ("V1", 26, 2, False),
    ("V1", 25, 0, False),
    ("V1", 0, 0, False),
    ("V2", 19, 7, True),
    ("V2", 20, 5, True),
    ("V2", 13, 5, True),
    ("V2", 14, 3, False),
    ("V2", 1, 2, False),
    ("V2", 2, 0, False),
    ("V2", 37, 0, False),
    ("V1", 20.0, 5, True),
    ("V1", True, 5, True),
    ("V1", None, 0, False),
    ("V1", "20", 0, False),
]


class TestCredits:
    @pytest.mark.parametrize(
        "variant, number, returned, won",
        PAYOUTS,
        ids=[
            "V1 low even number wins all three spots",
            "V1 low odd number wins the half and the dozen",
            "V1 even number of the second dozen wins two spots",
            "V1 19 wins only its dozen and loses the spin",
            "V1 26 wins only even and loses the spin",
            "V1 25 wins nothing",
            "V1 zero wins nothing on a plain table",
            "V2 high odd number wins all three spots",
            "V2 high even number wins the half and the dozen",
            "V2 odd number of the second dozen wins two spots",
            "V2 14 wins only its dozen and loses the spin",
            "V2 1 wins only odd and loses the spin",
            "V2 2 wins nothing",
            "V2 a number in no set wins nothing",
            "a float winning number is the number it equals",
            "True is the number 1",
            "a winning number of None wins nothing",
            "a winning number given as text wins nothing",
        ],
    )
    def test_one_spin(self, host, variant, number, returned, won):
        # A won spin reaches the goal of 1; a lost one raises the stake past the limit.
        host.max_color = 4
        host.results = [number]
        host.play(number=variant, goal=1)
        assert host.record()["balance"] == 96 + returned
        assert host.record()["result"] == ("Won" if won else "Table Limit")
        assert [c.args for c in host.calls("result_check")] == [("Casino Nord", "Table 7", 1)]
        assert [c.args for c in host.calls("print")] == [(f"result:{number}",)]

    def test_each_credit_is_rounded(self, host):
        # Stake 1.32: 8.71 + 0.66 + 0.66 + 0.99 unrounded would be 11.020000000000001.
        host.results = [2]
        host.play(base_unit=0.33, initial_balance=10.03, goal=0.5)
        assert host.record()["balance"] == 11.02

    def test_the_printed_result_is_the_text_form_of_the_number(self, host):
        class Pocket(int):
            def __str__(self):
                return "vingt"

        host.max_color = 4
        host.results = [Pocket(20)]
        host.play(goal=1)
        (printed,) = host.calls("print")
        assert printed.args == ("result:vingt",) and printed.kwargs == {}
        assert host.record()["balance"] == 101

    def test_a_winning_number_whose_text_raises_hands_back_its_exception(self, host):
        host.results = [Raises(ERROR)]
        with pytest.raises(HostFailure) as caught:
            host.play()
        assert caught.value is ERROR
        assert "print" not in host.names()

    def test_a_deleted_print_is_the_built_in_one(self, host, monkeypatch, capsys):
        host.results = [2]
        host.max_color = 4
        monkeypatch.delattr(Varnel, "print")
        host.play(goal=1)
        assert capsys.readouterr().out == "result:2\n"


class TestZero:
    @pytest.mark.parametrize(
        "listed, balance",
        [([], 99.6), (["Table 7"], 99.6 + 0.1)],
        ids=["a plain table refunds nothing", "a listed table refunds a quarter, unrounded sum"],
    )
    def test_zero(self, host, listed, balance):
        host.la_partage = listed
        host.max_color = 0.4
        host.results = [0]
        host.play(base_unit=0.1, goal=1)
        assert host.record()["balance"] == balance
        assert host.stakes() == [0.4]

    def test_the_table_list_is_fetched_only_on_a_lost_spin(self, host):
        host.la_partage = ["Table 7"]
        host.max_color = 12
        host.results = [20, 31, 0]
        host.play(goal=50)
        assert len(host.calls("la_partage_tables")) == 2
        assert host.statistics()[1] == [100, 101, 97, 88]

    def test_a_la_partage_list_that_is_a_number_raises_the_interpreter_s_error(self, host):
        host.answers["la_partage_tables"] = lambda: 7
        host.results = [31]
        assert_raises_as_python(host, lambda: "Table 7" in 7)


class TestSpinNotSettled:
    @pytest.mark.parametrize(
        "closed, can_bet, waits",
        [
            ([False], [True], ["bet_time_closed"]),
            ([True], [True, False], ["bet_time_closed", "can_I_bet"]),
        ],
        ids=["the betting window never closed", "betting did not open again"],
    )
    def test_stake_stays_taken_and_the_spin_count_unchanged(self, host, closed, can_bet, waits):
        host.closed = closed
        host.can_bet = can_bet
        host.max_color = 4
        host.results = [31]
        host.play()
        assert host.statistics() == ([0, 0, 1], [100, 96, 92])
        assert host.stakes() == [4, 4]
        assert kinds(host) == ["base", "base"]
        names = host.names()
        first_wait = names.index("bet_time_closed")
        assert names[first_wait : names.index("update_graph", first_wait)] == waits
