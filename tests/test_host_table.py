"""The stand-in host's own rules: payouts, rounds, chips, records and the chart."""

import collections
import email
import email.policy
import os
import random
import sqlite3
from decimal import Decimal

import pytest

import Oddsmere
import Rondaro
import Vistrel

CASINO, TABLE = "Casino Aurel", "Roulette 7"
V1 = ("first_half", "even", "dozen1", "dozen2")


@pytest.fixture(autouse=True)
def fresh_host(tmp_path, monkeypatch):
    """No tables, no recordings and the user data under tmp_path."""
    Rondaro.reset()
    Vistrel.reset()
    monkeypatch.setenv("APPDATA", str(tmp_path))
    yield
    Rondaro.reset()
    Vistrel.reset()


@pytest.fixture
def user_data(tmp_path):
    return tmp_path / "Trevanta_Roulette"


CLICKS = {
    "first_half": lambda: Rondaro.click_on_first_half(CASINO, TABLE),
    "second_half": lambda: Rondaro.click_on_second_half(CASINO, TABLE),
    "even": lambda: Rondaro.click_on_even(CASINO, TABLE),
    "odd": lambda: Rondaro.click_on_odd(CASINO, TABLE),
    "dozen1": lambda: Rondaro.click_on_twelve(CASINO, TABLE, 1),
    "dozen2": lambda: Rondaro.click_on_twelve(CASINO, TABLE, 2),
    "dozen3": lambda: Rondaro.click_on_twelve(CASINO, TABLE, 3),
}


def put(chip, *spots):
    """Select `chip` and put one of it on each spot."""
    Rondaro.click_at_base_unit(CASINO, TABLE, "EUR", chip, 100, 100, 1)
    for spot in spots:
        CLICKS[spot]()


def finish_round():
    """Close betting and wait for the wheel, as the strategy does after placing."""
    assert Rondaro.bet_time_closed(CASINO, TABLE, "even")
    assert Rondaro.can_I_bet(CASINO, TABLE, "even")
    return Rondaro.result_check(CASINO, TABLE, 1)


# Payouts.

WINNING_NUMBERS = {
    "first_half": (lambda n: 1 <= n <= 18, 2),
    "second_half": (lambda n: 19 <= n <= 36, 2),
    "even": (lambda n: n != 0 and n % 2 == 0, 2),
    "odd": (lambda n: n % 2 == 1, 2),
    "dozen1": (lambda n: 1 <= n <= 12, 3),
    "dozen2": (lambda n: 13 <= n <= 24, 3),
    "dozen3": (lambda n: 25 <= n <= 36, 3),
}


@pytest.mark.parametrize("spot", WINNING_NUMBERS)
def test_a_spot_pays_on_its_own_numbers_only(spot):
    wins, times = WINNING_NUMBERS[spot]
    table = Rondaro.configure_table(CASINO, TABLE, bankroll=1000, results=range(37))
    for number in range(37):
        assert Rondaro.can_I_bet(CASINO, TABLE, "even")
        put(2, spot)
        assert finish_round() == number
        assert table.rounds[-1].payout == (2 * times if wins(number) else 0), number
    won = sum(wins(n) for n in range(37))
    assert table.ledger == 1000 - 2 * 37 + 2 * times * won


@pytest.mark.parametrize(
    "number, la_partage, returned",
    [
        (2, False, 7), (1, False, 5), (20, False, 5), (19, False, 3),
        (26, False, 2), (25, False, 0), (0, False, 0), (37, False, 0), (0, True, 1),
    ],
    ids=[
        "a low even in the first dozen wins three spots",
        "a low odd number wins the half and a dozen",
        "a high even in the second dozen wins even and a dozen",
        "a high odd in the second dozen wins the dozen only",
        "a high even in the third dozen wins even only",
        "a high odd in the third dozen wins nothing",
        "zero on a plain table returns nothing",
        "a number off the wheel returns nothing",
        "zero on a La Partage table returns half the even chances",
    ],
)
def test_the_four_spot_layout_returns_what_the_number_pays(number, la_partage, returned):
    table = Rondaro.configure_table(CASINO, TABLE, bankroll=100, la_partage=la_partage,
                                    results=[number])
    Rondaro.can_I_bet(CASINO, TABLE, "even")
    put(1, *V1)
    finish_round()
    assert table.rounds[-1].payout == returned
    assert table.ledger == 96 + returned


