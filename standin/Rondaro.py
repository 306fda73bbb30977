"""The host's table services, played on simulated roulette tables.

A table is keyed by (casino, table) and made with `configure_table`. It keeps its own
books: the player's money (`ledger`, exact, as `decimal.Decimal`), the chips on the
layout and every settled round, so a test can hold a strategy's own bookkeeping against
the table's. Nothing here waits, moves the mouse or makes a sound.

Rounds. A table is "open" (bets may be placed) or "closed". The strategy's pass is
`can_I_bet` -> clicks -> `bet_time_closed` -> `can_I_bet` -> `result_check`:

- `can_I_bet` while open answers True, unless the betting window was missed (a scripted
  answer, else the table's miss chance): then the table closes and it answers False. Every
  call made while open counts as such a placement check.
- `bet_time_closed` closes betting and answers True.
- `can_I_bet` while closed waits for the wheel: it spins (the next scripted number, else a
  draw of the table's own generator), settles the layout into the ledger, clears the
  layout, opens the next round and answers True.
- `result_check(casino, table, 1)` is the winning number of the last settled round.

Chips are charged to the ledger when they are placed. A chip or control press made while
the table is closed is refused (nothing placed, nothing charged) and counted in
`placed_while_closed`; one that the ledger cannot pay is refused and counted in
`refused_for_funds`. A winning even chance ("first_half", "second_half", "even", "odd")
returns twice its stake, a winning dozen ("dozen1", "dozen2", "dozen3") three times its
stake; zero loses everything, except that a La Partage table gives back half of every
even-chance stake (possibly half cents, kept exact). The limits of `max_bets` are
reported, not enforced.

Inspection for tests and the demo: `configure_table(...) -> Table`, `table_state(casino,
table) -> Table`, `reset()`; the module-level lists `calls` (every host call, as (name,
args, kwargs)), `clicks` (every `click_at` point) and `emails` (every report message
built). `click_at` and `speak_message` name no table: they are booked on the table
addressed last (the one the host has in front).

Records live in the user data folder, "Trevanta_Roulette" under the folder that the
APPDATA environment variable names (read at each call, created when missing):

- `save_balance(values)` and `save_data(values)` store the list as JSON in the SQLite
  database "records.sqlite3" there (tables `balances` and `sessions`: id, saved_at,
  vals); `saved_balances()` and `saved_sessions()` read them back, oldest first.
- `send_email(...)` builds the report as an `email.message.EmailMessage` and writes it as
  a ".eml" file into the folder "outbox" there.

Every record is whole or absent: a row is committed in one transaction, and a file is
written under a hidden temporary name (".<name>.tmp") and given its name only once it is
complete, so a reader of the outbox never meets a message in part. `fault_hook` lets a
test make a write fail part-way, as a full disk or a lost connection would.
"""

import contextlib
import datetime
import email.message
import email.utils
import functools
import inspect
import json
import os
import random
import secrets
import sqlite3
import tempfile
from dataclasses import dataclass
from decimal import Decimal
from typing import NamedTuple

USER_DATA_FOLDER = "Trevanta_Roulette"
RECORDS_FILE = "records.sqlite3"
OUTBOX_FOLDER = "outbox"

DEFAULT_CHIPS = (0.1, 0.5, 1, 2, 5, 10, 25, 100)

# Each spot: the numbers that win it and how many times its stake comes back then.
SPOTS = {
    "first_half": (range(1, 19), 2),
    "second_half": (range(19, 37), 2),
    "even": (range(2, 37, 2), 2),
    "odd": (range(1, 36, 2), 2),
    "dozen1": (range(1, 13), 3),
    "dozen2": (range(13, 25), 3),
    "dozen3": (range(25, 37), 3),
}
EVEN_CHANCES = frozenset({"first_half", "second_half", "even", "odd"})
DOZENS = {1: "dozen1", 2: "dozen2", 3: "dozen3"}

ZERO = Decimal(0)


class TableLimits(NamedTuple):
    """The table's bet limits as `max_bets` reports them; item 6 is the colour maximum."""

    min_bet: object
    max_straight: object
    max_split: object
    max_street: object
    max_corner: object
    max_six_line: object
    max_color: object
    max_dozen: object
    max_column: object


@dataclass
class Round:
    """One settled round: the winning number, the bets that lay on it, what came back."""

    number: object
    bets: dict
    payout: Decimal
    ledger: Decimal  # the player's money once the round was paid


