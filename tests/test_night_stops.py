"""A night that stops: Varnel_Night with stop_win and stop_loss. Held against a plain walk
over one session's outcomes, session by session, with every net result exact; against
nights of the stand-in table played session after session with the same stops; and
against the night without stops where no stop can end a night. The walk under it, and the
convolution by blocks it runs on, are held against computations of their own."""

import collections
import math
import subprocess
from decimal import Decimal as D
from fractions import Fraction

import pytest

import Varnel
from support import chi_square_holds, stand_in_sessions

INF = float("inf")
WAYS = ("Win Stop", "Loss Stop", "All Played")


def exact(value):
    """A money value or net result exactly: a float as the cents it stands for (the live
    session's float balances are cents, or a last digit off them), anything else by its
    own ratio."""
    if isinstance(value, float):
        return Fraction(round(value * 100), 100)
    return Fraction(value)


def session_nets(values):
    """One session's net results, exact, with their chances (not in percent)."""
    nets = collections.defaultdict(float)
    for balance, _, chance in Varnel.Varnel_Outcomes(*values):
        nets[exact(balance) - exact(values[1])] += chance / 100
    return nets


def walked(values, sessions, stop_win, stop_loss):
    """The night by a plain walk, session by session: before each session a night at or
    above the win stop ends there, one whose loss limit could take it below the loss stop
    ends at its loss stop; after the last one a night ends at its win stop if it reached
    it, else with every session played. Its net results with their chances, the chance of
    each way it ended and the expected sessions played."""
    one = session_nets(values)
    max_loss = exact(round(values[3], 2))
    playing, ended = {Fraction(0): 1.0}, collections.defaultdict(float)
    ways, expected_sessions = dict.fromkeys(WAYS, 0.0), 0.0
    for _ in range(sessions):
        still = {}
        for net, chance in playing.items():
            if stop_win is not None and net >= exact(stop_win):
                way = "Win Stop"
            elif stop_loss is not None and net - max_loss < -exact(stop_loss):
                way = "Loss Stop"
            else:
                still[net] = chance
                continue
            ended[net] += chance
            ways[way] += chance
        expected_sessions += sum(still.values())
        playing = collections.defaultdict(float)
        for net, chance in still.items():
            for result, p in one.items():
                playing[net + result] += chance * p
    for net, chance in playing.items():
        ended[net] += chance
        ways["Win Stop" if stop_win is not None and net >= exact(stop_win) else "All Played"] += chance
    return ended, ways, expected_sessions


def percentiles_of(distribution):
    running, found = 0.0, {}
    for net, chance in distribution:
        running += chance
        for q in (5, 25, 50, 75, 95):
            if q not in found and running >= q - 1e-9:
                found[q] = net
    return found


STOPPED = {
    "a win stop only": ((1, 100, 20, 60, 500, False), 6, 50, None),
    "a loss stop only": ((1, 100, 20, 60, 500, False), 6, None, 150),
    "both stops": ((1, 100, 20, 60, 500, False), 8, 40, 120),
    "a win stop below one session's smallest gain": ((1, 100, 20, 60, 500, False), 4, 0.5, None),
    "a loss stop below one session's loss limit": ((1, 100, 20, 60, 500, False), 4, 30, 59),
    "a loss stop between the grid's points": ((1, 100, 20, 60, 500, False), 5, None, 100.5),
    "halves at a La Partage table that limits the stake": ((0.5, 50, 5, 40, 6, True), 5, 10, 45),
    "float cents at a La Partage table": ((0.3, 30.5, 5, 12.25, 20, True), 5, 7.5, 20.5),
    "Decimal, both stops": ((D("0.5"), D("100"), D("20"), D("60"), D("500"), False), 5,
                            D("30"), D("100")),
    "Fraction, stops as floats": ((Fraction(1, 2), Fraction(50), Fraction(5), Fraction(30),
                                   Fraction(40), True), 4, 7.25, 45.0),
}


@pytest.mark.parametrize("values, sessions, stop_win, stop_loss", STOPPED.values(),
                         ids=STOPPED.keys())
