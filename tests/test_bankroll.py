"""The money a night needs: Varnel_Bankroll. Its answer meets the risk and one step of the
grid less does not; its curve falls as the money grows and each of its points is the very
chance of Varnel_Night with that money as its loss stop; the chances themselves are held
against a plain recursion over the sessions in exact fractions, and the engine's pass
under them against one of its own."""

import functools
import math
import subprocess
from decimal import Decimal as D
from fractions import Fraction

import pytest

import Varnel

INF = float("inf")


def exact(value):
    """A money value exactly: a float as the cents it stands for, anything else by its own
    ratio."""
    if isinstance(value, float):
        return Fraction(round(value * 100), 100)
    return Fraction(value)


NIGHTS = {
    "ten sessions of whole units at 5 %": ((1, 100, 20, 60, 500, False), 10, 5),
    "a hundred sessions of whole units at 1 %": ((1, 100, 20, 60, 500, False), 100, 1),
    "halves at a La Partage table at 10 %": ((0.5, 50, 5, 40, 6, True), 20, 10),
    "float cents at a La Partage table at 2.5 %": ((0.3, 30.5, 5, 12.25, 20, True), 15, 2.5),
    "Decimal at 1 %": ((D("0.5"), D("100"), D("20"), D("60"), D("500"), False), 12, 1),
    "a loss limit between the grid's points": ((1, 100, 20, 60.5, 500, False), 8, 5),
    "a risk that the loss limit itself meets": ((1, 100, 20, 60, 500, False), 1, 0.5),
}


@pytest.fixture(scope="module", params=NIGHTS.values(), ids=NIGHTS.keys())
def answered(request):
    values, sessions, risk = request.param
    return values, sessions, risk, Varnel.Varnel_Bankroll(*values, sessions, risk)


def night_at(values, sessions, bankroll):
    return Varnel.Varnel_Night(*values, sessions, stop_loss=bankroll)


def test_the_answer_meets_the_risk_and_one_step_less_does_not(answered):
    values, sessions, risk, found = answered
    assert list(found) == ["bankroll", "bust", "expected_result", "expected_sessions", "curve"]
    money_type = float if type(values[1]) in (int, float) else type(values[1])
    assert type(found["bankroll"]) is money_type
    night = night_at(values, sessions, found["bankroll"])
    assert found["bust"] == pytest.approx(night["Loss Stop"], abs=1e-10)
    assert found["bust"] <= risk
    assert found["expected_result"] == pytest.approx(night["expected_result"], abs=1e-9)
    assert found["expected_sessions"] == pytest.approx(night["expected_sessions"], abs=1e-10)
    curve = found["curve"]
    if len(curve) > 1:
        # The curve's steps are the grid's where it lists every money: the one below the
        # answer goes bust more often than the risk allows.
        step = exact(curve[-1][0]) - exact(curve[-2][0])
        assert night_at(values, sessions, exact(found["bankroll"]) - step)["Loss Stop"] > risk