def test_la_partage_gives_back_half_cents_exactly_and_never_a_dozen():
    table = Rondaro.configure_table(CASINO, TABLE, bankroll=10, chips=(0.25, 1),
                                    la_partage=True, results=[0])
    Rondaro.can_I_bet(CASINO, TABLE, "even")
    put(0.25, "even", "first_half", "dozen1", "dozen2")
    finish_round()
    assert table.rounds[-1].payout == Decimal("0.25")
    assert table.ledger == Decimal("9.25")

    Rondaro.configure_table(CASINO, TABLE, bankroll=10, chips=(0.25, 1), la_partage=True,
                            results=[0])
    table = Rondaro.table_state(CASINO, TABLE)
    Rondaro.can_I_bet(CASINO, TABLE, "odd")
    put(0.25, "odd")
    finish_round()
    assert table.ledger == Decimal("9.875")  # 10 - 0.25 + 0.125


def test_only_la_partage_tables_are_listed():
    Rondaro.configure_table(CASINO, "Plain", bankroll=100)
    Rondaro.configure_table(CASINO, "Partage A", bankroll=100, la_partage=True)
    Rondaro.configure_table("Other", "Partage B", bankroll=100, la_partage=True)
    assert Rondaro.la_partage_tables() == ["Partage A", "Partage B"]


# The round.

def test_a_pass_places_closes_spins_and_opens_the_next_round():
    table = Rondaro.configure_table(CASINO, TABLE, bankroll=100, results=[17])
    assert table.phase == "open"
    assert Rondaro.can_I_bet(CASINO, TABLE, "even") is True
    put(1, *V1)
    assert table.ledger == 96 and sum(table.on_layout.values()) == 4

    assert Rondaro.bet_time_closed(CASINO, TABLE, "even") is True
    assert table.phase == "closed"
    put(1, "even")
    Rondaro.click_at_repeat(CASINO, TABLE, 100, 1)
    assert table.placed_while_closed == 2
    assert table.ledger == 96 and sum(table.on_layout.values()) == 4

    assert Rondaro.can_I_bet(CASINO, TABLE, "even") is True
    assert table.phase == "open" and table.on_layout == {}
    assert Rondaro.result_check(CASINO, TABLE, 1) == 17
    assert table.ledger == 96 + 5
    assert [r.number for r in table.rounds] == [17]


def test_a_missed_window_refuses_the_chips_and_spins_an_empty_layout():
    table = Rondaro.configure_table(CASINO, TABLE, bankroll=100, results=[4, 4],
                                    can_bet_answers=[False])
    assert Rondaro.can_I_bet(CASINO, TABLE, "even") is False
    assert table.phase == "closed"
    put(1, *V1)
    assert table.placed_while_closed == 4 and table.ledger == 100
    finish_round()
    assert table.rounds[-1].bets == {} and table.ledger == 100

    # The script is used up: the next placement check finds the window open, and the
    # repeat control has no bets of the player's to repeat yet.
    assert Rondaro.can_I_bet(CASINO, TABLE, "even") is True
    Rondaro.click_at_repeat(CASINO, TABLE, 100, 1)
    assert table.on_layout == {} and table.ledger == 100


def test_repeat_after_a_missed_window_places_the_players_last_settled_bets():
    table = Rondaro.configure_table(CASINO, TABLE, bankroll=100, results=[31, 4, 4],
                                    can_bet_answers=[True, False, True])
    assert Rondaro.can_I_bet(CASINO, TABLE, "even") is True
    put(1, *V1)
    finish_round()  # 31 pays nothing: 96 left
    assert Rondaro.can_I_bet(CASINO, TABLE, "even") is False
    finish_round()  # a round without the player's chips
    assert Rondaro.can_I_bet(CASINO, TABLE, "even") is True
    Rondaro.click_at_repeat(CASINO, TABLE, 100, 1)
    assert table.on_layout == table.rounds[0].bets and table.ledger == 92


