"""Shared test set-up: the stand-in host modules are importable as the host's own."""

import gc
import pathlib
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent
HOST = ROOT / "strategy" / "host"

if str(HOST) not in sys.path:
    sys.path.insert(0, str(HOST))


@pytest.fixture
def events():
    """What happened, in order, as the fixtures that take part note it."""
    return []


@pytest.fixture
def printed(monkeypatch, events):
    """The lines printed through the print of Varnel's namespace (also noted in events)."""
    import Varnel

    lines = []

    def record(*args, **kwargs):
        lines.append(" ".join(map(str, args)))
        events.append("print")

    monkeypatch.setattr(Varnel, "print", record, raising=False)
    return lines


def assert_references_kept(values, run):
    """Asserts that run() leaves the reference count of every value as it found it."""
    before = [sys.getrefcount(value) for value in values]
    run()
    gc.collect()
    assert [sys.getrefcount(value) for value in values] == before
