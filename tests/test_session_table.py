"""Whole live sessions on the stand-in host's simulated tables: the table's own books
must agree with the session's, no chip goes down while betting is closed, the label
fits the way the session stopped, and the records and e-mails reach the host."""

import dataclasses
import decimal
import json
import random
import types

import pytest

import Rondaro
import Varnel
import Vistrel

SESSIONS = 200
FINE_CHIPS = (0.01, 0.05, 0.1, 0.25, 0.5, 1, 2, 5, 10, 25, 100)
D = decimal.Decimal


@dataclasses.dataclass
class Plan:
    casino: str
    table: str
    base_unit: object
    initial_balance: object
    goal: object
    max_loss: object
    variant: str
    from_form: bool
    liveStats: bool
    chips: tuple
    max_color: object
    la_partage: bool
    miss_chance: float
    light_answers: int
    seed: int

    def parameters(self):
        return dict(
            casino=self.casino, table=self.table, currency="EUR", base_unit=self.base_unit,
            initial_balance=self.initial_balance, goal=self.goal, max_loss=self.max_loss,
            number=0 if self.from_form else self.variant, to_addr="player@example.com",
            version=2, liveStats=self.liveStats,
        )


def money(cents, kind):
    """An amount of whole cents as an int, a float or a Decimal."""
    if kind == "int":
        return cents // 100
    if kind == "decimal":
        return D(cents) / 100
    return cents / 100


def plan_session(rng, i):
    kind = rng.choice(["int", "float", "float", "decimal"])
    fine = kind != "int" and rng.random() < 0.5
    # A base unit the table's chips can make: whole cents on fine chips, else tenths.
    unit_cents = 100 * rng.randint(1, 5) if kind == "int" else (
        rng.randint(1, 300) if fine else 10 * rng.randint(1, 30))
    stake_cents = 4 * unit_cents
    initial_cents = stake_cents * rng.randint(5, 60) + (0 if kind == "int" else rng.randint(0, 99))
    if kind == "int":
        initial_cents -= initial_cents % 100
    # Goals of a few base units and loss limits within the bankroll keep sessions short.
    goal_cents = unit_cents * rng.choice([0, 1, 2, 3, 5, 8, 12]) + (
        0 if kind == "int" else rng.randint(0, 9))
    loss_cents = min(initial_cents, stake_cents * rng.choice([1, 3, 7, 15, 31, 63]))
    color_cents = rng.choice([None, stake_cents * rng.choice([1, 3, 7, 15])])
    return Plan(
        casino=rng.choice(["Casino Nord", "Casino Sud"]),
        table=f"Table {i}",
        base_unit=money(unit_cents, kind),
        initial_balance=money(initial_cents, kind) if rng.random() < 0.9 or kind == "int"
        else money(initial_cents, kind) + (D("0.004") if kind == "decimal" else 0.004),
        goal=money(goal_cents, kind),
        max_loss=money(loss_cents, kind),
        variant=rng.choice(["V1", "V2"]),
        from_form=rng.random() < 0.1,
        liveStats=i % 50 == 0,
        chips=FINE_CHIPS if fine else Rondaro.DEFAULT_CHIPS,
        max_color=500 if color_cents is None else money(color_cents, "decimal"),
        la_partage=rng.random() < 0.4,
        miss_chance=rng.choice([0.0, 0.0, 0.25]),
        light_answers=rng.choice([0, 0, 0, 1, 3]),
        seed=rng.randrange(2**32),
    )


def played_rounds(table):
    """The rounds the session bet on; a missed window spins a round without its chips."""
    return [r for r in table.rounds if r.bets]


def won(round_):
    return sum(round_.number in Rondaro.SPOTS[spot][0] for spot in round_.bets) >= 2


def next_placement_is_base(table):
    """Whether the session's next bet is a fresh one of one base unit per spot: before
    any spin, or after a won spin that reached the peak (the balance never exceeds it)."""
    rounds = played_rounds(table)
    if not rounds:
        return True
    *earlier, last = rounds
    return won(last) and last.ledger >= max([table.bankroll] + [r.ledger for r in earlier])