def test_the_curve_falls_from_the_loss_limit_to_the_answer(answered):
    values, sessions, risk, found = answered
    curve = found["curve"]
    money = [exact(point) for point, _ in curve]
    assert money == sorted(set(money))
    assert curve[-1] == (found["bankroll"], found["bust"])
    # It starts at the loss limit, or the first money of the grid above it.
    assert money[0] >= exact(values[3]) and money[0] - exact(values[3]) < money[-1] - money[0] + 1
    chances = [chance for _, chance in curve]
    assert all(later <= earlier for earlier, later in zip(chances, chances[1:]))
    assert 100 <= len(curve) <= 201 or len(curve) == money.index(money[-1]) + 1
    # Every point is the night's own chance of ending at its loss stop with that money.
    for point, chance in curve[:: max(1, len(curve) // 12)] + curve[-1:]:
        assert chance == pytest.approx(night_at(values, sessions, point)["Loss Stop"], abs=1e-10)


def test_less_money_than_the_loss_limit_always_goes_bust():
    night = Varnel.Varnel_Night(1, 100, 20, 60, 500, False, 10, stop_loss=59)
    assert night["Loss Stop"] == 100.0
    found = Varnel.Varnel_Bankroll(1, 100, 20, 60, 500, False, 10, 5)
    assert found["curve"][0][0] == 60.0 and found["curve"][0][1] < 100


def plain_bust(values, sessions):
    """The chance of going bust for a bankroll b, by the recursion itself in exact
    fractions: with k sessions left from money d, 0 when k is 0, 1 when d is below the loss
    limit, else the sum over one session's results x of its chance times that from d + x."""
    nets = {}
    for balance, _, chance in Varnel.Varnel_Outcomes(*values):
        net = exact(balance) - exact(values[1])
        nets[net] = nets.get(net, Fraction(0)) + Fraction(chance) / 100
    line = exact(values[3])

    @functools.lru_cache(maxsize=None)
    def bust(money, left):
        if left == 0:
            return Fraction(0)
        if money < line:
            return Fraction(1)
        return sum(chance * bust(money + net, left - 1) for net, chance in nets.items())

    return lambda bankroll: bust(exact(bankroll), sessions)


@pytest.mark.parametrize("values, sessions", [((1, 100, 10, 12, 500, False), 5),
                                              ((0.5, 20, 2, 4, 3, True), 6)],
                         ids=["whole units", "halves at a La Partage table"])
def test_each_chance_is_the_recursion_over_the_sessions(values, sessions):
    found = Varnel.Varnel_Bankroll(*values, sessions, 0.001)
    bust = plain_bust(values, sessions)
    for bankroll, chance in found["curve"]:
        assert chance == pytest.approx(float(bust(bankroll) * 100), abs=1e-12)


REFUSED = {
    "a risk of 0": ((10, 0), ValueError, "risk must be above 0 and below 100, not 0"),
    "a risk of 100": ((10, 100), ValueError, "risk must be above 0 and below 100, not 100"),
    "a negative risk": ((10, -1.5), ValueError, "risk must be above 0 and below 100, not -1.5"),
    "a NaN risk": ((10, math.nan), ValueError, "risk must be above 0 and below 100, not nan"),
    "a risk as text": ((10, "1"), TypeError, "risk must be a real number, not str"),
    "a complex risk": ((10, 1j), TypeError, "risk must be a real number, not complex"),
    "no session": ((0, 1), ValueError, "sessions must be from 1 to 1000, not 0"),
    "sessions before the risk": ((1001, "1"), ValueError, "sessions must be from 1 to 1000, not 1001"),
}


@pytest.mark.parametrize("arguments, error, message", REFUSED.values(), ids=REFUSED.keys())
def test_a_risk_or_night_that_is_no_answer_is_refused_naming_it(arguments, error, message):
    with pytest.raises(error) as refused:
        Varnel.Varnel_Bankroll(1, 100, 20, 60, 500, False, *arguments)
    assert str(refused.value) == f"Varnel_Bankroll: {message}"


def test_a_real_risk_of_the_hosts_own_type_counts_as_its_value():
    assert (Varnel.Varnel_Bankroll(1, 100, 20, 60, 500, False, 10, D("5"))
            == Varnel.Varnel_Bankroll(1, 100, 20, 60, 500, False, 10, Fraction(5))
            == Varnel.Varnel_Bankroll(1, 100, 20, 60, 500, False, 10, 5.0))


def test_a_risk_no_bankroll_within_the_limits_meets_names_the_best_chance_found():
    # The bankroll that never goes bust in a thousand sessions of tenths against a loss
    # limit of 60 lies beyond the limits: the chances stop at the highest within them.
    values = (0.3, 100, 20, 60, 500, False, 1000)
    with pytest.raises(Varnel.SizeLimitError) as refused:
        Varnel.Varnel_Bankroll(*values, 1e-12)
    message = str(refused.value)
    assert message.startswith("Varnel_Bankroll: no bankroll within the size limits goes bust in "
                              "1000 sessions with a chance of at most 1e-12 %: the best found is ")
    best, rest = message.split("the best found is ")[1].split(" %, of the highest bankroll "
                                                              "within them, ")
    bankroll = float(rest.split(";")[0])
    error = refused.value
    assert error.sizes["products"] > error.limits["products"] == 3e9
    # That chance is the answer's own for a risk of it: the highest bankroll within them.
    found = Varnel.Varnel_Bankroll(*values, float(best))
    assert (found["bankroll"], found["bust"]) == (bankroll, float(best))


def test_a_night_whose_least_bankroll_is_beyond_the_limits_is_refused_as_too_large():
    with pytest.raises(Varnel.SizeLimitError) as refused:
        Varnel.Varnel_Bankroll(0.05, 100, 20, 60, 500, False, 1000, 1)
    assert str(refused.value).startswith(
        "Varnel_Bankroll: the bankrolls of 1000 sessions of these money values make about ")
    assert "the limits are 1,000,000 net results and 3,000,000,000 products" in str(refused.value)


# ---------------------------------------------------------------------------------
# The pass on its own


@pytest.fixture(scope="module")
def bust_check(native_checkers):
    program = native_checkers / "walk_check"

    def run(chances, lowest, sessions, line, highest):
        line_text = (f"bust {sessions} {lowest} {line} {highest} {len(chances)} "
                     + " ".join(map(repr, chances)))
        done = subprocess.run([str(program)], input=line_text + "\n", capture_output=True,
                              text=True, check=True)
        rows = done.stdout.splitlines()
        return int(rows[0]), [tuple(map(float, row.split())) for row in rows[1:]]

    return run


def plain_pass(chances, lowest, sessions, line, bankroll):
    @functools.lru_cache(maxsize=None)
    def bust(money, left):
        if left == 0:
            return 0.0
        if money < line:
            return 1.0
        return sum(p * bust(money + lowest + x, left - 1) for x, p in enumerate(chances) if p)

    played = sum(1 - bust(bankroll, left) for left in range(1, sessions + 1))
    return bust(bankroll, sessions), played


PASSES = {
    "a session that can lose two or win one": ([0.3, 0.2, 0.5], -2, 6, 3, 12),
    "gaps in the session's results": ([0.25, 0.0, 0.0, 0.5, 0.0, 0.25], -3, 5, 4, 16),
    "a bust line of 0": ([0.5, 0.5], -1, 8, 0, 7),
    "a session that never loses": ([0.5, 0.5], 0, 4, 2, 5),
    "a highest bankroll below the one that never goes bust": ([0.4, 0.1, 0.5], -1, 10, 2, 6),
}


@pytest.mark.parametrize("chances, lowest, sessions, line, highest", PASSES.values(),
                         ids=PASSES.keys())
def test_the_pass_is_the_recursion(bust_check, chances, lowest, sessions, line, highest):
    never, rows = bust_check(chances, lowest, sessions, line, highest)
    assert never == line + (sessions - 1) * max(0, -lowest)
    assert len(rows) == highest - line + 1
    for b, (bust, played) in enumerate(rows):
        plain, plain_played = plain_pass(chances, lowest, sessions, line, line + b)
        assert bust == pytest.approx(plain, abs=1e-14)
        assert played == pytest.approx(plain_played, abs=1e-13)
    # From the bankroll that never goes bust on, none does.
    if never - line < len(rows):
        assert all(bust == 0 for bust, _ in rows[never - line:])
