"""Reading the host's saved form data and taking the variant out of it: whatever the file
holds, however the namespace's `os`, `open` and `json` misbehave, the result is the
interpreter's own, the exception a fake raised reaches the caller as that very object,
and every file opened is closed again."""

import json
import locale
import os
import types

import pytest
from hypothesis import given, strategies as st

import Varnel
from support import (ERROR, HOSTILE, ComparesToRaises, FailingHost, FailingModule, HostFailure,
                     Raises, failing_open, outcome)

ENCODING = locale.getpreferredencoding(False)


def reference_read(file_path):
    """What read_data_from_file does, written in Python."""
    if os.stat(file_path).st_size == 0:
        return None
    with open(file_path, "r") as file:
        return json.load(file)


@pytest.fixture
def form_path(tmp_path):
    return tmp_path / "form_data.txt"


@pytest.fixture
def form_file(form_path):
    def write(content):
        if isinstance(content, bytes):
            form_path.write_bytes(content)
        else:
            form_path.write_text(content)
        return str(form_path)
    return write


# ---------------------------------------------------------------------------------
# Files as the host leaves them

DECODED = [
    ('{"option_menu_varnel": "V2", "other": 1}', {"option_menu_varnel": "V2", "other": 1}),
    ("{}", {}),
    ("null", None),
    ("[1, 2]", [1, 2]),
    ('"V1"', "V1"),
    ("3.5", 3.5),
    ("true", True),
]


@pytest.mark.parametrize("content, value", DECODED, ids=[c for c, _ in DECODED])
def test_a_file_with_one_json_value_gives_that_value(form_file, tracked_open, content, value):
    assert Varnel.read_data_from_file(form_file(content)) == value
    assert len(tracked_open) == 1 and tracked_open[0].closed


def test_an_empty_file_gives_none_without_being_opened(form_file, tracked_open):
    assert Varnel.read_data_from_file(form_file("")) is None
    assert tracked_open == []


@pytest.mark.parametrize("content", [" ", "\n", '{"option_menu_varnel": "V', "V1"],
                         ids=["a single space", "a single line break", "a partly written form",
                              "bare text"])
def test_a_file_without_valid_json_raises_decode_error_and_is_closed(form_file, tracked_open, content):
    with pytest.raises(json.JSONDecodeError):
        Varnel.read_data_from_file(form_file(content))
    assert tracked_open[0].closed


def test_bytes_invalid_in_the_platform_encoding_raise_unicode_error_and_the_file_is_closed(
        form_file, tracked_open):
    bad = b'{"x": "\xff\xfe\xfa"}'
    try:
        bad.decode(ENCODING)
    except UnicodeDecodeError:
        pass
    else:
        pytest.skip(f"every byte is valid in {ENCODING}")
    with pytest.raises(UnicodeDecodeError):
        Varnel.read_data_from_file(form_file(bad))
    assert tracked_open[0].closed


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
def test_any_form_file_reads_as_the_interpreter_reads_it(form_path, tracked_open, content):
    form_path.write_bytes(content)
    expected = outcome(reference_read, str(form_path))
    tracked_open.clear()
    assert outcome(Varnel.read_data_from_file, str(form_path)) == expected
    assert all(file.closed for file in tracked_open)


def test_a_deeply_nested_form_raises_the_decoder_recursion_error(form_path, tracked_open):
    form_path.write_bytes(b"[" * 200_000 + b"]" * 200_000)
    with pytest.raises(RecursionError):
        Varnel.read_data_from_file(str(form_path))
    assert tracked_open[0].closed


def test_a_huge_form_file_is_read_whole(form_path):
    padding = "x" * 8_000_000
    form_path.write_text(json.dumps({"pad": padding, "option_menu_varnel": "V2"}))
    data = Varnel.read_data_from_file(str(form_path))
    assert data["pad"] == padding
    assert Varnel.process_glory_four(data) == "V2"


# Files that cannot be read.

def nothing(path):
    pass


def folder_in_place(path):
    path.mkdir()


def dangling_link(path):
    path.symlink_to(path.parent / "gone.txt")


def link_loop(path):
    path.symlink_to(path)


UNREADABLE = {
    "a missing file raises the size query's FileNotFoundError": (nothing, FileNotFoundError),
    "a folder in place of the file raises the open error": (folder_in_place, IsADirectoryError),
    "a link to nothing raises FileNotFoundError": (dangling_link, FileNotFoundError),
    "a link to itself raises the size query's error": (link_loop, OSError),
}