def exact(value):
    """The exact amount of a money value: an int as it is, a float as it is written."""
    if isinstance(value, Decimal):
        amount = value
    elif isinstance(value, bool) or not isinstance(value, (int, float)):
        raise TypeError(f"a money value is an int, a float or a Decimal, not {type(value).__name__}")
    elif isinstance(value, int):
        amount = Decimal(value)
    else:
        # The shortest text that reads back as the same float: 0.1 is ten cents, not
        # the binary fraction just above it.
        amount = Decimal(repr(value))
    if not amount.is_finite():
        raise ValueError(f"a money value must be finite, not {value!r}")
    return amount


def _cents(value):
    """`value` in cents, exact; may have a fraction for amounts below a cent."""
    return exact(value) * 100


_SCRIPT_DONE = object()


def _script(answers):
    return None if answers is None else iter(answers)


def _next_scripted(script):
    return _SCRIPT_DONE if script is None else next(script, _SCRIPT_DONE)


class Table:
    """A simulated table: its configuration, its books and what was done at it."""

    def __init__(self, casino, table, *, bankroll, chips, max_color, la_partage, base_units,
                 miss_chance, light_answers, results, can_bet_answers,
                 bet_time_closed_answers, result_wait_answers, seed):
        if not 0.0 <= miss_chance <= 1.0:
            raise ValueError(f"miss_chance must lie between 0 and 1, not {miss_chance!r}")
        self.casino = casino
        self.table = table
        self.chips = tuple(chips)
        if not self.chips:
            raise ValueError("a table needs at least one chip")
        self.chip_by_cents = {}
        for chip in self.chips:
            cents = _cents(chip)
            if cents <= 0 or cents != cents.to_integral_value():
                raise ValueError(f"a chip is a positive whole number of cents, not {chip!r}")
            if int(cents) in self.chip_by_cents:
                raise ValueError(f"chip {chip!r} is given twice")
            self.chip_by_cents[int(cents)] = chip
        self.max_color = max_color
        self.la_partage = bool(la_partage)
        self.base_units = list(self.chips) if base_units is None else base_units
        self.miss_chance = miss_chance
        self.light_answers = light_answers
        self.rng = random.Random(seed)
        self._results = _script(results)
        self._can_bet_answers = _script(can_bet_answers)
        self._bet_time_closed_answers = _script(bet_time_closed_answers)
        self._result_wait_answers = _script(result_wait_answers)

        self.bankroll = exact(bankroll)
        self.ledger = self.bankroll
        self.phase = "open"
        self.on_layout = {}
        self.selected_chip = None
        self.rounds = []
        self.placed_while_closed = 0
        self.refused_for_funds = 0
        self.muted = False
        self.spoken = 0
        self.calls = []
        self.clicks = []

    def __repr__(self):
        return (f"<Table {self.casino!r}/{self.table!r} {self.phase} ledger={self.ledger} "
                f"rounds={len(self.rounds)}>")

    # Betting.

    def place(self, bets):
        """Put `bets` (spot -> amount) on the layout and charge them, all or nothing."""
        if self.phase != "open":
            self.placed_while_closed += 1
            return False
        total = sum(bets.values(), ZERO)
        if total > self.ledger:
            self.refused_for_funds += 1
            return False
        self.ledger -= total
        for spot, amount in bets.items():
            self.on_layout[spot] = self.on_layout.get(spot, ZERO) + amount
        return True

    def place_chip(self, spot):
        if self.selected_chip is None:
            raise RuntimeError(f"no chip is selected at table {self.table!r}")
        return self.place({spot: self.selected_chip})

    def last_bets(self):
        """The bets of the last settled round the player had chips in, which the repeat
        control places again: a round that spun while the player's window was missed
        leaves the player's last bets as they were."""
        for round_ in reversed(self.rounds):
            if round_.bets:
                return dict(round_.bets)
        return {}

    # The round.

    def missed_window(self):
        answer = _next_scripted(self._can_bet_answers)
        if answer is not _SCRIPT_DONE:
            return not answer
        return self.miss_chance > 0.0 and self.rng.random() < self.miss_chance

    def next_number(self):
        number = _next_scripted(self._results)
        return self.rng.randint(0, 36) if number is _SCRIPT_DONE else number

    def settle(self, number):
        """Pay the layout for `number`, clear it and open the next round."""
        payout = ZERO
        for spot, stake in self.on_layout.items():
            numbers, times = SPOTS[spot]
            if number in numbers:
                payout += stake * times
            elif number == 0 and self.la_partage and spot in EVEN_CHANCES:
                payout += stake / 2
        self.ledger += payout
        self.rounds.append(Round(number, self.on_layout, payout, self.ledger))
        self.on_layout = {}
        self.phase = "open"
        return number


