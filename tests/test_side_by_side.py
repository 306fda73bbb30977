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

    def run(case, workers=None):
        env = {name: value for name, value in os.environ.items() if name != "VARNEL_WORKERS"}
        if workers is not None:
            env["VARNEL_WORKERS"] = workers
        done = subprocess.run([str(program), case], capture_output=True, text=True, check=True,
                              timeout=120, env=env)
        return done.stdout.split()

    return run


def test_every_piece_runs_once_on_as_many_threads_as_cores(pool):
    once, more, threads = map(int, pool("every"))
    assert (once, more) == (200, 0)
    assert threads == min(os.cpu_count(), 200)


# VARNEL_WORKERS caps the threads with a whole number from 1 up; any other value is no cap.
WORKERS = {
    "one": ("1", lambda cores: 1),
    "three": ("3", lambda cores: min(cores, 3)),
    "more than the machine's cores": ("100000", lambda cores: cores),
    "zero": ("0", lambda cores: cores),
    "a negative number": ("-2", lambda cores: cores),
    "not a number": ("many", lambda cores: cores),
    "a number with a sign": ("+2", lambda cores: cores),
    "empty": ("", lambda cores: cores),
}


@pytest.mark.parametrize("workers, threads", WORKERS.values(), ids=WORKERS.keys())
def test_varnel_workers_caps_the_threads_and_nothing_else(pool, workers, threads):
    once, more, started = map(int, pool("every", workers))
    assert (once, more) == (200, 0)
    assert started == threads(min(os.cpu_count(), 200))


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