def test_a_night_with_stops_is_the_plain_walk_session_by_session(values, sessions, stop_win,
                                                                 stop_loss):
    ended, ways, expected_sessions = walked(values, sessions, stop_win, stop_loss)
    night = Varnel.Varnel_Night(*values, sessions, stop_win=stop_win, stop_loss=stop_loss)
    assert list(night) == ["Ahead", "Even", "Behind", "expected_result", "percentiles",
                           "distribution", *WAYS, "expected_sessions"]
    distribution = night["distribution"]
    assert [exact(net) for net, _ in distribution] == sorted(ended)
    money_type = float if type(values[1]) in (int, float) else type(values[1])
    assert {type(net) for net, _ in distribution} == {money_type}
    assert [chance for _, chance in distribution] == pytest.approx(
        [ended[net] * 100 for net in sorted(ended)], abs=1e-12)
    assert [night[way] for way in WAYS] == pytest.approx([ways[way] * 100 for way in WAYS], abs=1e-12)
    assert night["expected_sessions"] == pytest.approx(expected_sessions, abs=1e-12)
    sides = {"Ahead": 1, "Even": 0, "Behind": -1}
    for side, sign in sides.items():
        assert night[side] == pytest.approx(
            sum(c for net, c in ended.items() if (net > 0) - (net < 0) == sign) * 100, abs=1e-12)
    assert night["expected_result"] == pytest.approx(
        float(sum(net * Fraction(c) for net, c in ended.items())), abs=1e-10)
    assert night["percentiles"] == percentiles_of(distribution)


def test_a_loss_stop_below_one_sessions_loss_limit_plays_no_session():
    night = Varnel.Varnel_Night(1, 100, 20, 60, 500, False, 10, stop_win=30, stop_loss=59)
    assert night["distribution"] == [(0.0, 100.0)]
    assert [night[way] for way in WAYS] == [0.0, 100.0, 0.0]
    assert night["expected_sessions"] == 0.0


NO_STOP_ENDS = {
    "no keyword": {},
    "both None": {"stop_win": None, "stop_loss": None},
}


@pytest.mark.parametrize("values", [(1, 100, 20, 60, 500, False), (0.3, 30.5, 5, 12.25, 20, True),
                                    (D("0.5"), D("100"), D("20"), D("60"), D("500"), False)],
                         ids=["whole units", "float cents", "Decimal"])
def test_stops_that_end_no_night_answer_as_the_plain_night(values):
    plain = Varnel.Varnel_Night(*values, 20)
    assert Varnel.Varnel_Night(*values, 20, stop_win=None, stop_loss=None) == plain
    # An infinite stop is none; a finite one beyond every net result ends no night either.
    for stops in ({"stop_win": INF}, {"stop_loss": INF}, {"stop_win": 10**9, "stop_loss": 10**9}):
        night = Varnel.Varnel_Night(*values, 20, **stops)
        assert night == {**plain, "Win Stop": 0.0, "Loss Stop": 0.0, "All Played": 100.0,
                         "expected_sessions": 20.0}


# ---------------------------------------------------------------------------------
# The stand-in table's nights, played session after session


def chi_square_of_ways_holds(expected, observed, count):
    """Whether the counts of the three ways a night ends fit their chances in percent at
    the level 1e-4: with two degrees of freedom the chi-square statistic exceeds
    -2 ln(1e-4) with that chance."""
    statistic = sum((observed[way] - expected[way] / 100 * count) ** 2 / (expected[way] / 100 * count)
                    for way in WAYS if expected[way] > 0)
    assert all(observed[way] == 0 for way in WAYS if expected[way] == 0)
    return statistic <= -2 * math.log(1e-4)


def test_the_stand_in_tables_nights_end_as_the_night_says(monkeypatch):
    money, max_color, la_partage = (1, 100, 10, 30), 28, True
    sessions, stop_win, stop_loss, nights = 6, 15, 60, 1200
    play = stand_in_sessions(monkeypatch)
    ways, results = collections.Counter(), collections.Counter()
    for night in range(nights):
        net, way = 0, "All Played"
        for session in range(sessions):
            if net >= stop_win:
                way = "Win Stop"
                break
            if net - money[3] < -stop_loss:
                way = "Loss Stop"
                break
            start = money[1] + net
            balance, _ = play((money[0], start, money[2], money[3]), max_color, la_partage,
                              night * sessions + session)
            net += round(balance - start)
        else:
            way = "Win Stop" if net >= stop_win else "All Played"
        ways[way] += 1
        results[net] += 1
    exact_night = Varnel.Varnel_Night(*money, max_color, la_partage, sessions, stop_win=stop_win,
                                      stop_loss=stop_loss)
    assert chi_square_of_ways_holds(exact_night, ways, nights)
    assert chi_square_holds({round(net): chance for net, chance in exact_night["distribution"]},
                            results, nights)


