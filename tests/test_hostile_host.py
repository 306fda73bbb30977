"""A hostile host cannot break the form-data functions: whatever the file holds, however
the namespace's `os`, `open` and `json` misbehave, the result is the interpreter's own,
the exception a fake raised reaches the caller as that very object, and every file
opened is closed again."""

import json
import locale
import os
import sys

import pytest
from hypothesis import given, strategies as st

import Varnel
from hostile_support import (HOSTILE, FailingHost, FailingModule, HostFailure, failing_open,
                             namespace_kept)

ENCODING = locale.getpreferredencoding(False)


@pytest.fixture(autouse=True)
def varnel_namespace():
    """Whatever a test does to the namespace is undone, names and order."""
    with namespace_kept(Varnel):
        yield


def reference_read(file_path):
    """What read_data_from_file does, written in Python."""
    if os.stat(file_path).st_size == 0:
        return None
    with open(file_path, "r") as file:
        return json.load(file)


def outcome(function, *args):
    """("value", result) or ("error", type, text): comparable across implementations."""
    try:
        return ("value", function(*args))
    except Exception as error:  # noqa: BLE001 - any error is an outcome here
        return ("error", type(error), str(error))


@pytest.fixture
def form_path(tmp_path):
    return tmp_path / "form_data.txt"


@pytest.fixture
def opened(monkeypatch):
    """The namespace's open, recording every file it hands out."""
    files = []

    def tracking(*args, **kwargs):
        file = open(*args, **kwargs)
        files.append(file)
        return file

    monkeypatch.setattr(Varnel, "open", tracking, raising=False)
    return files


# Form files as a host or a crash may leave them.

valid_forms = st.dictionaries(
    st.text(max_size=8), st.one_of(st.none(), st.booleans(), st.integers(), st.text(max_size=8)),
    max_size=4).map(lambda form: json.dumps({**form, "option_menu_varnel": "V1"}).encode(ENCODING))


@st.composite
def partly_written(draw):
    whole = draw(valid_forms)
    return whole[:draw(st.integers(1, len(whole)))]


@st.composite
def not_in_the_encoding(draw):
    whole = bytearray(draw(valid_forms))
    at = draw(st.integers(0, len(whole)))
    whole[at:at] = draw(st.sampled_from([b"\xff", b"\xc3", b"\xed\xa0\x80", b"\x80\x81"]))
    return bytes(whole)


form_contents = st.one_of(
    valid_forms, partly_written(), not_in_the_encoding(), st.binary(max_size=40),
    st.sampled_from([b" ", b"\n", b"\r\n", b"\t \n", b"null", b"\xef\xbb\xbf{}", b"[" * 5000]))


@HOSTILE
@given(content=form_contents)
def test_any_form_file_reads_as_the_interpreter_reads_it(form_path, opened, content):
    form_path.write_bytes(content)
    expected = outcome(reference_read, str(form_path))
    opened.clear()
    assert outcome(Varnel.read_data_from_file, str(form_path)) == expected
    assert all(file.closed for file in opened)


def test_a_deeply_nested_form_raises_the_decoder_recursion_error(form_path, opened):
    form_path.write_bytes(b"[" * 200_000 + b"]" * 200_000)
    with pytest.raises(RecursionError):
        Varnel.read_data_from_file(str(form_path))
    assert opened[0].closed


def test_a_huge_form_file_is_read_whole(form_path):
    padding = "x" * 8_000_000
    form_path.write_text(json.dumps({"pad": padding, "option_menu_varnel": "V2"}))
    data = Varnel.read_data_from_file(str(form_path))
    assert data["pad"] == padding
    assert Varnel.process_glory_four(data) == "V2"


def folder_in_place(path):
    path.mkdir()


def dangling_link(path):
    path.symlink_to(path.parent / "gone.txt")


def link_loop(path):
    path.symlink_to(path)


def named_pipe(path):
    os.mkfifo(path)


UNREADABLE = {
    "a folder in place of the file raises the open error": (folder_in_place, IsADirectoryError),
    "a link to nothing raises FileNotFoundError": (dangling_link, FileNotFoundError),
    "a link to itself raises the size query's error": (link_loop, OSError),
}


@pytest.mark.parametrize("make, error", UNREADABLE.values(), ids=UNREADABLE.keys())
def test_a_form_file_that_cannot_be_read_raises_the_interpreter_error(form_path, make, error):
    make(form_path)
    with pytest.raises(error) as caught:
        Varnel.read_data_from_file(str(form_path))
    assert outcome(reference_read, str(form_path)) == ("error", caught.type, str(caught.value))


