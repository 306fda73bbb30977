"""Varnel_Map: every cell is Varnel_Odds of its goal and loss limit to the last bit, on
native money solved side by side and on the host's own money one cell after another;
the answer is the same on one worker as on many; the map's refusals name the function
and the parameter before any work; a cancel or Ctrl+C stops every worker at once."""

import _thread
import math
import os
import signal
import threading
import time
from decimal import Decimal
from fractions import Fraction

import pytest

import Varnel
from support import IntSub, workers_running

INF = float("inf")


def bits(answer):
    """A map's figures as the exact binary values they are, and their types."""
    return [[{key: (type(value), float.hex(value)) for key, value in odds.items()}
             for odds in row] for row in answer]


def odds_one_by_one(base_unit, initial_balance, goals, max_losses, max_color, la_partage):
    return [[Varnel.Varnel_Odds(base_unit, initial_balance, goal, max_loss, max_color, la_partage)
             for max_loss in max_losses] for goal in goals]


MAPS = {
    "int money, its cells solved side by side": (1, 1000, [50, 100, 150], [200, 500], 500, True),
    "float money of a tenth, side by side": (0.1, 100, [5, 20, 35], [10, 40, 60], 500, False),
    "a map too small for threads, solved on the calling thread": (1, 100, [10, 20], [30, 60],
                                                                   500, True),
    "floats that round as floats": (0.025, 0.3, [0.1, 0.2], [0.1, 0.3], INF, False),
    "goals reached at once, loss limits below the first stake":
        (1, 100, [0, 20], [0, 2, 60], 500, False),
    "a tuple of goals and a range of loss limits": (0.5, 100, (10, 25.5), range(20, 61, 20),
                                                    INF, True),
    "Decimal money, on the host's arithmetic": (Decimal("0.5"), Decimal(100),
                                                [Decimal(10), Decimal("20.5")],
                                                [Decimal(30), Decimal(60)], 500, True),
    "Fractions": (Fraction(1, 4), 50, [Fraction(5), Fraction(21, 2)], [Fraction(20)], INF, False),
    "native cells beside cells of a Decimal loss limit": (1, 1000, [50, 100],
                                                          [200, Decimal(300), 500], 500, True),
    "native cells beside cells of an int subclass": (0.1, 100, [20, 40], [60, IntSub(10)],
                                                     500, False),
    "a la_partage of the host's own truth": (1, 100, [20], [60], 500, [0]),
}


@pytest.mark.parametrize("values", MAPS.values(), ids=MAPS.keys())
def test_every_cell_is_varnel_odds_of_its_pair_to_the_last_bit(values):
    answer = Varnel.Varnel_Map(*values)
    assert type(answer) is list and all(type(row) is list for row in answer)
    assert bits(answer) == bits(odds_one_by_one(*values))


@pytest.mark.parametrize("goals, max_losses, expected", [
    ([], [20, 60], []),
    ([10, 20], [], [[], []]),
    ([], [], []),
], ids=["no goal: no row", "no loss limit: an empty row per goal", "neither"])
def test_an_empty_sequence_gives_an_empty_map_or_empty_rows(goals, max_losses, expected):
    progress = []
    assert Varnel.Varnel_Map(1, 100, goals, max_losses, 500, True,
                             progress=progress.append) == expected
    assert progress == [1.0]


def test_a_rebound_varnel_odds_plays_no_part(monkeypatch):
    expected = Varnel.Varnel_Map(1, 100, [10, 20], [30, 60], 500, True)

    def rebound(*arguments):
        raise AssertionError("the map called the namespace's Varnel_Odds")

    monkeypatch.setattr(Varnel, "Varnel_Odds", rebound)
    assert Varnel.Varnel_Map(1, 100, [10, 20], [30, 60], 500, True) == expected


class Shrinking(list):
    """A host's list of goals that the progress empties during the call."""


def test_the_sequences_are_read_once_before_any_work():
    goals, losses = [5, 20, 35], Shrinking([10, 40, 60])
    expected = Varnel.Varnel_Map(0.1, 100, list(goals), list(losses), 500, False)

    def progress(fraction):
        goals.clear()
        losses.clear()

    assert Varnel.Varnel_Map(0.1, 100, goals, losses, 500, False, progress=progress) == expected


class FailingSequence:
    """A sequence of the host's own whose items cannot be read."""

    def __len__(self):
        return 2

    def __getitem__(self, index):
        raise LookupError("the host's own")


def test_what_a_sequence_of_the_hosts_raises_ends_the_call_unchanged():
    with pytest.raises(LookupError, match="the host's own"):
        Varnel.Varnel_Map(1, 100, [20], FailingSequence(), 500, True)


# ---------------------------------------------------------------------------------
# Workers