# ---------------------------------------------------------------------------------
# Refusals

REFUSED = {
    "a win stop of 0": ({"stop_win": 0}, ValueError, "stop_win must be greater than 0, not 0"),
    "a negative loss stop": ({"stop_loss": -200}, ValueError,
                             "stop_loss must be greater than 0, not -200"),
    "a loss stop of 0.0 beside a good win stop": ({"stop_win": 50, "stop_loss": 0.0}, ValueError,
                                                  "stop_loss must be greater than 0, not 0.0"),
    "a NaN win stop": ({"stop_win": math.nan}, ValueError, "stop_win must not be NaN"),
    "a Decimal NaN loss stop": ({"stop_loss": D("NaN")}, ValueError, "stop_loss must not be NaN"),
    "a negative Fraction": ({"stop_win": Fraction(-1, 2)}, ValueError,
                            "stop_win must be greater than 0, not Fraction(-1, 2)"),
    "a text": ({"stop_win": "50"}, TypeError, "stop_win must be a number or None, not str"),
    "a list": ({"stop_loss": [200]}, TypeError, "stop_loss must be a number or None, not list"),
}


@pytest.mark.parametrize("stops, error, message", REFUSED.values(), ids=REFUSED.keys())
def test_a_stop_that_is_no_money_is_refused_naming_it(stops, error, message):
    with pytest.raises(error) as refused:
        Varnel.Varnel_Night(1, 100, 20, 60, 500, False, 10, **stops)
    assert str(refused.value) == f"Varnel_Night: {message}"


def walk_points(values, sessions, stop_win):
    """The points from the lowest net result to the highest of a night of whole cents with
    a win stop: the lowest is every session lost as far as one can be, the highest one
    session won as far as one can be from a cent below the win stop."""
    cents = sorted(round(balance * 100) - round(values[1] * 100)
                   for balance, _, _ in Varnel.Varnel_Outcomes(*values))
    highest = round(stop_win * 100) - 1 + cents[-1]
    return highest - sessions * cents[0] + 1


def test_a_walk_too_wide_is_refused_naming_its_size():
    values = (0.01, 100, 20, 60, 500, False)
    with pytest.raises(Varnel.SizeLimitError) as refused:
        Varnel.Varnel_Night(*values, 1000, stop_win=50)
    points = walk_points(values, 1000, 50)
    assert str(refused.value).startswith(
        f"Varnel_Night: 1000 sessions of these money values with these stops make about "
        f"{points:,} net results (one session's results span ")
    assert "the limits are 1,000,000 net results and 3,000,000,000 products" in str(refused.value)
    assert refused.value.sizes["net_results"] == points
    assert refused.value.limits == {"net_results": 1e6, "products": 3e9}
    # The same night without its stop is refused by the sum's own limit.
    with pytest.raises(Varnel.SizeLimitError) as plain:
        Varnel.Varnel_Night(*values, 1000)
    assert set(plain.value.sizes) == {"net_results"}


def test_a_walk_of_too_many_products_is_refused_naming_them():
    with pytest.raises(Varnel.SizeLimitError) as refused:
        Varnel.Varnel_Night(1, 1000, 100, 500, 500, False, 1000, stop_win=250)
    error = refused.value
    assert error.sizes["net_results"] <= error.limits["net_results"]
    assert error.sizes["products"] > error.limits["products"] == 3e9
    assert f"and about {error.sizes['products']:,.0f} products of their sums to make" in str(error)
    # A tenth of the sessions is within the limits.
    assert Varnel.Varnel_Night(1, 1000, 100, 500, 500, False, 100, stop_win=250)["Win Stop"] > 0


# ---------------------------------------------------------------------------------
# The walk and its convolutions on their own


@pytest.fixture(scope="module")
def walk_check(native_checkers):
    """The compiled walk: a case in, its answer out (see engine/tests/walk_check.cpp)."""
    program = native_checkers / "walk_check"

    def run(line):
        done = subprocess.run([str(program)], input=line + "\n", capture_output=True, text=True,
                              check=True)
        return [[float(word) for word in row.split()] for row in done.stdout.splitlines()]

    return run