@pytest.mark.skipif(not hasattr(os, "mkfifo"), reason="named pipes are POSIX")
def test_a_named_pipe_has_size_zero_and_is_never_opened(form_path, opened):
    # Opening a pipe without a writer would block for ever.
    named_pipe(form_path)
    assert Varnel.read_data_from_file(str(form_path)) is None
    assert opened == []


def test_a_file_removed_between_size_and_open_raises_file_not_found(form_path, monkeypatch):
    form_path.write_text("{}")

    def stat_then_remove(path):
        result = os.stat(path)
        os.remove(path)
        return result

    monkeypatch.setattr(Varnel, "os", FailingModule(FailingHost(0), os))
    monkeypatch.setattr(Varnel.os, "stat", stat_then_remove, raising=False)
    with pytest.raises(FileNotFoundError):
        Varnel.read_data_from_file(str(form_path))


# The namespace's os, open and json failing at any call.

@HOSTILE
@given(fail_at=st.integers(1, 8), content=st.sampled_from([b"", b"{}", b'{"a": [1, 2]}', b"{"]))
def test_a_host_failing_at_any_call_hands_back_its_own_exception(
        form_path, monkeypatch, fail_at, content):
    form_path.write_bytes(content)
    expected = outcome(reference_read, str(form_path))
    host = FailingHost(fail_at)
    files = []
    with monkeypatch.context() as patch:
        patch.setattr(Varnel, "os", FailingModule(host, os))
        patch.setattr(Varnel, "json", FailingModule(host, json))
        patch.setattr(Varnel, "open", failing_open(host, files), raising=False)
        try:
            result = ("value", Varnel.read_data_from_file(str(form_path)))
        except HostFailure as error:
            assert error is host.error
            result = None
        except Exception as error:  # noqa: BLE001 - the file's own error
            result = ("error", type(error), str(error))
    assert result == (None if host.failed else expected)
    assert all(file.closed for file in files)


def test_the_failing_call_s_exception_object_itself_reaches_the_caller(form_path, monkeypatch):
    form_path.write_text("{}")
    error = HostFailure("json.load fails")

    def load(file):
        raise error

    monkeypatch.setattr(Varnel, "json", FailingModule(FailingHost(0), json))
    monkeypatch.setattr(Varnel.json, "load", load, raising=False)
    with pytest.raises(HostFailure) as caught:
        Varnel.read_data_from_file(str(form_path))
    assert caught.value is error


# Answers of the wrong shape or type.

class Raises:
    """A value whose comparison and truth test raise the test's own exception."""

    def __init__(self, error):
        self.error = error

    def __eq__(self, other):
        raise self.error

    def __bool__(self):
        raise self.error

    __hash__ = object.__hash__


class Answers:
    """An __eq__ answer whose truth test raises."""

    def __init__(self, error):
        self.error = error

    def __eq__(self, other):
        return Raises(self.error)

    __hash__ = object.__hash__


class Stat:
    def __init__(self, size):
        self.st_size = size


def fake_os(stat_result):
    class FakeOs:
        @staticmethod
        def stat(path):
            return stat_result
    return FakeOs


ERROR = HostFailure("the host's own error")

SIZES = {
    "a float zero counts as empty": (0.0, ("value", None)),
    "False counts as empty": (False, ("value", None)),
    "a size given as text is not zero, so the file is read": ("0", ("value", {"v": 1})),
    "a size whose comparison raises hands back that error": (Raises(ERROR), ("raises", ERROR)),
    "a comparison answer whose truth test raises hands back that error":
        (Answers(ERROR), ("raises", ERROR)),
}


@pytest.mark.parametrize("size, expected", SIZES.values(), ids=SIZES.keys())
def test_a_size_of_any_type_is_compared_with_zero_as_the_interpreter_does(
        form_path, monkeypatch, size, expected):
    form_path.write_text('{"v": 1}')
    monkeypatch.setattr(Varnel, "os", fake_os(Stat(size)))
    if expected[0] == "raises":
        with pytest.raises(HostFailure) as caught:
            Varnel.read_data_from_file(str(form_path))
        assert caught.value is expected[1]
    else:
        assert outcome(Varnel.read_data_from_file, str(form_path)) == expected


def test_a_size_query_without_st_size_raises_attribute_error(form_path, monkeypatch):
    monkeypatch.setattr(Varnel, "os", fake_os(object()))
    with pytest.raises(AttributeError, match="st_size"):
        Varnel.read_data_from_file(str(form_path))


