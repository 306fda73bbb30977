"""A soak of live sessions: many sessions played one after the other on the stand-in's
simulated tables, in a fresh interpreter, while every host call and every step of the
host's record writing fails now and then with the host's own exception. Every session
that completes ends on the table's own ledger; every one that fails ends with the very
exception the host raised and leaves the records and the outbox whole; memory stays
flat once the sessions are warm; and the interpreter does not crash.

The default run plays a few hundred sessions; VARNEL_SOAK_SESSIONS sets another number
(scripts/soak.sh plays 10 000 in both builds and prints the figures)."""

import collections
import contextlib
import dataclasses
import datetime
import email
import email.policy
import json
import os
import pathlib
import random
import sqlite3
import time
import types
from decimal import Decimal

import pytest

import pyautogui
import Rondaro
import Varnel
import Vistrel
from support import STANDIN, TESTS, FailingModule, HostFailure, failing_open, run_python
from test_leaks import HEAP_NAME, measure
from test_session_table import placement_checks, plan_session

SESSIONS = int(os.environ.get("VARNEL_SOAK_SESSIONS", "300"))
SEED = 20240919
# Chances of a failure: of each host call (a session makes about seventy), and of each
# step of a record's write (a session that reaches its end makes five, seven with a chart).
CALL_CHANCE = 0.002
WRITE_CHANCE = 0.02
# One session in twenty shows the live window (each draws a chart at its end).
LIVE_STATS_CHANCE = 0.05
OUTCOMES = ("Won", "Lost", "Tied", "Table Limit")
# The calls that leave something in the user data folder, in the order a session makes them.
RECORD_CALLS = ("save_balance", "save_data", "send_email", "run")
PNG_END = b"IEND\xaeB`\x82"
# The steps of the host's writes at which it may fail.
WRITE_STEPS = ("row inserted", "file half written", "file written")


class RandomFaults:
    """A host whose calls fail at random, seeded: each call (and each use of a file it
    hands out) with `call_chance`, each step of a record's write with `write_chance`,
    raising a fresh HostFailure that it keeps in `raised` with its arguments. `returned`
    holds the record calls that came back, with their arguments and result; `tried`
    counts the calls and steps, `where` the failures by call or step. `tick` and `wrap`
    make it a host of support's FailingModule and failing_open."""

    def __init__(self, seed, call_chance, write_chance):
        self.rng = random.Random(seed)
        self.chances = {"host calls": call_chance, "write steps": write_chance}
        self.raised = []
        self.returned = []
        self.tried = collections.Counter()
        self.where = collections.Counter()

    def fail(self, where, kind="host calls"):
        self.tried[kind] += 1
        if self.rng.random() < self.chances[kind]:
            error = HostFailure(f"the host fails: {where}")
            self.raised.append((error, error.args))
            self.where[where] += 1
            raise error

    def tick(self):
        self.fail("the form data's file")

    def write_step(self, step):
        self.fail(step, "write steps")

    def wrap(self, function):
        name = function.__name__

        def failing(*args, **kwargs):
            self.fail(name)
            result = function(*args, **kwargs)
            if name in RECORD_CALLS:
                self.returned.append((name, args, result))
            return result

        failing.__name__ = name
        return failing

    def next_session(self):
        self.raised.clear()
        self.returned.clear()


def bind_failing_host(faults):
    """Every host the session reaches goes through `faults`: the table, the live window
    and the window object it makes, the screen, the form data's file and the records'
    writes. The clock is instant and print silent."""
    def window(*args):
        return FailingModule(faults, Vistrel.Vistrel(*args))

    window.__name__ = "Vistrel"
    Varnel.Rondaro = FailingModule(faults, Rondaro)
    Varnel.Vistrel = types.SimpleNamespace(Vistrel=faults.wrap(window))
    Varnel.pyautogui = FailingModule(faults, pyautogui)
    Varnel.open = failing_open(faults)
    Rondaro.fault_hook = faults.write_step
    clock = types.SimpleNamespace(now=1_000_000.0)

    def now():
        clock.now += 0.5
        return clock.now

    Varnel.time = types.SimpleNamespace(time=now, sleep=lambda seconds: None)
    Varnel.print = lambda *args, **kwargs: None