_tables = {}
_addressed_last = None

calls = []
clicks = []
emails = []


def configure_table(casino, table, *, bankroll, chips=DEFAULT_CHIPS, max_color=500,
                    la_partage=False, base_units=None, miss_chance=0.0, light_answers=0,
                    results=None, can_bet_answers=None, bet_time_closed_answers=None,
                    result_wait_answers=None, seed=None):
    """(Re)create the table (casino, table) and return it.

    `bankroll`: the player's money at the table at the start (`ledger` starts there).
    `chips`: the chip values, each a positive whole number of cents. `max_color`: item 6 of
    `max_bets`. `la_partage`: the table is listed by `la_partage_tables` and refunds half
    the even chances on zero. `base_units`: what `get_base_units` returns, the very object
    (default: the chips as a list). `miss_chance`: probability that a placement check
    (`can_I_bet` while open) finds the window missed. `light_answers`: how many times
    `is_light` answers True before it answers False. `seed`: seeds the table's own
    `random.Random`, which draws the misses and the winning numbers.

    Scripts, each an iterable used up one item per call; once it runs out, the table goes
    back to its ordinary behaviour:
    `results`: the winning numbers of the next spins (any values; one in no spot's numbers
    and not 0 pays nothing). `can_bet_answers`: the answers of the placement checks, in
    place of the miss chance. `bet_time_closed_answers`: the answers of `bet_time_closed`;
    False leaves betting open. `result_wait_answers`: the answers of `can_I_bet` while
    closed; False means the wait for the wheel gave up and the round stays closed, unspun.
    """
    global _addressed_last
    state = Table(casino, table, bankroll=bankroll, chips=chips, max_color=max_color,
                  la_partage=la_partage, base_units=base_units, miss_chance=miss_chance,
                  light_answers=light_answers, results=results, can_bet_answers=can_bet_answers,
                  bet_time_closed_answers=bet_time_closed_answers,
                  result_wait_answers=result_wait_answers, seed=seed)
    _tables[casino, table] = state
    _addressed_last = state
    return state


def table_state(casino, table):
    """The table (casino, table); KeyError when it has not been configured."""
    try:
        return _tables[casino, table]
    except KeyError:
        raise KeyError(f"no table {table!r} of casino {casino!r} is configured "
                       "(configure_table makes one)") from None


def reset():
    """Forget every table and every recorded call, click and message."""
    global _addressed_last
    _tables.clear()
    _addressed_last = None
    calls.clear()
    clicks.clear()
    emails.clear()


# Every host call is booked in `calls` and on the table it is about: the one its casino
# and table arguments name, or for the two calls that name none the table addressed last.
_ABOUT_TABLE_ADDRESSED_LAST = frozenset({"click_at", "speak_message"})


def _host_call(function):
    name = function.__name__
    signature = inspect.signature(function)
    names_table = "casino" in signature.parameters and "table" in signature.parameters

    @functools.wraps(function)
    def host_call(*args, **kwargs):
        global _addressed_last
        bound = signature.bind(*args, **kwargs)
        entry = (name, args, kwargs)
        calls.append(entry)
        if names_table:
            state = _tables.get((bound.arguments["casino"], bound.arguments["table"]))
            if state is not None:
                _addressed_last = state
        else:
            state = _addressed_last if name in _ABOUT_TABLE_ADDRESSED_LAST else None
        if state is not None:
            state.calls.append(entry)
        return function(*args, **kwargs)

    return host_call


# Table state and limits.

@_host_call
def max_bets(casino, table):
    """The table's limits, a `TableLimits`; item 6 is the maximum colour bet."""
    state = table_state(casino, table)
    top = state.max_color
    return TableLimits(
        min_bet=min(state.chips, key=exact),
        max_straight=top / 50, max_split=top / 25, max_street=top * 3 / 50,
        max_corner=top * 2 / 25, max_six_line=top * 3 / 25,
        max_color=top, max_dozen=top, max_column=top)


@_host_call
def get_base_units(casino, table, currency):
    """The base units the table offers: the configured object itself."""
    return table_state(casino, table).base_units


@_host_call
def la_partage_tables():
    """The names of the La Partage tables, by table name alone, in the order they were made."""
    names = []
    for state in _tables.values():
        if state.la_partage and state.table not in names:
            names.append(state.table)
    return names


@_host_call
def is_light(casino, table):
    """True for as many calls as the table was configured with, then False."""
    state = table_state(casino, table)
    if state.light_answers > 0:
        state.light_answers -= 1
        return True
    return False