@pytest.mark.parametrize(
    "script, answer, phase",
    [
        ({"bet_time_closed_answers": [False]}, "bet_time_closed", "open"),
        ({"result_wait_answers": [False]}, "can_I_bet", "closed"),
    ],
    ids=["a scripted false close leaves betting open",
         "a scripted false wait leaves the round closed and unspun"],
)
def test_scripted_waits_can_fail(script, answer, phase):
    table = Rondaro.configure_table(CASINO, TABLE, bankroll=100, **script)
    Rondaro.can_I_bet(CASINO, TABLE, "even")
    put(1, "even")
    closed = Rondaro.bet_time_closed(CASINO, TABLE, "even")
    spun = Rondaro.can_I_bet(CASINO, TABLE, "even")
    assert {"bet_time_closed": closed, "can_I_bet": spun}[answer] is False
    assert table.phase == phase
    assert table.rounds == [] and table.on_layout == {"even": 1}


def test_the_miss_chance_and_the_wheel_follow_the_table_seed():
    def play(seed):
        Rondaro.configure_table(CASINO, TABLE, bankroll=100, miss_chance=0.5, seed=seed)
        answers = []
        for _ in range(40):
            answers.append(Rondaro.can_I_bet(CASINO, TABLE, "even"))
            answers.append(finish_round())
        return answers

    first = play(11)
    assert first == play(11)
    checks = first[0::2]
    assert True in checks and False in checks
    assert all(0 <= number <= 36 for number in first[1::2])


def test_scripted_numbers_come_first_then_the_wheel_draws():
    table = Rondaro.configure_table(CASINO, TABLE, bankroll=100, results=[0, 36], seed=3)
    numbers = []
    for _ in range(30):
        Rondaro.can_I_bet(CASINO, TABLE, "even")
        numbers.append(finish_round())
    assert numbers[:2] == [0, 36]
    assert all(0 <= n <= 36 for n in numbers[2:])
    assert len(table.rounds) == 30
    assert Rondaro.result_check(CASINO, TABLE, 2) == numbers[-2]


def test_there_is_no_result_before_the_first_spin():
    Rondaro.configure_table(CASINO, TABLE, bankroll=100)
    with pytest.raises(LookupError):
        Rondaro.result_check(CASINO, TABLE, 1)


def test_a_table_that_was_never_configured_is_an_error():
    with pytest.raises(KeyError, match="configure_table"):
        Rondaro.can_I_bet(CASINO, "Nowhere", "even")


# Chips.

@pytest.mark.parametrize(
    "chips, amount, combination",
    [
        (Rondaro.DEFAULT_CHIPS, 2.5, {2: 1, 0.5: 1}),
        (Rondaro.DEFAULT_CHIPS, 0.3, {0.1: 3}),
        (Rondaro.DEFAULT_CHIPS, 1, {1: 1}),
        (Rondaro.DEFAULT_CHIPS, 137.6, {100: 1, 25: 1, 10: 1, 2: 1, 0.5: 1, 0.1: 1}),
        ((0.01, 0.1), 0.29, {0.1: 2, 0.01: 9}),
        (Rondaro.DEFAULT_CHIPS, 0.29, {0.1: 2}),
        (Rondaro.DEFAULT_CHIPS, 0.05, {}),
        ((0.25, 1), 0.75, {0.25: 3}),
    ],
    ids=[
        "2.5 is a two and a half",
        "0.3 is three tenths, not two",
        "a whole unit is one chip",
        "a large amount takes each chip once",
        "0.29 is 29 whole cents although 0.29 * 100 is below 29 as a float",
        "cents no chip can make are left out",
        "an amount below the smallest chip makes no chips",
        "a quarter chip is used as often as needed",
    ],
)
def test_the_chip_split_is_greedy_in_whole_cents(chips, amount, combination):
    Rondaro.configure_table(CASINO, TABLE, bankroll=100, chips=chips)
    split = Rondaro.find_best_combination(CASINO, TABLE, "EUR", amount, 1)
    assert split == combination
    assert list(split) == sorted(split, reverse=True)


