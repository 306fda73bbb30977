"""The fixtures that tests of several concerns use. The stand-in host modules are
importable as the host's own, and the plain-Python reference of the simulation as
`plain_varnel`, through pytest's pythonpath."""

import signal
import sys

import pytest

import plain_varnel
import Varnel
from installer_support import load_installer
from scripted_host import ScriptedHost
from support import built_checkers, namespace_kept

def pytest_configure(config):
    # A shell that starts the run in the background leaves SIGINT ignored, and then the
    # interpreter gives it no handler: Ctrl+C tests would wait for an interruption that
    # never comes. With the interpreter's own handler here, the Python processes the
    # tests start get it back as well.
    if signal.getsignal(signal.SIGINT) == signal.SIG_IGN:
        signal.signal(signal.SIGINT, signal.default_int_handler)


# The simulation functions in both implementations: the module, and the rules in plain
# Python. Tests that take the `varnel` fixture run once on each.
IMPLEMENTATIONS = {"the module": Varnel, "the plain reference": plain_varnel}


@pytest.fixture(autouse=True)
def namespaces_kept():
    """Whatever a test does to either implementation's namespace is undone, names and
    order."""
    with namespace_kept(Varnel), namespace_kept(plain_varnel):
        yield


@pytest.fixture(params=IMPLEMENTATIONS.values(), ids=IMPLEMENTATIONS.keys())
def varnel(request):
    """Each implementation in turn: a test binds its host in its namespace."""
    return request.param


@pytest.fixture
def events():
    """What happened, in order, as the fixtures that take part note it."""
    return []


@pytest.fixture
def printed(monkeypatch, events):
    """The lines printed through the print of either implementation's namespace (also
    noted in events)."""
    lines = []

    def record(*args, **kwargs):
        lines.append(" ".join(map(str, args)))
        events.append("print")

    for module in IMPLEMENTATIONS.values():
        monkeypatch.setattr(module, "print", record, raising=False)
    return lines


@pytest.fixture
def tracked_open(monkeypatch):
    """Varnel's open in its namespace, recording every file it hands out."""
    files = []

    def tracking(*args, **kwargs):
        file = open(*args, **kwargs)
        files.append(file)
        return file

    monkeypatch.setattr(Varnel, "open", tracking, raising=False)
    return files


@pytest.fixture
def host(monkeypatch):
    """A scripted host of live sessions, bound in Varnel's namespace for the test."""
    scripted = ScriptedHost()
    scripted.install(monkeypatch)
    return scripted


@pytest.fixture(scope="module")
def installer(tmp_path_factory):
    """The installer module, loaded with an empty folder as the form folder (its run
    edits nothing)."""
    with pytest.MonkeyPatch.context() as patch:
        patch.setattr(sys, "_MEIPASS", str(tmp_path_factory.mktemp("no_form")), raising=False)
        return load_installer()


@pytest.fixture(scope="session")
def native_checkers(tmp_path_factory):
    """The folder of the native checkers, built once for the whole run."""
    return built_checkers(tmp_path_factory.mktemp("native"))