def next_stake(plan, table):
    """The stake the session holds once its last spin was settled, by the table's books."""
    rounds = played_rounds(table)
    if next_placement_is_base(table):
        return round(4 * plan.base_unit, 2)
    staked = sum(rounds[-1].bets.values(), D(0))
    last = staked if isinstance(plan.base_unit, D) else float(staked)
    return last if won(rounds[-1]) else round(2 * last + 4 * plan.base_unit, 2)


def placement_checks(plan):
    """Answers of the table's placement checks: now and then the window is missed."""
    rng = random.Random(plan.seed)
    while True:
        yield not rng.random() < plan.miss_chance


def expected_label(plan, balance, stake):
    initial = round(plan.initial_balance, 2)
    goal, max_loss = round(plan.goal, 2), round(plan.max_loss, 2)
    max_color = plan.max_color
    floor = initial - max_loss
    # The loop has stopped: one of its three conditions fails.
    assert not (balance >= floor + stake and balance < initial + goal and stake <= max_color)
    if balance >= initial + goal:
        return "Won"
    if balance == initial:
        return "Tied"
    return "Lost" if balance - stake < floor else "Table Limit"


@pytest.fixture
def instant_time(monkeypatch):
    clock = types.SimpleNamespace(now=1_000_000.0)

    def sleep(seconds):
        clock.now += seconds

    def time():
        clock.now += 0.5
        return clock.now

    monkeypatch.setattr(Varnel, "time", types.SimpleNamespace(sleep=sleep, time=time))


def test_sessions_on_the_simulated_table(tmp_path, monkeypatch, instant_time):
    appdata = tmp_path / "appdata"
    monkeypatch.setenv("APPDATA", str(appdata))
    monkeypatch.delenv("VARNEL_SENDER", raising=False)
    form_file = appdata / "Trevanta_Roulette" / "form_data.txt"
    rng = random.Random(20240601)
    plans = [plan_session(rng, i) for i in range(SESSIONS)]
    records, outcomes = [], set()

    for plan in plans:
        Rondaro.reset()
        Vistrel.reset()
        table = Rondaro.configure_table(
            plan.casino, plan.table, bankroll=round(plan.initial_balance, 2), chips=plan.chips,
            max_color=plan.max_color, la_partage=plan.la_partage,
            light_answers=plan.light_answers, seed=plan.seed,
            can_bet_answers=placement_checks(plan),
        )
        if plan.from_form:
            form_file.parent.mkdir(parents=True, exist_ok=True)
            form_file.write_text(json.dumps({"option_menu_varnel": plan.variant}))

        assert Varnel.Varnel_Strategy(**plan.parameters()) is None

        balance = final_balance()
        context = f"{plan} ledger={table.ledger} balance={balance!r}"
        assert Rondaro.exact(round(balance, 2)) == table.ledger, context
        assert abs(D(balance) - table.ledger) < D("1e-9"), context
        assert table.placed_while_closed == 0 and table.refused_for_funds == 0, context
        label = expected_label(plan, balance, next_stake(plan, table))
        missed = len(table.rounds) > len(played_rounds(table))
        outcomes.add((label, plan.la_partage, missed, plan.liveStats))
        message = Rondaro.emails[-1]
        assert message["Subject"] == f"Qor Varnel session: {label}", context
        assert message["From"] == "varnel-reports@localhost"
        assert f"Final balance: {balance}\n" in message.get_content()
        if plan.from_form:
            assert form_file.stat().st_size == 0
        if plan.liveStats:
            (window,) = Vistrel.windows
            assert window.updates[-1].stake == 0 and window.run_count == 1
            assert window.balances[-1] == balance
        records.append((plan, label, balance))

    saved = Rondaro.saved_sessions()
    assert len(saved) == SESSIONS
    for (plan, label, balance), row in zip(records, saved):
        assert row[1:3] == [plan.casino, "Qor Varnel"]
        assert row[7] == label
        assert row[6] == (str(balance) if isinstance(balance, D) else balance)
    lists = Rondaro.saved_balances()
    assert len(lists) == 2 * SESSIONS
    assert [spins[0] for spins in lists[::2]] == [0] * SESSIONS
    assert len(list((appdata / "Trevanta_Roulette" / "outbox").glob("*.eml"))) == SESSIONS
    # The random plans cover every label, on both kinds of table, with and without misses.
    assert {label for label, *_ in outcomes} == {"Won", "Lost", "Tied", "Table Limit"}
    assert {(partage, missing) for _, partage, missing, _ in outcomes} == {
        (False, False), (False, True), (True, False), (True, True)}
    assert {live for *_, live in outcomes} == {False, True}