class UserData:
    """The host's user data folder as the soak reads it back after each session: the
    records database's rows since the last look, the outbox and the charts, which are
    emptied once checked (a mail transport takes the messages)."""

    def __init__(self, appdata):
        self.folder = pathlib.Path(appdata) / Rondaro.USER_DATA_FOLDER
        self.last_row = {"balances": 0, "sessions": 0}
        self.rows = collections.Counter()

    def new_rows(self, table):
        if not (self.folder / Rondaro.RECORDS_FILE).exists():
            return []
        with contextlib.closing(sqlite3.connect(self.folder / Rondaro.RECORDS_FILE)) as db:
            rows = db.execute(f"SELECT id, vals FROM {table} WHERE id > ? ORDER BY id",
                              (self.last_row[table],)).fetchall()
        if rows:
            self.last_row[table] = rows[-1][0]
        self.rows[table] += len(rows)
        return [json.loads(vals) for _, vals in rows]

    def take(self, folder):
        """The files in the folder, removed."""
        path = self.folder / folder
        files = sorted(path.iterdir()) if path.exists() else []
        contents = {file.name: file.read_bytes() for file in files}
        for file in files:
            file.unlink()
        return contents

    def check(self, returned, context):
        """The records and files are exactly those of the record calls that came back."""
        assert not (self.folder / f"{Rondaro.RECORDS_FILE}-journal").exists(), \
            f"a write to the records was left unfinished: {context}"
        assert self.new_rows("balances") == [
            as_stored(args[0]) for name, args, _ in returned if name == "save_balance"], context
        assert self.new_rows("sessions") == [
            as_stored(args[0]) for name, args, _ in returned if name == "save_data"], context

        messages = self.take(Rondaro.OUTBOX_FOLDER)
        sent = [(args, path) for name, args, path in returned if name == "send_email"]
        assert sorted(messages) == [os.path.basename(path) for _, path in sent], context
        for args, path in sent:
            check_message(messages[os.path.basename(path)], args, context)

        charts = self.take(Vistrel.CHARTS_FOLDER)
        drawn = [path for name, _, path in returned if name == "run"]
        assert sorted(charts) == [os.path.basename(path) for path in drawn], context
        for data in charts.values():
            assert data.startswith(b"\x89PNG\r\n\x1a\n") and data.endswith(PNG_END), context


def as_stored(values):
    """A list as the records database gives it back."""
    return json.loads(json.dumps(list(values), default=str))


def check_message(data, args, context):
    """The message is whole: it parses, and its subject and its last line are there."""
    (casino, table, to_addr, result, currency, base_unit, initial_balance, balance, goal,
     total_time, strategy) = args
    message = email.message_from_bytes(data, policy=email.policy.default)
    assert message["Subject"] == f"{strategy} session: {result}", context
    body = message.get_content()
    assert f"\nFinal balance: {balance}\n" in body, context
    assert body.endswith(f"\nSession time: {total_time}\n"), context


def final_record():
    (call,) = [c for c in Rondaro.calls if c[0] == "save_data"]
    return call[1][0]


def check_completed(plan, table, faults, context):
    """A session that returned: the host never failed, and its final balance is the
    table's ledger (to the last digit for int and Decimal money; a float balance, which
    a La Partage refund leaves unrounded, to its rounding error)."""
    assert not faults.raised, f"a host failure was swallowed: {faults.raised!r} {context}"
    record = final_record()
    balance, label = record[6], record[7]
    context = f"{context} ledger={table.ledger} balance={balance!r}"
    assert Rondaro.exact(round(balance, 2)) == table.ledger, context
    assert abs(Decimal(balance) - table.ledger) < Decimal("1e-9"), context
    assert table.placed_while_closed == 0 and table.refused_for_funds == 0, context
    assert label in OUTCOMES, context
    return label


def check_failed(error, faults, context):
    """A session that raised: with the one failure the host raised, unchanged."""
    assert len(faults.raised) == 1, f"{error!r} after failures {faults.raised!r}: {context}"
    ((raised, args),) = faults.raised
    assert error is raised, f"{error!r} in place of {raised!r}: {context}"
    assert error.args == args, context
    assert error.__cause__ is None and error.__context__ is None, context