def test_a_selected_chip_is_what_the_spot_clicks_put_down():
    table = Rondaro.configure_table(CASINO, TABLE, bankroll=100, chips=(0.1, 0.5, 5))
    with pytest.raises(ValueError, match="no chip"):
        Rondaro.click_at_base_unit(CASINO, TABLE, "EUR", 2, 100, 100, 1)
    with pytest.raises(RuntimeError, match="no chip is selected"):
        Rondaro.click_on_even(CASINO, TABLE)
    put(0.5, "even", "even")
    put(0.1, "dozen3")
    assert table.on_layout == {"even": Decimal("1.0"), "dozen3": Decimal("0.1")}
    assert table.ledger == Decimal("98.9")


def test_chips_the_ledger_cannot_pay_are_refused():
    table = Rondaro.configure_table(CASINO, TABLE, bankroll=3)
    put(1, *V1)
    assert table.refused_for_funds == 1
    assert table.ledger == 0 and sum(table.on_layout.values()) == 3


# Repeat and double.

def test_repeat_and_double_are_charged_like_the_chips_they_place():
    table = Rondaro.configure_table(CASINO, TABLE, bankroll=100, results=[31, 4])
    Rondaro.click_at_repeat(CASINO, TABLE, 100, 1)  # nothing settled yet: nothing to repeat
    assert table.on_layout == {} and table.ledger == 100

    put(1, *V1)
    finish_round()  # 31 wins nothing
    assert table.ledger == 96

    Rondaro.click_at_repeat(CASINO, TABLE, 100, 1)
    assert table.on_layout == dict.fromkeys(V1, 1) and table.ledger == 92
    Rondaro.click_at_double(CASINO, TABLE, 100, 1)
    assert table.on_layout == dict.fromkeys(V1, 2) and table.ledger == 88
    put(1, *V1)
    assert table.on_layout == dict.fromkeys(V1, 3) and table.ledger == 84  # 2 x 4 + 4 staked

    finish_round()  # 4: even, low half and the first dozen
    assert table.rounds[-1].payout == 3 * 2 + 3 * 2 + 3 * 3
    assert table.ledger == 84 + 21


# Table services and the call record.

def test_limits_light_and_base_units_answer_as_configured():
    units = [0.5, 1, 5]
    table = Rondaro.configure_table(CASINO, TABLE, bankroll=100, max_color=250,
                                    base_units=units, light_answers=2)
    limits = Rondaro.max_bets(CASINO, TABLE)
    assert len(limits) >= 7 and limits[6] == 250
    assert Rondaro.get_base_units(CASINO, TABLE, "EUR") is units
    assert [Rondaro.is_light(CASINO, TABLE) for _ in range(4)] == [True, True, False, False]
    Rondaro.mute(CASINO, TABLE)
    Rondaro.speak_message()
    assert table.muted and table.spoken == 1

    Rondaro.configure_table(CASINO, "Other", bankroll=100)
    assert Rondaro.get_base_units(CASINO, "Other", "EUR") == list(Rondaro.DEFAULT_CHIPS)


def test_every_call_is_booked_in_order_and_clicks_go_to_the_table_in_front():
    first = Rondaro.configure_table(CASINO, "First", bankroll=100)
    second = Rondaro.configure_table(CASINO, "Second", bankroll=100)
    Rondaro.can_I_bet(CASINO, "First", "even")
    Rondaro.click_at(960.0, 540.0)
    Rondaro.max_bets(casino=CASINO, table="Second")
    Rondaro.click_at(10, 20)

    assert first.clicks == [(960.0, 540.0)] and second.clicks == [(10, 20)]
    assert Rondaro.clicks == [(960.0, 540.0), (10, 20)]
    assert first.calls == [("can_I_bet", (CASINO, "First", "even"), {}),
                           ("click_at", (960.0, 540.0), {})]
    assert second.calls[0] == ("max_bets", (), {"casino": CASINO, "table": "Second"})
    assert [name for name, _, _ in Rondaro.calls] == ["can_I_bet", "click_at", "max_bets", "click_at"]