def final_balance():
    """The session's final balance, as its record gave it to the host."""
    (call,) = [c for c in Rondaro.calls if c[0] == "save_data"]
    return call[1][0][6]


DECIMAL_CHIPS = (D("0.05"), D("0.25"), D(1), D(5))


def one_chip_short(split):
    """The table's answer with one chip fewer of its largest value."""
    (largest, count), *rest = split.items()
    return {largest: count - 1, **dict(rest)}


# Base units on the stand-in table, whose breakdown takes its chips largest first and
# leaves out what they cannot make: (the table's chips, the base unit, a change the host
# makes to the table's answer, and what the refusal says the chips make and the base unit
# is; None where the session plays).
BREAKDOWNS = {
    "chips that make the base unit exactly": (Rondaro.DEFAULT_CHIPS, 1.5, None, None),
    "one chip short": (Rondaro.DEFAULT_CHIPS, 0.3, one_chip_short, ("0.20", "0.30")),
    "a remainder of a cent": (Rondaro.DEFAULT_CHIPS, 0.11, None, ("0.10", "0.11")),
    "the remainder of 0.15 on chips of 0.10 and up": (Rondaro.DEFAULT_CHIPS, 0.15, None,
                                                      ("0.10", "0.15")),
    "an empty breakdown, below the smallest chip": (Rondaro.DEFAULT_CHIPS, 0.05, None,
                                                   ("0.00", "0.05")),
    "float chips whose sum is the base unit only in cents (0.2 + 0.1)": ((0.1, 0.2), 0.3, None,
                                                                         None),
    "seven float chips of 0.1 (0.7000000000000001)": ((0.1,), 0.7, None, None),
    "Decimal chips for a Decimal base unit": (DECIMAL_CHIPS, D("1.30"), None, None),
    "Decimal chips for a float base unit": (DECIMAL_CHIPS, 6.35, None, None),
    "Decimal chips a cent short": (DECIMAL_CHIPS, D("0.31"), None, ("0.30", "0.31")),
}


@pytest.mark.parametrize("chips, base_unit, change, refusal", BREAKDOWNS.values(),
                         ids=BREAKDOWNS.keys())
def test_the_books_match_the_table_s_money_or_the_base_unit_is_refused(
        tmp_path, monkeypatch, instant_time, chips, base_unit, change, refusal):
    monkeypatch.setenv("APPDATA", str(tmp_path))
    Rondaro.reset()
    table = Rondaro.configure_table("Casino Nord", "Roulette 1", bankroll=100, chips=chips,
                                    la_partage=True, seed=3)
    if change is not None:
        split = Rondaro.find_best_combination
        monkeypatch.setattr(Rondaro, "find_best_combination", lambda *args: change(split(*args)))
    play = lambda: Varnel.Varnel_Strategy(  # noqa: E731
        "Casino Nord", "Roulette 1", "EUR", base_unit, 100, 20, 60, "V1", "player@example.com", 2,
        False)

    if refusal is None:
        play()
        balance = final_balance()
        assert Rondaro.exact(round(balance, 2)) == table.ledger
        assert abs(D(balance) - table.ledger) < D("1e-9")
        assert table.placed_while_closed == 0 and table.refused_for_funds == 0
        # Fresh bets and doubled-up ones alike asked for the chips.
        assert len(played_rounds(table)) > 1
        return

    made, unit = refusal
    with pytest.raises(ValueError) as refused:
        play()
    assert str(refused.value) == (
        f"Varnel_Strategy: the table's chips make {made}, not the base unit {unit}, at table "
        "'Roulette 1'; choose a base unit the table's chips can make")
    # No chip of the placement went down, and nothing was saved or sent.
    assert table.calls[-1][0] == "find_best_combination"
    assert table.ledger == table.bankroll and table.on_layout == {} and table.rounds == []
    assert not {"save_balance", "save_data", "send_email"} & {name for name, *_ in Rondaro.calls}
    assert Rondaro.emails == [] and not (tmp_path / "Trevanta_Roulette").exists()
