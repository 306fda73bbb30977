"""A scripted host for live sessions: fake Rondaro, Vistrel, time, pyautogui and print,
put into the Varnel namespace, answering from scripts and logging every call in one
ordered list. A test may replace any call's answer, make a call fail by name, or count
every call through a FailingHost that fails the one it picks."""

import collections
import types

import pytest

import Varnel
from support import python_error, time_limit

# The table's clicks and record keeping, answering nothing: what a fake host does
# with them unless a test says otherwise. In the order of Rondaro's operations.
SILENT_TABLE_CALLS = dict(
    click_at_base_unit=lambda casino, table, currency, chip, balance, start, version: None,
    click_on_first_half=lambda casino, table: None,
    click_on_second_half=lambda casino, table: None,
    click_on_even=lambda casino, table: None,
    click_on_odd=lambda casino, table: None,
    click_on_twelve=lambda casino, table, dozen: None,
    click_at_repeat=lambda casino, table, start, version: None,
    click_at_double=lambda casino, table, start, version: None,
    format_time=lambda seconds: f"{seconds} s",
    save_balance=lambda values: None,
    save_data=lambda record: None,
    send_email=lambda *values, from_addr: None,
)

Call = collections.namedtuple("Call", "name args kwargs")


class ScriptExhausted(AssertionError):
    """The session asked the host for more than the test scripted."""


def _snapshot(value):
    # The session's lists keep growing; the log keeps what they held at the call.
    return list(value) if isinstance(value, list) else value