def test_whatever_json_load_returns_is_handed_back_as_it_is(form_path, monkeypatch):
    form_path.write_text("{}")
    sentinel = object()
    monkeypatch.setattr(Varnel, "json", FailingModule(FailingHost(0), json))
    monkeypatch.setattr(Varnel.json, "load", lambda file: sentinel, raising=False)
    assert Varnel.read_data_from_file(str(form_path)) is sentinel


class FakeFile:
    """The context manager a host's open hands out, with the behaviour a test picks."""

    def __init__(self, enter=None, exit_answer=False, exit_error=None):
        self.enter_error = enter
        self.exit_answer = exit_answer
        self.exit_error = exit_error
        self.exits = []

    def __enter__(self):
        if self.enter_error is not None:
            raise self.enter_error
        return self

    def __exit__(self, *exc_info):
        self.exits.append(exc_info)
        if self.exit_error is not None:
            raise self.exit_error
        return self.exit_answer

    def read(self, *args):
        return '{"v": 1}'


def read_with(monkeypatch, form_path, file):
    form_path.write_text("{}")
    monkeypatch.setattr(Varnel, "open", lambda *args: file, raising=False)
    return Varnel.read_data_from_file(str(form_path))


def test_a_file_whose_enter_raises_hands_back_that_error_and_is_not_exited(monkeypatch, form_path):
    file = FakeFile(enter=ERROR)
    with pytest.raises(HostFailure) as caught:
        read_with(monkeypatch, form_path, file)
    assert caught.value is ERROR and file.exits == []


def test_a_file_whose_exit_raises_hands_back_that_error(monkeypatch, form_path):
    with pytest.raises(HostFailure) as caught:
        read_with(monkeypatch, form_path, FakeFile(exit_error=ERROR))
    assert caught.value is ERROR


def test_an_exit_that_swallows_the_decoding_error_gives_none(monkeypatch, form_path):
    file = FakeFile(exit_answer=True)
    monkeypatch.setattr(Varnel, "json", FailingModule(FailingHost(1), json))
    assert read_with(monkeypatch, form_path, file) is None
    assert file.exits[0][0] is HostFailure


def test_an_exit_answer_whose_truth_test_raises_hands_back_that_error(monkeypatch, form_path):
    # The truth test of __exit__'s answer is the interpreter's; its error replaces the
    # decoding error, as in a with-statement.
    file = FakeFile(exit_answer=Raises(ERROR))
    monkeypatch.setattr(Varnel, "json", FailingModule(FailingHost(1), json))
    with pytest.raises(HostFailure) as caught:
        read_with(monkeypatch, form_path, file)
    assert caught.value is ERROR


def test_an_open_that_hands_out_no_context_manager_raises_type_or_attribute_error(
        monkeypatch, form_path):
    with pytest.raises((TypeError, AttributeError)):
        read_with(monkeypatch, form_path, object())


# Names of the namespace rebound or deleted during the call.

def test_names_deleted_during_the_call_are_missed_only_by_the_next_call(monkeypatch, form_path):
    form_path.write_text('{"v": 1}')

    def load(file):
        # The call has its json and open already; the next one has to look them up.
        del Varnel.json
        del Varnel.os
        return json.load(file)

    monkeypatch.setattr(Varnel, "json", FailingModule(FailingHost(0), json))
    monkeypatch.setattr(Varnel.json, "load", load, raising=False)
    assert Varnel.read_data_from_file(str(form_path)) == {"v": 1}
    with pytest.raises(NameError, match="'os'"):
        Varnel.read_data_from_file(str(form_path))


def test_an_open_deleted_from_the_namespace_is_the_built_in_one(monkeypatch, form_path):
    monkeypatch.delattr(Varnel, "open", raising=False)
    form_path.write_text("[1]")
    assert Varnel.read_data_from_file(str(form_path)) == [1]


# process_glory_four on data of any kind.

class Form:
    """Form data with a `get` of the test's choosing."""

    def __init__(self, get):
        self.get = get


def deleting_get(key):
    del Varnel.process_glory_four
    return key


def raising_get(key):
    raise ERROR


GETS = {
    "a get that raises hands back that error": (Form(raising_get), ("raises", ERROR)),
    "whatever get returns is handed back as it is": (Form(lambda key: Form), ("is", Form)),
    "a get that is not callable raises TypeError": (Form(3), ("error", TypeError)),
    "a get that deletes the function from the namespace still answers":
        (Form(deleting_get), ("equals", "option_menu_varnel")),
}


