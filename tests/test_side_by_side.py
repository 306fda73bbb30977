"""The worker pool that solves pieces of work side by side: every piece once, in the
order given, within the capacity of the pieces at once; a stop that no piece starts
after and that every running piece sees; each piece's failure kept for it."""

import os
import subprocess

import pytest


@pytest.fixture(scope="module")
def pool(native_checkers):
    """The compiled checker: a case in, its figures out."""
    program = native_checkers / "side_by_side_check"

    def run(case):
        done = subprocess.run([str(program), case], capture_output=True, text=True, check=True,
                              timeout=120)
        return done.stdout.split()

    return run


def test_every_piece_runs_once_on_as_many_threads_as_cores(pool):
    once, more, threads = map(int, pool("every"))
    assert (once, more) == (200, 0)
    assert threads == min(os.cpu_count(), 200)


def test_the_pieces_at_once_stay_within_the_capacity(pool):
    largest, capacity = map(float, pool("capacity"))
    assert 0 < largest <= capacity


def test_the_pieces_start_in_the_order_given(pool):
    assert pool("order") == ["1"]


def test_a_stop_starts_no_piece_more_and_every_running_one_sees_it(pool):
    started, saw_stop, threads = map(int, pool("stop"))
    assert 1 <= started <= threads
    assert saw_stop == started


def test_each_failure_is_kept_for_its_piece(pool):
    assert pool("failure") == ["0:0", "3:3", "6:6", "9:9"]