def play(plan, faults, form_file):
    """One session of the plan on a fresh table: the table, and the error it ended with
    (None when it returned)."""
    Rondaro.reset()
    Vistrel.reset()
    table = Rondaro.configure_table(
        plan.casino, plan.table, bankroll=round(plan.initial_balance, 2), chips=plan.chips,
        max_color=plan.max_color, la_partage=plan.la_partage, light_answers=plan.light_answers,
        seed=plan.seed, can_bet_answers=placement_checks(plan))
    if plan.from_form:
        form_file.write_text(json.dumps({"option_menu_varnel": plan.variant}))
    faults.next_session()
    try:
        assert Varnel.Varnel_Strategy(**plan.parameters()) is None
    except HostFailure as error:
        return table, error
    except Exception as error:  # noqa: BLE001 - any other error is reported with its plan
        raise AssertionError(f"the session raised {error!r}: {plan}") from error
    return table, None


def draw_a_chart(user_data):
    """The chart library is loaded by the first chart drawn: before the soak, so that
    the memory it takes counts in no session."""
    Vistrel.Vistrel("Live Stats", "warm-up", "", 100).run()
    user_data.take(Vistrel.CHARTS_FOLDER)
    Vistrel.reset()


def soak(sessions, seed, appdata):
    """Plays `sessions` sessions with host failures and returns the figures: counts,
    outcomes, where the host failed, the time and the memory after the warm-up (the
    first thousand sessions, or the first third of fewer) and at the end."""
    os.environ["APPDATA"] = str(appdata)
    os.environ.pop("VARNEL_SENDER", None)
    faults = RandomFaults(seed, CALL_CHANCE, WRITE_CHANCE)
    bind_failing_host(faults)
    user_data = UserData(appdata)
    user_data.folder.mkdir(parents=True, exist_ok=True)
    form_file = user_data.folder / "form_data.txt"
    draw_a_chart(user_data)
    rng = random.Random(seed)
    warm_up = min(1000, sessions // 3)
    outcomes = collections.Counter()
    by_money = collections.defaultdict(collections.Counter)
    failed = 0
    memory = {}
    started = time.perf_counter()
    for i in range(sessions):
        if i == warm_up:
            memory["warm"] = measure()
            warmed = time.perf_counter()
        plan = dataclasses.replace(plan_session(rng, i),
                                   liveStats=rng.random() < LIVE_STATS_CHANCE)
        table, error = play(plan, faults, form_file)
        context = f"session {i}: {plan}"
        money = by_money[type(plan.base_unit).__name__]
        money["played"] += 1
        if error is None:
            outcomes[check_completed(plan, table, faults, context)] += 1
            money["completed"] += 1
        else:
            check_failed(error, faults, context)
            failed += 1
            money["failed"] += 1
        del error
        user_data.check(faults.returned, context)
    ended = time.perf_counter()
    memory["end"] = measure()
    with contextlib.closing(sqlite3.connect(user_data.folder / Rondaro.RECORDS_FILE)) as db:
        assert db.execute("PRAGMA integrity_check").fetchone() == ("ok",)
    return dict(sessions=sessions, warm_up=warm_up, completed=sessions - failed, failed=failed,
                outcomes=dict(outcomes),
                by_money={kind: dict(counts) for kind, counts in by_money.items()},
                tried=dict(faults.tried), failures=dict(faults.where),
                rows=dict(user_data.rows),
                seconds=ended - started, seconds_after_warm_up=ended - warmed,
                memory=memory, memory_measure=HEAP_NAME)


# The host's writes are whole or absent.

REPORT = ("Casino Nord", "Table 1", "player@example.com", "Won", "EUR", 1, 100, 110.5, 10,
          "0:02:05", "Qor Varnel")


@pytest.fixture
def user_data(tmp_path, monkeypatch):
    monkeypatch.setenv("APPDATA", str(tmp_path))
    monkeypatch.setattr(Rondaro, "fault_hook", None)
    Rondaro.reset()
    Vistrel.reset()
    yield UserData(tmp_path)
    Rondaro.reset()
    Vistrel.reset()


def fail_at(monkeypatch, step):
    """Makes the host's writes fail at `step`; the error it raises."""
    error = HostFailure(f"the host fails: {step}")

    def hook(name):
        if name == step:
            raise error

    monkeypatch.setattr(Rondaro, "fault_hook", hook)
    return error


def draw_chart():
    window = Vistrel.Vistrel("Live Stats", "Qor Varnel", "", 100)
    window.update_graph("Qor Varnel", [0, 1], [100, 104], 0)
    return window.run()


FILES = {
    "a report in the outbox": (lambda: Rondaro.send_email(*REPORT, from_addr="a@b.c"),
                               Rondaro.OUTBOX_FOLDER),
    "a chart": (draw_chart, Vistrel.CHARTS_FOLDER),
}


@pytest.mark.parametrize("write, folder", FILES.values(), ids=FILES.keys())
@pytest.mark.parametrize("step", ["file half written", "file written"])
def test_a_file_whose_write_fails_part_way_leaves_nothing(user_data, monkeypatch, capsys,
                                                          write, folder, step):
    error = fail_at(monkeypatch, step)
    with pytest.raises(HostFailure) as raised:
        write()
    assert raised.value is error
    assert user_data.take(folder) == {}
    monkeypatch.setattr(Rondaro, "fault_hook", None)
    path = write()
    assert list(user_data.take(folder)) == [os.path.basename(path)]


@pytest.mark.parametrize("save, read", [(Rondaro.save_balance, Rondaro.saved_balances),
                                        (Rondaro.save_data, Rondaro.saved_sessions)],
                         ids=["a statistics list", "a session record"])
def test_a_row_whose_write_fails_before_its_commit_is_not_stored(user_data, monkeypatch,
                                                                 save, read):
    save([0, 1])
    error = fail_at(monkeypatch, "row inserted")
    with pytest.raises(HostFailure) as raised:
        save([0, 1, 2])
    assert raised.value is error
    assert read() == [[0, 1]]
    assert not (user_data.folder / f"{Rondaro.RECORDS_FILE}-journal").exists()


class StillClock(datetime.datetime):
    """A clock whose time does not move."""

    @classmethod
    def now(cls, tz=None):
        return cls(2024, 6, 11, 12, 0, 0, tzinfo=tz)


def test_a_new_file_never_takes_the_name_of_one_already_there(user_data, monkeypatch):
    # The unique part of the name drawn twice: the second report gets a name of its own.
    # The clock stands still, so that both names take the same time of day whatever
    # second the calls fall in.
    parts = iter(["same", "same", "other"])
    monkeypatch.setattr(Rondaro, "secrets", types.SimpleNamespace(token_hex=lambda n: next(parts)))
    monkeypatch.setattr(Rondaro, "datetime", types.SimpleNamespace(datetime=StillClock))
    first = Rondaro.send_email(*REPORT, from_addr="a@b.c")
    second = Rondaro.send_email(*REPORT, from_addr="a@b.c")
    assert first != second and second.endswith("other.eml")
    assert sorted(user_data.take(Rondaro.OUTBOX_FOLDER)) == sorted(
        os.path.basename(path) for path in (first, second))


# The soak's checks see what they look for.

def spoil_a_message(user_data):
    path = pathlib.Path(Rondaro.send_email(*REPORT, from_addr="a@b.c"))
    path.write_bytes(path.read_bytes()[:-20])
    return [("send_email", REPORT, str(path))]


def leave_a_temporary_file(user_data):
    (user_data.folder / Rondaro.OUTBOX_FOLDER).mkdir(parents=True)
    (user_data.folder / Rondaro.OUTBOX_FOLDER / ".report-x.eml.tmp").write_bytes(b"From: a")
    return []


def store_a_row_of_a_failed_call(user_data):
    Rondaro.save_data(["a record"])
    return []


SPOILED = {
    "a message cut short": spoil_a_message,
    "a temporary file left in the outbox": leave_a_temporary_file,
    "a row of a call that failed": store_a_row_of_a_failed_call,
}


@pytest.mark.parametrize("spoil", SPOILED.values(), ids=SPOILED.keys())
def test_the_check_of_the_user_data_sees(user_data, spoil):
    returned = spoil(user_data)
    with pytest.raises(AssertionError):
        user_data.check(returned, "spoiled")


@pytest.mark.parametrize("error", [HostFailure("the host fails: can_I_bet"), None],
                         ids=["another object of the same kind", "a failure swallowed"])
def test_the_check_of_a_failed_session_sees(error):
    faults = RandomFaults(0, 1.0, 0.0)
    with pytest.raises(HostFailure) as raised:
        faults.wrap(Rondaro.can_I_bet)("Casino Nord", "Table 1", "even")
    with pytest.raises(AssertionError):
        if error is None:
            check_completed(None, None, faults, "swallowed")
        else:
            check_failed(error, faults, "replaced")
    check_failed(raised.value, faults, "the very object")


# The soak, in a fresh interpreter: a crash ends that process, not the test run.

# Slack: a leaked object a session (a block, 16 bytes) shows over a long run; caches fill ~40 KB.
BLOCKS_SLACK, BLOCKS_PER_SESSION = 1000, 0.1
HEAP_SLACK, HEAP_PER_SESSION = 64 * 1024, 4


def describe(figures):
    """The figures of a soak in a few lines."""
    outcomes = ", ".join(f"{label} {figures['outcomes'].get(label, 0)}" for label in OUTCOMES)
    tried, failures = figures["tried"], sum(figures["failures"].values())
    in_writes = sum(figures["failures"].get(step, 0) for step in WRITE_STEPS)
    by_money = "; ".join(
        f"{kind} {counts.get('played', 0)} played, {counts.get('completed', 0)} completed, "
        f"{counts.get('failed', 0)} failed" for kind, counts in sorted(figures["by_money"].items()))
    warm, end = figures["memory"]["warm"], figures["memory"]["end"]
    per_session = 1000 * figures["seconds"] / figures["sessions"]
    return "\n".join([
        f"soak: {figures['sessions']} sessions: {figures['completed']} completed ({outcomes}), "
        f"{figures['failed']} failed",
        f"  by money: {by_money}",
        f"  {tried['host calls']:,} host calls and {tried['write steps']:,} write steps, "
        f"{failures:,} failures raised: {failures - in_writes:,} in a host call, "
        f"{in_writes:,} in a record's write",
        f"  {figures['seconds']:.1f} s, {per_session:.2f} ms a session",
        f"  memory after {figures['warm_up']} sessions and at the end: "
        f"{figures['memory_measure']} {warm['heap']:,} and {end['heap']:,} "
        f"({end['heap'] - warm['heap']:+,}); object blocks {warm['blocks']:,} and "
        f"{end['blocks']:,} ({end['blocks'] - warm['blocks']:+,}); resident "
        f"{warm['resident']:,} and {end['resident']:,}",
    ])


def soak_apart(folder, sessions, setup=""):
    """Runs `setup`, then the soak, in a fresh interpreter: its figures."""
    figures_file = folder / "figures.json"
    status, _, errors = run_python(f"""
        import json, test_soak
        {setup}
        figures = test_soak.soak({sessions}, {SEED}, {str(folder / "appdata")!r})
        with open({str(figures_file)!r}, "w") as file:
            json.dump(figures, file)
        """, path=(STANDIN, TESTS), cwd=folder, timeout=120 + 0.2 * sessions)
    assert status == 0, f"the soak ended with status {status}:\n{errors[-6000:]}"
    return json.loads(figures_file.read_text())


def memory_flat(figures):
    after_warm_up = figures["sessions"] - figures["warm_up"]
    warm, end = figures["memory"]["warm"], figures["memory"]["end"]
    return (end["blocks"] - warm["blocks"] < BLOCKS_SLACK + BLOCKS_PER_SESSION * after_warm_up
            and end["heap"] - warm["heap"] < HEAP_SLACK + HEAP_PER_SESSION * after_warm_up)


def test_live_sessions_hold_up_while_the_host_fails_at_random(tmp_path):
    figures = soak_apart(tmp_path, SESSIONS)
    print(describe(figures))
    assert set(figures["outcomes"]) == set(OUTCOMES)
    assert figures["failed"] > 0
    # Every kind of money completed sessions and failed in some.
    assert sorted(figures["by_money"]) == ["Decimal", "float", "int"]
    for counts in figures["by_money"].values():
        assert counts.get("completed", 0) > 0 and counts.get("failed", 0) > 0, describe(figures)
    # The host failed at every step of its record writing, and in many of its calls.
    assert set(WRITE_STEPS) <= set(figures["failures"])
    assert len(set(figures["failures"]) - set(WRITE_STEPS)) >= 8
    assert memory_flat(figures), describe(figures)


def test_the_memory_check_sees_a_kilobyte_kept_a_session(tmp_path):
    figures = soak_apart(tmp_path, 300, setup="""
        import Rondaro
        kept, format_time = [], Rondaro.format_time
        Rondaro.format_time = lambda seconds: kept.append(bytearray(1000)) or format_time(seconds)
        """)
    assert not memory_flat(figures), describe(figures)