@_host_call
def mute(casino, table):
    """Mute the table's sound."""
    table_state(casino, table).muted = True


@_host_call
def speak_message():
    """Play the voice prompt (counted on the table addressed last)."""
    if _addressed_last is not None:
        _addressed_last.spoken += 1


# The round.

@_host_call
def can_I_bet(casino, table, condition):
    """While open: whether bets may be placed now. While closed: wait for the wheel, settle
    the round, open the next one and answer True (False when a scripted wait gives up)."""
    state = table_state(casino, table)
    if state.phase == "open":
        if state.missed_window():
            state.phase = "closed"
            return False
        return True
    answer = _next_scripted(state._result_wait_answers)
    if answer is not _SCRIPT_DONE and not answer:
        return False
    state.settle(state.next_number())
    return True


@_host_call
def bet_time_closed(casino, table, condition):
    """Close betting and answer True (False, leaving betting open, when scripted so)."""
    state = table_state(casino, table)
    answer = _next_scripted(state._bet_time_closed_answers)
    if answer is not _SCRIPT_DONE and not answer:
        return False
    state.phase = "closed"
    return True


@_host_call
def result_check(casino, table, which):
    """The winning number of the `which`-th last settled round (1: the last one)."""
    state = table_state(casino, table)
    if which < 1 or which > len(state.rounds):
        raise LookupError(f"table {table!r} has settled {len(state.rounds)} rounds, "
                          f"so it has no result {which!r}")
    return state.rounds[-which].number


# Chips and clicks.

@_host_call
def find_best_combination(casino, table, currency, amount, version):
    """Split `amount` into the table's chips: {chip value: count}, largest chip first.

    Worked in whole cents, greedily from the largest chip down. What the chips cannot make
    (and any fraction of a cent) is left out of the result.
    """
    state = table_state(casino, table)
    cents = int(_cents(amount))
    combination = {}
    for chip_cents in sorted(state.chip_by_cents, reverse=True):
        count, cents = divmod(cents, chip_cents)
        if count > 0:
            combination[state.chip_by_cents[chip_cents]] = count
    return combination


@_host_call
def click_at_base_unit(casino, table, currency, chip, balance, initial_balance, version):
    state = table_state(casino, table)
    cents = _cents(chip)
    if cents != cents.to_integral_value() or int(cents) not in state.chip_by_cents:
        raise ValueError(f"table {table!r} has no chip of {chip!r}; its chips are {state.chips!r}")
    state.selected_chip = exact(chip)


def _click_on(spot):
    def click_on(casino, table):
        table_state(casino, table).place_chip(spot)
    click_on.__name__ = click_on.__qualname__ = f"click_on_{spot}"
    click_on.__doc__ = f"Put one chip of the selected value on {spot!r}."
    return _host_call(click_on)


click_on_first_half = _click_on("first_half")
click_on_second_half = _click_on("second_half")
click_on_even = _click_on("even")
click_on_odd = _click_on("odd")


@_host_call
def click_on_twelve(casino, table, dozen):
    """Put one chip of the selected value on the dozen 1, 2 or 3."""
    if dozen not in DOZENS:
        raise ValueError(f"a dozen is 1, 2 or 3, not {dozen!r}")
    table_state(casino, table).place_chip(DOZENS[dozen])


@_host_call
def click_at_repeat(casino, table, initial_balance, version):
    """Place the player's last settled bets again (nothing before any)."""
    state = table_state(casino, table)
    state.place(state.last_bets())


@_host_call
def click_at_double(casino, table, initial_balance, version):
    """Double every bet on the layout."""
    state = table_state(casino, table)
    state.place(dict(state.on_layout))


@_host_call
def click_at(x, y):
    """Record a click at the screen point (x, y); the mouse is never moved."""
    clicks.append((x, y))
    if _addressed_last is not None:
        _addressed_last.clicks.append((x, y))


@_host_call
def format_time(seconds):
    """Whole seconds as "h:mm:ss"."""
    total = int(seconds)
    if total < 0:
        raise ValueError(f"a duration cannot be negative: {seconds!r}")
    minutes, secs = divmod(total, 60)
    hours, minutes = divmod(minutes, 60)
    return f"{hours}:{minutes:02d}:{secs:02d}"


# Records.

# When set, called with the name of each step of a write at which a real host can fail
# (a row inserted but not committed, a file half written, a file written but not yet
# named); whatever it raises ends the write there, and the write leaves nothing behind.
fault_hook = None