def plain_walk(chances, lowest, sessions, win_at, play_from):
    """The walk on the grid, directly: net results in steps, the chances products of the
    session's, each way and the expected sessions."""
    playing, ended = {0: 1.0}, collections.defaultdict(float)
    ways, expected = [0.0, 0.0, 0.0], 0.0
    for _ in range(sessions):
        still = {}
        for net, chance in playing.items():
            if win_at is not None and net >= win_at:
                ended[net] += chance
                ways[0] += chance
            elif play_from is not None and net < play_from:
                ended[net] += chance
                ways[1] += chance
            else:
                still[net] = chance
        expected += sum(still.values())
        playing = collections.defaultdict(float)
        for net, chance in still.items():
            for step, p in enumerate(chances):
                if p > 0:
                    playing[net + lowest + step] += chance * p
    for net, chance in playing.items():
        ended[net] += chance
        ways[0 if win_at is not None and net >= win_at else 2] += chance
    return ended, ways, expected


def spread(points, seed, gaps=0.3):
    """A distribution over `points` points, its first and last possible, a share `gaps`
    of the others not."""
    import random

    rng = random.Random(seed)
    weights = [0.0 if 0 < x < points - 1 and rng.random() < gaps else rng.random() + 1e-3
               for x in range(points)]
    return [w / sum(weights) for w in weights]


WALKS = {
    "both stops over a session that can lose or win": ([0.3, 0.0, 0.2, 0.1, 0.4], -2, 6, 4, -5),
    "a win stop only": (spread(9, 1), -4, 7, 6, None),
    "a loss stop only": (spread(9, 2), -5, 7, None, -9),
    "stops every night meets at once": ([0.5, 0.5], -1, 3, None, 1),
    "a session that never loses": ([0.25, 0.0, 0.75], 1, 5, 6, -3),
    "a night that outlasts every stop": ([0.6, 0.4], -1, 12, 3, -3),
    "no stop": (spread(6, 3), -2, 5, None, None),
    "a long one-sided night, convolved by blocks": (spread(64, 4, 0.1), -40, 40, 30, None),
}


def stop_text(stop):
    return "none" if stop is None else str(stop)


@pytest.mark.parametrize("chances, lowest, sessions, win_at, play_from", WALKS.values(),
                         ids=WALKS.keys())
def test_the_walk_is_the_plain_walk(walk_check, chances, lowest, sessions, win_at, play_from):
    rows = walk_check(f"walk {sessions} {lowest} {stop_text(win_at)} {stop_text(play_from)} "
                      f"{len(chances)} " + " ".join(repr(c) for c in chances))
    (win, loss, played, expected, first, count), points = rows[0], rows[1:]
    assert len(points) == count
    ended, ways, plain_expected = plain_walk(chances, lowest, sessions, win_at, play_from)
    found = {int(first) + m: chance for m, (chance, possible) in enumerate(points) if possible}
    assert sorted(found) == sorted(ended)
    assert [found[net] for net in sorted(ended)] == pytest.approx(
        [ended[net] for net in sorted(ended)], rel=1e-11, abs=1e-15)
    assert [win, loss, played] == pytest.approx(ways, abs=1e-13)
    assert expected == pytest.approx(plain_expected, abs=1e-12)


KERNELS = {
    "a short list, directly": (spread(12, 5), spread(30, 6, 0)),
    "a long list, by blocks": (spread(124, 7), spread(40000, 8, 0)),
    "a wide kernel by blocks, many pairs": (spread(768, 9), spread(20000, 10, 0.5)),
    "a list shorter than the kernel": (spread(500, 11), spread(3, 12, 0)),
    "a far tail beside a heavy point": ([1 - 1e-9] + [0.0] * 98 + [1e-9], spread(3000, 13, 0)),
}


@pytest.mark.parametrize("kernel, values", KERNELS.values(), ids=KERNELS.keys())
def test_the_convolution_with_a_kernel_is_the_direct_one(walk_check, kernel, values):
    (difference, largest, count), = walk_check(
        f"kernel {len(kernel)} " + " ".join(map(repr, kernel)) + f" VALUES {len(values)} "
        + " ".join(map(repr, values)))
    assert count == len(kernel) + len(values) - 1
    # Blocks of two lists' worth: a point's rounding is of the order of the largest of its
    # pair of blocks.
    assert difference <= 1e-14 * largest