# Nine cells from a millisecond to nearly half a second here, a second in all: work for
# the pool, several intervals long on every core, so that reports come while it runs.
POOL_MAP = (0.05, 100, [5, 50, 200], [5, 50, 200], 500, False)


@pytest.fixture(scope="module")
def pool_map_odds():
    return bits(odds_one_by_one(*POOL_MAP))


@pytest.mark.parametrize("workers", ["1", "2", "5", None],
                         ids=["one worker", "two workers", "five workers", "every core"])
def test_the_answer_does_not_depend_on_how_many_workers_ran_it(monkeypatch, pool_map_odds,
                                                              workers):
    expected = pool_map_odds
    if workers is None:
        monkeypatch.delenv("VARNEL_WORKERS", raising=False)
    else:
        monkeypatch.setenv("VARNEL_WORKERS", workers)
    during = []
    answer = Varnel.Varnel_Map(*POOL_MAP, progress=lambda fraction: during.append(
        workers_running()))
    assert bits(answer) == expected
    cells = len(POOL_MAP[2]) * len(POOL_MAP[3])
    allowed = min(int(workers) if workers else os.cpu_count(), cells)
    # Seen from the calling thread while the pool runs (the last report is the end's).
    assert during[:-1], "the map is too quick here to report while its pool runs"
    assert max(during[:-1]) <= allowed, (during, allowed)
    if workers == "1":
        assert during[0] == 1, during
    assert workers_running() == 0


# ---------------------------------------------------------------------------------
# Refusals

REFUSED = {
    "goals a number": ((1, 100, 20, [60], 500, True), {}, TypeError,
                       "Varnel_Map: goals must be a sequence of numbers, not int"),
    "goals a str": ((1, 100, "20", [60], 500, True), {}, TypeError,
                    "Varnel_Map: goals must be a sequence of numbers, not str"),
    "loss limits as bytes": ((1, 100, [20], b"<", 500, True), {}, TypeError,
                             "Varnel_Map: max_losses must be a sequence of numbers, not bytes"),
    "a set, which has no order": ((1, 100, [20], {60}, 500, True), {}, TypeError,
                                  "Varnel_Map: max_losses must be a sequence of numbers, not set"),
    "a generator": ((1, 100, (goal for goal in [20]), [60], 500, True), {}, TypeError,
                    "Varnel_Map: goals must be a sequence of numbers, not generator"),
    "a goal that is a str": ((1, 100, [20, "30"], [60], 500, True), {}, TypeError,
                             "Varnel_Map: goals[1] must be a number, not str"),
    "a loss limit that is None": ((1, 100, [20], [None, 60], 500, True), {}, TypeError,
                                  "Varnel_Map: max_losses[0] must be a number, not NoneType"),
    "a goal below 0": ((1, 100, [20, -5], [60], 500, True), {}, ValueError,
                       "Varnel_Map: goals[1] must be at least 0, not -5"),
    "a NaN loss limit": ((1, 100, [20], [60, math.nan], 500, True), {}, ValueError,
                         "Varnel_Map: max_losses[1] must not be NaN"),
    "a bad goal before a bad loss limit": ((1, 100, [-1], [math.nan], 500, True), {}, ValueError,
                                           "Varnel_Map: goals[0] must be at least 0, not -1"),
    "a base unit that is a str": (("1", 100, [20], [60], 500, True), {}, TypeError,
                                  "Varnel_Map: base_unit must be a number, not str"),
    "the goals before a bad max_color": ((1, 100, 20, [60], None, True), {}, TypeError,
                                         "Varnel_Map: goals must be a sequence of numbers, not int"),
    "max_color None": ((1, 100, [20], [60], None, True), {}, TypeError,
                       "Varnel_Map: max_color must be a number, not NoneType"),
    "progress not callable": ((1, 100, [20], [60], 500, True), {"progress": 1}, TypeError,
                              "Varnel_Map: progress must be callable or None, not int"),
    "more than 10,000 cells": (
        (1, 100, range(101), range(100), 500, True), {}, Varnel.SizeLimitError,
        "Varnel_Map: a map of 101 goals by 100 loss limits makes 10,100 cells to solve; the "
        "limit is 10,000 cells. Fewer goals or loss limits stay within it."),
    "cells within the limits alone, beyond them together": (
        (0.01, 690, [69, 69], [345], INF, True), {}, Varnel.SizeLimitError,
        "Varnel_Map: the 2 cells of this map make about 519,852,330 states (balance, stake and "
        "peak) to solve, with about 1,174,640 positions (balance and stake) to hold, in all; "
        "the limits are 400,000,000 states and 4,000,000 positions in all, as for one solve. "
        "Fewer cells, or a larger base unit, stay within them."),
}