@pytest.mark.parametrize("make, error", UNREADABLE.values(), ids=UNREADABLE.keys())
def test_a_form_file_that_cannot_be_read_raises_the_interpreter_error(form_path, tracked_open,
                                                                      make, error):
    make(form_path)
    with pytest.raises(error) as caught:
        Varnel.read_data_from_file(str(form_path))
    assert outcome(reference_read, str(form_path)) == ("raised", caught.type, str(caught.value))
    assert tracked_open == [], "no file is left open"


@pytest.mark.skipif(not hasattr(os, "mkfifo"), reason="named pipes are POSIX")
def test_a_named_pipe_has_size_zero_and_is_never_opened(form_path, tracked_open):
    # Opening a pipe without a writer would block for ever.
    os.mkfifo(form_path)
    assert Varnel.read_data_from_file(str(form_path)) is None
    assert tracked_open == []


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


# ---------------------------------------------------------------------------------
# The namespace's os, open and json failing at any call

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
            result = ("raised", type(error), str(error))
    assert result == (None if host.failed else expected)
    assert all(file.closed for file in files)


class Os:
    """The namespace's os: its stat answers or raises as the test says."""

    def __init__(self, stat):
        self.stat = stat


class Stat:
    def __init__(self, size):
        self.st_size = size


def raising(error):
    def fail(*args):
        raise error
    return fail


PERMISSION = PermissionError(13, "Permission denied")


@pytest.mark.parametrize("name, replacement, error", [
    pytest.param("os", Os(raising(ERROR)), ERROR, id="the size query's"),
    pytest.param("open", raising(PERMISSION), PERMISSION, id="open's"),
    pytest.param("json", types.SimpleNamespace(load=raising(ERROR)), ERROR, id="json.load's"),
])
def test_the_error_of_a_namespace_call_reaches_the_caller_as_it_is(form_file, monkeypatch,
                                                                   name, replacement, error):
    monkeypatch.setattr(Varnel, name, replacement, raising=False)
    with pytest.raises(type(error)) as caught:
        Varnel.read_data_from_file(form_file("{}"))
    assert caught.value is error


# Answers of the wrong shape or type.

SIZES = {
    "a size of 0 from the namespace's os counts as empty": (0, ("value", None)),
    "a float zero counts as empty": (0.0, ("value", None)),
    "False counts as empty": (False, ("value", None)),
    "a size given as text is not zero, so the file is read": ("0", ("value", {"v": 1})),
    "a size whose comparison raises hands back that error": (Raises(ERROR), ERROR),
    "a comparison answer whose truth test raises hands back that error":
        (ComparesToRaises(ERROR), ERROR),
}


@pytest.mark.parametrize("size, expected", SIZES.values(), ids=SIZES.keys())
def test_a_size_of_any_type_is_compared_with_zero_as_the_interpreter_does(
        form_file, monkeypatch, size, expected):
    path = form_file('{"v": 1}')
    monkeypatch.setattr(Varnel, "os", Os(lambda path: Stat(size)))
    if isinstance(expected, BaseException):
        with pytest.raises(HostFailure) as caught:
            Varnel.read_data_from_file(path)
        assert caught.value is expected
    else:
        assert outcome(Varnel.read_data_from_file, path) == expected


def test_a_size_query_without_st_size_raises_attribute_error(form_path, monkeypatch):
    monkeypatch.setattr(Varnel, "os", Os(lambda path: object()))
    with pytest.raises(AttributeError, match="st_size"):
        Varnel.read_data_from_file(str(form_path))


def test_whatever_json_load_returns_is_handed_back_as_it_is(form_file, monkeypatch):
    sentinel = object()
    monkeypatch.setattr(Varnel, "json", FailingModule(FailingHost(0), json))
    monkeypatch.setattr(Varnel.json, "load", lambda file: sentinel, raising=False)
    assert Varnel.read_data_from_file(form_file("{}")) is sentinel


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


def read_with(monkeypatch, form_file, file):
    path = form_file("{}")
    monkeypatch.setattr(Varnel, "open", lambda *args: file, raising=False)
    return Varnel.read_data_from_file(path)


def test_a_file_whose_enter_raises_hands_back_that_error_and_is_not_exited(monkeypatch, form_file):
    file = FakeFile(enter=ERROR)
    with pytest.raises(HostFailure) as caught:
        read_with(monkeypatch, form_file, file)
    assert caught.value is ERROR and file.exits == []