def _write_step(name):
    if fault_hook is not None:
        fault_hook(name)


def write_new_file(folder, prefix, suffix, data):
    """Write `data` (bytes) to a new file in `folder` named prefix + a unique part + suffix,
    and return its path. The file appears under that name only once it is complete."""
    descriptor, temporary = tempfile.mkstemp(prefix=f".{prefix}", suffix=f"{suffix}.tmp",
                                             dir=folder)
    try:
        with os.fdopen(descriptor, "wb") as file:
            half = len(data) // 2
            file.write(data[:half])
            _write_step("file half written")
            file.write(data[half:])
        _write_step("file written")
        while True:
            path = os.path.join(folder, f"{prefix}{secrets.token_hex(6)}{suffix}")
            try:
                # A link, not a rename: it never replaces a file already there.
                os.link(temporary, path)
                return path
            except FileExistsError:
                continue
    finally:
        os.unlink(temporary)


def user_data_folder():
    """The host's user data folder, created when it is missing."""
    path = os.path.join(os.environ["APPDATA"], USER_DATA_FOLDER)
    os.makedirs(path, exist_ok=True)
    return path


def records_path():
    return os.path.join(user_data_folder(), RECORDS_FILE)


_RECORD_TABLES = ("balances", "sessions")


@contextlib.contextmanager
def _records():
    with contextlib.closing(sqlite3.connect(records_path())) as db:
        with db:
            for name in _RECORD_TABLES:
                db.execute(f"CREATE TABLE IF NOT EXISTS {name} ("
                           "id INTEGER PRIMARY KEY, saved_at TEXT NOT NULL, vals TEXT NOT NULL)")
            yield db


def _store(name, values):
    text = json.dumps(list(values), default=str)
    saved_at = datetime.datetime.now().isoformat(timespec="seconds")
    with _records() as db:
        db.execute(f"INSERT INTO {name} (saved_at, vals) VALUES (?, ?)", (saved_at, text))
        _write_step("row inserted")


def _read(name):
    with _records() as db:
        return [json.loads(text) for (text,) in db.execute(f"SELECT vals FROM {name} ORDER BY id")]


@_host_call
def save_balance(values):
    """Store a statistics list (spin counts or balances)."""
    _store("balances", values)


@_host_call
def save_data(values):
    """Store a session record."""
    _store("sessions", values)


def saved_balances():
    """Every list given to `save_balance`, oldest first."""
    return _read("balances")


def saved_sessions():
    """Every list given to `save_data`, oldest first."""
    return _read("sessions")


def _profit(balance, initial_balance):
    try:
        return exact(balance) - exact(initial_balance)
    except (TypeError, ValueError):
        return None


def report_message(casino, table, to_addr, result, currency, base_unit, initial_balance,
                   balance, goal, total_time, strategy, *, from_addr):
    """The session report as an e-mail message."""
    message = email.message.EmailMessage()
    message["Subject"] = f"{strategy} session: {result}"
    message["From"] = from_addr
    if to_addr:
        message["To"] = to_addr
    message["Date"] = email.utils.formatdate(localtime=True)
    domain = str(from_addr).rpartition("@")[2] or "localhost"
    message["Message-ID"] = email.utils.make_msgid(domain=domain)
    lines = [
        f"Session report of {strategy}",
        "",
        f"Casino: {casino}",
        f"Table: {table}",
        f"Result: {result}",
        f"Currency: {currency}",
        f"Base unit: {base_unit}",
        f"Initial balance: {initial_balance}",
        f"Final balance: {balance}",
    ]
    profit = _profit(balance, initial_balance)
    if profit is not None:
        lines.append(f"Profit: {profit}")
    lines += [f"Goal: {goal}", f"Session time: {total_time}"]
    message.set_content("\n".join(lines) + "\n")
    return message


@_host_call
def send_email(casino, table, to_addr, result, currency, base_unit, initial_balance, balance,
               goal, total_time, strategy, *, from_addr):
    """File the session report in the outbox; returns the path of the ".eml" file written."""
    message = report_message(casino, table, to_addr, result, currency, base_unit,
                             initial_balance, balance, goal, total_time, strategy,
                             from_addr=from_addr)
    emails.append(message)
    outbox = os.path.join(user_data_folder(), OUTBOX_FOLDER)
    os.makedirs(outbox, exist_ok=True)
    stamp = datetime.datetime.now().strftime("%Y%m%d-%H%M%S")
    return write_new_file(outbox, f"report-{stamp}-", ".eml", message.as_bytes())