@pytest.mark.parametrize("data, expected", GETS.values(), ids=GETS.keys())
def test_process_glory_four_asks_any_data_through_its_own_get(monkeypatch, data, expected):
    monkeypatch.setattr(Varnel, "process_glory_four", Varnel.process_glory_four)
    function = Varnel.process_glory_four
    if expected[0] == "raises":
        with pytest.raises(HostFailure) as caught:
            function(data)
        assert caught.value is expected[1]
    elif expected[0] == "error":
        with pytest.raises(expected[1]):
            function(data)
    elif expected[0] == "equals":
        assert function(data) == expected[1]
    else:
        assert function(data) is expected[1]


def test_an_attribute_lookup_that_raises_hands_back_that_error():
    class Hostile:
        def __getattr__(self, name):
            raise ERROR

    with pytest.raises(HostFailure) as caught:
        Varnel.process_glory_four(Hostile())
    assert caught.value is ERROR


# Arguments of any shape: bound as a Python function with the same parameters binds
# them, with the same TypeError where it refuses them.

class Reached(Exception):
    """Raised by the first operation a function makes once its arguments are bound."""


class Unbound:
    """An argument whose first use raises Reached."""

    def __rmul__(self, other):
        raise Reached

    def __bool__(self):
        raise Reached


PARAMETERS = {
    "Varnel_Strategy": ["casino", "table", "currency", "base_unit", "initial_balance", "goal",
                        "max_loss", "number", "to_addr", "version", "liveStats"],
    "Varnel_Simulator": ["base_unit", "initial_balance", "goal", "max_loss"],
    "Varnel_Percentage": ["base_unit", "initial_balance", "goal", "max_loss", "quiet"],
    "Varnel_Optimal_Base_Unit": ["casino", "table", "currency", "initial_balance", "goal",
                                 "max_loss"],
}


def python_twin(name, parameters):
    namespace = {"Reached": Reached}
    exec(f"def {name}({', '.join(parameters)}):\n    raise Reached\n", namespace)
    return namespace[name]


def binding(function, args, kwargs):
    try:
        function(*args, **kwargs)
    except Reached:
        return "bound"
    except TypeError as error:
        return str(error)
    raise AssertionError("neither bound nor refused")


@st.composite
def calls(draw):
    name = draw(st.sampled_from(list(PARAMETERS)))
    parameters = PARAMETERS[name]
    positional = draw(st.integers(0, len(parameters) + 2))
    keywords = draw(st.lists(st.sampled_from(parameters + ["bogus", "max_los", "mise_\u00e9"]),
                             unique=True, max_size=len(parameters) + 1))
    return name, positional, keywords


@HOSTILE
@given(call=calls())
def test_arguments_are_bound_as_a_python_function_binds_them(monkeypatch, call):
    name, positional, keywords = call
    args = [Unbound() for _ in range(positional)]
    kwargs = {keyword: Unbound() for keyword in keywords}
    expected = binding(python_twin(name, PARAMETERS[name]), args, kwargs)

    def reached(*args, **kwargs):
        raise Reached

    # The first thing each function does once bound: Varnel_Strategy asks the clock,
    # Varnel_Optimal_Base_Unit prints, the others compute with their first argument.
    monkeypatch.setattr(Varnel, "time", type("Clock", (), {"time": staticmethod(reached)}))
    monkeypatch.setattr(Varnel, "print", reached, raising=False)
    assert binding(getattr(Varnel, name), args, kwargs) == expected


def test_keyword_names_of_a_str_subclass_are_matched_by_their_text(monkeypatch):
    class Key(str):
        def __eq__(self, other):
            raise AssertionError("compared through __eq__")

        __hash__ = str.__hash__

    monkeypatch.setattr(Varnel, "Oddsmere", type("Wheel", (), {"spin_wheel": staticmethod(lambda: 2)}))
    kwargs = {Key(name): value for name, value in
              zip(PARAMETERS["Varnel_Simulator"], (1, 100, 1, 50))}
    assert Varnel.Varnel_Simulator(**kwargs) == "yes"


# The installer's run with a hostile sys._MEIPASS.

def test_a_form_folder_of_the_wrong_type_ends_the_import_with_its_type_error(monkeypatch):
    from installer_support import load_installer
    monkeypatch.setattr(sys, "_MEIPASS", 42, raising=False)
    with pytest.raises(TypeError):
        load_installer()


def test_a_form_folder_lookup_that_raises_ends_the_import_with_that_error(monkeypatch):
    from installer_support import load_installer

    class Sys:
        def __getattr__(self, name):
            if name == "_MEIPASS":
                raise ERROR
            return getattr(sys, name)

    monkeypatch.setitem(sys.modules, "sys", Sys())
    with pytest.raises(HostFailure) as caught:
        load_installer()
    assert caught.value is ERROR