@pytest.mark.parametrize(
    "seconds, text",
    [(0, "0:00:00"), (59, "0:00:59"), (125, "0:02:05"), (3600, "1:00:00"),
     (3725, "1:02:05"), (90000, "25:00:00")],
    ids=["no time", "under a minute", "minutes and seconds", "one hour",
         "hours minutes and seconds", "more than a day keeps counting hours"],
)
def test_format_time(seconds, text):
    assert Rondaro.format_time(seconds) == text


def test_format_time_refuses_a_negative_duration():
    with pytest.raises(ValueError):
        Rondaro.format_time(-1)


# Records.

def test_saved_lists_land_in_the_records_database(user_data):
    Rondaro.save_balance([0, 1, 2])
    Rondaro.save_balance([100, 101.5, 97.25])
    record = ["23/12/2026", CASINO, "Qor Varnel", 1, 100, 10, 110, "Won", "0:02:05"]
    Rondaro.save_data(record)

    assert Rondaro.saved_balances() == [[0, 1, 2], [100, 101.5, 97.25]]
    assert Rondaro.saved_sessions() == [record]
    with sqlite3.connect(user_data / "records.sqlite3") as db:
        assert db.execute("SELECT count(*) FROM balances").fetchone() == (2,)


def test_the_user_data_folder_is_read_at_each_call(tmp_path, monkeypatch):
    monkeypatch.setenv("APPDATA", str(tmp_path / "elsewhere"))
    Rondaro.save_data(["x"])
    assert (tmp_path / "elsewhere" / "Trevanta_Roulette" / "records.sqlite3").is_file()


REPORT = (CASINO, TABLE, "player@example.org", "Won", "EUR", 1, 100, 110.5, 10, "0:02:05",
          "Qor Varnel")


def test_the_report_is_filed_in_the_outbox(user_data):
    path = Rondaro.send_email(*REPORT, from_addr="support@example.com")
    assert os.path.dirname(path) == str(user_data / "outbox")
    with open(path, "rb") as file:
        message = email.message_from_binary_file(file, policy=email.policy.default)
    assert message["From"] == "support@example.com"
    assert message["To"] == "player@example.org"
    assert "Qor Varnel" in message["Subject"] and "Won" in message["Subject"]
    body = message.get_content()
    for line in ("Casino: Casino Aurel", "Table: Roulette 7", "Result: Won", "Currency: EUR",
                 "Base unit: 1", "Initial balance: 100", "Final balance: 110.5",
                 "Profit: 10.5", "Goal: 10", "Session time: 0:02:05"):
        assert line in body


# The statistics window.

def test_the_window_keeps_copies_and_draws_a_png(user_data, capsys):
    window = Vistrel.Vistrel("Live Stats", "Qor Varnel", "assets/Rondaro_logo.ico", 100)
    spins, balances = [0], [100]
    window.update_graph("Qor Varnel", spins, balances, 0)
    spins.append(1)
    balances.append(101)
    window.update_graph("Qor Varnel", spins, balances, 4)
    window.keep_alive()
    assert Vistrel.windows == [window]
    assert window.updates[0] == ("Qor Varnel", [0], [100], 0)
    assert (window.spins, window.balances, window.stake) == ([0, 1], [100, 101], 4)
    assert window.keep_alive_count == 1

    window.run()
    path = window.chart_path
    assert os.path.dirname(path) == str(user_data / "charts")
    with open(path, "rb") as file:
        assert file.read(8) == b"\x89PNG\r\n\x1a\n"
    assert path in capsys.readouterr().out
    window.run()
    assert window.chart_path != path and os.path.isfile(path)


# The random wheel.

def test_the_wheel_draws_every_pocket_evenly():
    random.seed(2024)
    draws = collections.Counter(Oddsmere.spin_wheel() for _ in range(37_000))
    assert sorted(draws) == list(range(37))
    chi_square = sum((count - 1000) ** 2 / 1000 for count in draws.values())
    assert chi_square < 68  # the 99.9 % point for 36 degrees of freedom