@pytest.mark.parametrize("args, kwargs, error, message", REFUSED.values(), ids=REFUSED.keys())
def test_a_map_it_cannot_solve_is_refused_before_any_work(args, kwargs, error, message):
    reports = []
    with pytest.raises(error) as refused:
        Varnel.Varnel_Map(*args, **{"progress": reports.append, **kwargs})
    assert str(refused.value) == message
    assert reports == []


def test_a_map_of_ten_thousand_cells_is_solved():
    # Goals already reached: each cell ends before its first spin.
    answer = Varnel.Varnel_Map(1, 100, [0] * 100, range(100), 500, True)
    assert len(answer) == 100 and all(len(row) == 100 for row in answer)
    assert answer[99][99] == Varnel.Varnel_Odds(1, 100, 0, 99, 500, True)


CELL_REFUSALS = {
    "a cell beyond the size limits": (1, 100, [20, 10 ** 6], [60], 500, True),
    "an infinite loss limit": (1, 100, [20], [60, INF], 500, True),
    "a first stake not above 0": (0.001, 100, [20], [60], 500, True),
    "a table limit below the first stake": (1, 100, [20], [60], 0.5, True),
    "Decimal money beyond the limits": (Decimal("0.01"), 10000, [1000], [5000], INF, False),
}


@pytest.mark.parametrize("values", CELL_REFUSALS.values(), ids=CELL_REFUSALS.keys())
def test_a_cell_is_refused_as_varnel_odds_refuses_it_under_the_maps_name(values):
    base_unit, balance, goals, losses, max_color, la_partage = values
    refused_cell = None
    for goal in goals:
        for loss in losses:
            try:
                Varnel.Varnel_Odds(base_unit, balance, goal, loss, max_color, la_partage)
            except ValueError as error:
                refused_cell = refused_cell or str(error)
    with pytest.raises(ValueError) as refused:
        Varnel.Varnel_Map(*values)
    assert str(refused.value) == refused_cell.replace("Varnel_Odds", "Varnel_Map")


# ---------------------------------------------------------------------------------
# Progress, Cancel and Ctrl+C

def test_one_progress_rises_over_the_whole_map():
    # Cells of native money on the pool beside cells of the host's own on the calling
    # thread, half a second here: several intervals, each of which brings a report.
    fractions = []
    values = (0.01, 100, [20, 40], [60, IntSub(10)], INF, False)
    answer = Varnel.Varnel_Map(*values, progress=fractions.append)
    assert bits(answer) == bits(odds_one_by_one(*values))
    assert len(fractions) >= 3, f"the map is too quick here to report along the way: {fractions}"
    assert fractions == sorted(fractions)
    assert fractions[-1] == 1.0 and fractions[-2] < 1.0
    assert fractions[0] < 0.5 < fractions[-2], "the fraction goes over the whole map"


class Cancelled(Exception):
    pass


# Twelve cells of about half a second each here (several seconds with the sanitizers),
# more than the pool solves at once on most machines.
LONG_CELL = (0.01, 100, 30, 60, 500, False)
LONG_MAP = (0.01, 100, [30] * 3, [60] * 4, 500, False)


def cell_processor_time():
    """The processor time of one of the long map's cells, solved alone."""
    start = time.process_time()
    Varnel.Varnel_Odds(*LONG_CELL)
    return time.process_time() - start


def cancelled_map(stop):
    """Runs the long map until `stop` ends it at its first turn after a tenth of a second,
    raising from the calling thread. Returns the processor time of every thread of the
    process from that raise to the end of the call, and the workers that ran then."""
    raised = []

    def note_the_raise():
        raised.append((time.process_time(), workers_running()))

    if stop == "a progress that raises":
        def progress(fraction):
            note_the_raise()
            raise Cancelled
        call, caught = (lambda: Varnel.Varnel_Map(*LONG_MAP, progress=progress)), Cancelled
    else:
        def interrupted(number, frame):
            note_the_raise()
            raise KeyboardInterrupt
        signal.signal(signal.SIGINT, interrupted)
        timer = threading.Timer(0.1, _thread.interrupt_main)
        timer.start()
        call, caught = (lambda: Varnel.Varnel_Map(*LONG_MAP)), KeyboardInterrupt
    try:
        with pytest.raises(caught):
            call()
        ended = time.process_time()
    finally:
        signal.signal(signal.SIGINT, signal.default_int_handler)
    (at, workers), = raised
    return ended - at, workers


@pytest.mark.parametrize("stop", ["a progress that raises", "Ctrl+C"])
def test_a_stopped_map_stops_every_worker_at_once(stop):
    # Each worker stops at its next tick and frees what it has built, a few milliseconds
    # of work; a worker that went on would spend most of a cell's time again.
    cell = cell_processor_time()
    after_the_stop, workers = cancelled_map(stop)
    figures = (after_the_stop, workers, cell)
    assert workers >= 1, figures
    assert after_the_stop < workers * cell / 4, figures
    assert workers_running() == 0, figures