class ScriptedHost:
    DEFAULTS = dict(
        casino="Casino Nord",
        table="Table 7",
        currency="EUR",
        base_unit=1,
        initial_balance=100,
        goal=10,
        max_loss=50,
        number="V1",
        to_addr="player@example.com",
        version="v2024",
        liveStats=True,
    )

    def __init__(self, failing=None):
        self.failing = failing  # a FailingHost that every call ticks, or None
        self.log = []
        self.raw = []  # the same calls with the argument objects themselves
        self.light = []  # answers of is_light, then False
        self.can_bet = []  # answers of can_I_bet, then True
        self.closed = []  # answers of bet_time_closed, then True
        self.results = []  # winning numbers, one per result_check
        self.after_results = ScriptExhausted  # the winning number once they ran out
        self.max_color = 500
        self.la_partage = []
        self.breakdown = None  # what find_best_combination returns; default: one chip of the unit
        self.screen = (1920, 1080)
        self.clock = [1000.0, 1000.0]
        self.failures = {}  # call name -> exception raised by that call
        # Every call's answer, by name; a test may replace any of them.
        self.answers = dict(
            max_bets=lambda casino, table: [1, 2, 3, 4, 5, 6, self.max_color, 8],
            is_light=lambda casino, table: self._next(self.light, False, "light answers"),
            mute=lambda casino, table: None,
            speak_message=lambda: None,
            can_I_bet=lambda casino, table, condition: self._next(self.can_bet, True, ""),
            bet_time_closed=lambda casino, table, condition: self._next(self.closed, True, ""),
            result_check=lambda casino, table, which: self._next(
                self.results, self.after_results, "winning numbers"
            ),
            la_partage_tables=lambda: list(self.la_partage),
            click_at=lambda x, y: None,
            find_best_combination=self._combination,
            **SILENT_TABLE_CALLS,
            time=lambda: self.clock.pop(0) if self.clock else 1000.0,
            sleep=lambda seconds: None,
            size=lambda: self.screen,
            print=lambda *args, **kwargs: None,
            Vistrel=lambda *args: None,
            update_graph=lambda name, spins, balances, stake: None,
            keep_alive=lambda: None,
            run=lambda: None,
        )
        names = list(self.answers)
        self.rondaro = types.SimpleNamespace(
            **{name: self._op(name) for name in names[: names.index("time")]})
        self.time = types.SimpleNamespace(time=self._op("time"), sleep=self._op("sleep"))
        self.pyautogui = types.SimpleNamespace(size=self._op("size"))
        self.vistrel = types.SimpleNamespace(Vistrel=self._window_class())
        self.print = self._op("print")

    # -- the fake modules ---------------------------------------------------------

    def _op(self, name):
        def operation(*args, **kwargs):
            self.log.append(Call(name, tuple(map(_snapshot, args)), kwargs))
            self.raw.append(Call(name, args, kwargs))
            if self.failing is not None:
                self.failing.tick()
            if name in self.failures:
                raise self.failures[name]
            return self.answers[name](*args, **kwargs)

        operation.__name__ = name
        return operation

    @staticmethod
    def _next(script, default, what):
        if script:
            return script.pop(0)
        if default is ScriptExhausted:
            raise ScriptExhausted(f"no more scripted {what}")
        return default

    def _combination(self, casino, table, currency, base_unit, version):
        return {base_unit: 1} if self.breakdown is None else self.breakdown

    def _window_class(self):
        host = self

        class Window:
            def __init__(self, *args):
                host._op("Vistrel")(*args)

            update_graph = staticmethod(host._op("update_graph"))
            keep_alive = staticmethod(host._op("keep_alive"))
            run = staticmethod(host._op("run"))

        return Window

    def install(self, patch=None):
        """Binds the fake modules in Varnel's namespace, through a monkeypatch when one is
        given (the test's set-up undoes them), else for good."""
        setattr_ = patch.setattr if patch is not None else (
            lambda obj, name, value, raising=True: setattr(obj, name, value))
        setattr_(Varnel, "Rondaro", self.rondaro)
        setattr_(Varnel, "time", self.time)
        setattr_(Varnel, "pyautogui", self.pyautogui)
        setattr_(Varnel, "Vistrel", self.vistrel)
        setattr_(Varnel, "print", self.print, raising=False)

    # -- playing and reading back -------------------------------------------------

    def play(self, **parameters):
        return Varnel.Varnel_Strategy(**{**self.DEFAULTS, **parameters})

    def names(self):
        return [call.name for call in self.log]

    def calls(self, name):
        return [call for call in self.log if call.name == name]

    def placements(self):
        """The calls of each placement: from the betting-window test to the wait for the
        spin's end (the test itself excluded)."""
        segments, start = [], None
        for i, call in enumerate(self.log):
            if call.name == "can_I_bet":
                start = i
            elif call.name == "bet_time_closed":
                segments.append([(c.name, c.args) for c in self.log[start + 1 : i]])
        return segments

    def record(self):
        (call,) = self.calls("save_data")
        return dict(
            zip(
                [
                    "date", "casino", "name", "base_unit", "initial_balance",
                    "goal", "balance", "result", "total_time",
                ],
                call.args[0],
            )
        )

    def statistics(self):
        spins, balances = (call.args[0] for call in self.calls("save_balance"))
        return spins, balances

    def stakes(self):
        """The stake shown by each live-window refresh at the top of a pass."""
        return [call.args[3] for call in self.calls("update_graph")[1:-1]]


def endless_host(failing=None, **scripts):
    """A host whose table, past its scripts, answers so that a session ends quickly:
    betting open, spins ending, zero winning every spin, so the stake grows until a limit
    stops it. The scripts are copied: the host consumes its own."""
    host = ScriptedHost(failing)
    host.after_results = 0
    for name, value in scripts.items():
        setattr(host, name, list(value) if isinstance(value, list) else value)
    return host


def play_on(monkeypatch, host, **parameters):
    """One session on `host`, bound only for its length, stopped if it hangs."""
    with monkeypatch.context() as patch, time_limit(20):
        host.install(patch)
        return host.play(**parameters)


def assert_raises_as_python(host, operation, **parameters):
    """Plays a session on `host` and asserts that it raises what the interpreter raises
    for `operation`: the same type, the same text."""
    error, text = python_error(operation)
    with pytest.raises(error) as caught:
        host.play(**parameters)
    assert str(caught.value) == text


class Pairs:
    """A breakdown whose items() yields exactly the given items, in order."""

    def __init__(self, *items):
        self._items = items

    def items(self):
        return iter(self._items)
