"""Reading the host's saved form data and taking the variant out of it."""

import json
import locale

import pytest

import Varnel


@pytest.fixture
def form_file(tmp_path):
    def write(content):
        path = tmp_path / "form_data.txt"
        if isinstance(content, bytes):
            path.write_bytes(content)
        else:
            path.write_text(content)
        return str(path)
    return write


@pytest.fixture
def tracked_open(monkeypatch):
    """The namespace's open, recording every stream it hands out."""
    streams = []

    def tracking(*args, **kwargs):
        stream = open(*args, **kwargs)
        streams.append(stream)
        return stream

    monkeypatch.setattr(Varnel, "open", tracking, raising=False)
    return streams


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
    encoding = locale.getpreferredencoding(False)
    bad = b'{"x": "\xff\xfe\xfa"}'
    try:
        bad.decode(encoding)
    except UnicodeDecodeError:
        pass
    else:
        pytest.skip(f"every byte is valid in {encoding}")
    with pytest.raises(UnicodeDecodeError):
        Varnel.read_data_from_file(form_file(bad))
    assert tracked_open[0].closed


def test_a_missing_file_raises_file_not_found_and_nothing_is_opened(tmp_path, tracked_open):
    with pytest.raises(FileNotFoundError):
        Varnel.read_data_from_file(str(tmp_path / "absent.txt"))
    assert tracked_open == []


def test_an_error_of_open_reaches_the_caller_as_it_is(monkeypatch, form_file):
    refusal = PermissionError(13, "Permission denied")

    def refusing_open(*args):
        raise refusal

    monkeypatch.setattr(Varnel, "open", refusing_open, raising=False)
    with pytest.raises(PermissionError) as caught:
        Varnel.read_data_from_file(form_file("{}"))
    assert caught.value is refusal


def test_the_size_is_asked_through_the_namespace_os(monkeypatch, form_file):
    class Stat:
        st_size = 0

    class FakeOs:
        @staticmethod
        def stat(path):
            return Stat

    monkeypatch.setattr(Varnel, "os", FakeOs)
    assert Varnel.read_data_from_file(form_file("{}")) is None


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


def test_any_mapping_is_asked_through_its_own_get():
    class Form:
        def get(self, *args):
            self.args = args
            return "V2"

    form = Form()
    assert Varnel.process_glory_four(form) == "V2"
    assert form.args == ("option_menu_varnel",)