def test_a_file_whose_exit_raises_hands_back_that_error(monkeypatch, form_file):
    with pytest.raises(HostFailure) as caught:
        read_with(monkeypatch, form_file, FakeFile(exit_error=ERROR))
    assert caught.value is ERROR


def test_an_exit_that_swallows_the_decoding_error_gives_none(monkeypatch, form_file):
    file = FakeFile(exit_answer=True)
    monkeypatch.setattr(Varnel, "json", FailingModule(FailingHost(1), json))
    assert read_with(monkeypatch, form_file, file) is None
    assert file.exits[0][0] is HostFailure


def test_an_exit_answer_whose_truth_test_raises_hands_back_that_error(monkeypatch, form_file):
    # The truth test of __exit__'s answer is the interpreter's; its error replaces the
    # decoding error, as in a with-statement.
    file = FakeFile(exit_answer=Raises(ERROR))
    monkeypatch.setattr(Varnel, "json", FailingModule(FailingHost(1), json))
    with pytest.raises(HostFailure) as caught:
        read_with(monkeypatch, form_file, file)
    assert caught.value is ERROR


def test_an_open_that_hands_out_no_context_manager_raises_type_or_attribute_error(
        monkeypatch, form_file):
    with pytest.raises((TypeError, AttributeError)):
        read_with(monkeypatch, form_file, object())


def test_names_deleted_during_the_call_are_missed_only_by_the_next_call(monkeypatch, form_file):
    path = form_file('{"v": 1}')

    def load(file):
        # The call has its json and open already; the next one has to look them up.
        del Varnel.json
        del Varnel.os
        return json.load(file)

    monkeypatch.setattr(Varnel, "json", FailingModule(FailingHost(0), json))
    monkeypatch.setattr(Varnel.json, "load", load, raising=False)
    assert Varnel.read_data_from_file(path) == {"v": 1}
    with pytest.raises(NameError, match="'os'"):
        Varnel.read_data_from_file(path)


# ---------------------------------------------------------------------------------
# The variant code

VARIANTS = [
    ({"option_menu_varnel": "V1"}, "V1"),
    ({"option_menu_varnel": "V2", "other": 1}, "V2"),
    ({"option_menu_varnel": ""}, ""),
    ({}, None),
]


@pytest.mark.parametrize("data, code", VARIANTS, ids=[repr(d) for d, _ in VARIANTS])
def test_the_variant_code_is_the_member_or_none(data, code):
    assert Varnel.process_glory_four(data) == code


@pytest.mark.parametrize("data", [None, [1, 2], 3.5, "V1"], ids=repr)
def test_data_without_get_raises_attribute_error(data):
    with pytest.raises(AttributeError):
        Varnel.process_glory_four(data)


class Form:
    """Form data with a `get` of the test's choosing; it records what get was asked."""

    def __init__(self, answer):
        self.asked = []
        self.answer = answer

    def get(self, *args):
        self.asked.append(args)
        return self.answer(*args)


ANSWER = object()


def deleting(key):
    del Varnel.process_glory_four
    return ANSWER


GETS = {
    "whatever get returns is handed back as it is": (Form(lambda key: ANSWER), ANSWER),
    "a get that raises hands back that error": (Form(raising(ERROR)), ERROR),
    "a get that deletes the function from the namespace still answers":
        (Form(deleting), ANSWER),
}


@pytest.mark.parametrize("data, expected", GETS.values(), ids=GETS.keys())
def test_process_glory_four_asks_any_data_through_its_own_get(data, expected):
    function = Varnel.process_glory_four
    data.asked.clear()
    if isinstance(expected, BaseException):
        with pytest.raises(HostFailure) as caught:
            function(data)
        assert caught.value is expected
    else:
        assert function(data) is expected
    assert data.asked == [("option_menu_varnel",)]


def test_a_get_that_is_not_callable_raises_type_error():
    with pytest.raises(TypeError):
        Varnel.process_glory_four(type("Form", (), {"get": 3})())


def test_an_attribute_lookup_that_raises_hands_back_that_error():
    class Hostile:
        def __getattr__(self, name):
            raise ERROR

    with pytest.raises(HostFailure) as caught:
        Varnel.process_glory_four(Hostile())
    assert caught.value is ERROR
