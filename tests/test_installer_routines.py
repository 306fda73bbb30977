"""The three line-anchored insertion routines: where the snippet goes, what is copied
before it, what a failure prints, that a failure never changes the file, and that what
is not a regular file is refused before it is opened."""

import os
import stat

import pytest

from installer_support import ROUTINES

S = "\nS\n"  # a snippet that begins and ends with a newline, as the installer's do


def written(text):
    """The bytes mode "w" writes for text: newlines as the platform's line ends."""
    return text.replace("\n", os.linesep).encode()


def edit(installer, routine, path, snippet, anchor):
    return getattr(installer, routine)(str(path), snippet, anchor)


# (routine, file bytes, snippet, anchor, resulting text)
PLACEMENTS = {
    "the snippet continues the anchor line, which loses its newline":
        ("add_code_after_line", b"a\nkey\nb\n", S, "key", "a\nkey\nS\nb\n"),
    "only the first line holding the anchor receives the snippet":
        ("add_code_after_line", b"key 1\nkey 2\n", S, "key", "key 1\nS\nkey 2\n"),
    "a snippet without newlines joins the anchor line and the next one":
        ("add_code_after_line", b"key\nb\n", "X", "key", "keyXb\n"),
    "a last line without newline keeps its text and the snippet follows it":
        ("add_code_after_line", b"a\nkey", "X", "key", "a\nkeyX"),
    "an anchor with leading spaces matches a line with as many spaces or more":
        ("add_code_after_line", b"   <b>\n      <b>x\nz\n", S, "    <b>", "   <b>\n      <b>x\nS\nz\n"),
    "an anchor with a trailing space matches only a line that has that space":
        ("add_code_after_line", b"opt\nopt \nz\n", S, "opt ", "opt\nopt \nS\nz\n"),
    "an empty anchor makes the first line the anchor line":
        ("add_code_after_line", b"x\ny\n", S, "", "x\nS\ny\n"),
    "CR LF line ends are read as newlines":
        ("add_code_after_line", b"a\r\nkey\r\nb\r\n", S, "key", "a\nkey\nS\nb\n"),
    "the line after the anchor is copied before the snippet and keeps its place":
        ("add_code_after_two_lines", b"key\n</div>\nrest\n", S, "key", "key\n</div>\n\nS\n</div>\nrest\n"),
    "the snippet goes after the whole anchor line, never into it":
        ("add_code_after_two_lines", b"pre key post\nz\n", S, "key", "pre key post\nz\n\nS\nz\n"),
    "an anchor on the last line has nothing to copy":
        ("add_code_after_two_lines", b"a\nkey\n", S, "key", "a\nkey\n\nS\n"),
    "a copied last line without newline runs into the snippet":
        ("add_code_after_two_lines", b"key\nend", S, "key", "key\nend\nS\nend"),
    "lone CR line ends are read as newlines":
        ("add_code_after_two_lines", b"key\rb\r", S, "key", "key\nb\n\nS\nb\n"),
    "the three lines after the anchor are copied before the snippet":
        ("add_code_after_three_lines", b"key\n}\n});\n}\nrest\n", S, "key",
         "key\n}\n});\n}\n\nS\n}\n});\n}\nrest\n"),
    "exactly three lines after the anchor are enough to copy":
        ("add_code_after_three_lines", b"key\n1\n2\n3", S, "key", "key\n1\n2\n3\nS\n1\n2\n3"),
    "with two lines after the anchor none is copied":
        ("add_code_after_three_lines", b"key\n1\n2\n", S, "key", "key\n\nS\n1\n2\n"),
    "with the anchor on the last line of three none is copied":
        ("add_code_after_three_lines", b"a\nb\nkey\n", S, "key", "a\nb\nkey\n\nS\n"),
}


@pytest.mark.parametrize("routine, content, snippet, anchor, expected",
                         PLACEMENTS.values(), ids=PLACEMENTS.keys())
def test_the_snippet_is_placed_after_the_first_anchor_line(
        installer, tmp_path, capsys, routine, content, snippet, anchor, expected):
    path = tmp_path / "form.txt"
    path.write_bytes(content)
    assert edit(installer, routine, path, snippet, anchor) is None
    assert path.read_bytes() == written(expected)
    assert capsys.readouterr().out == ""
    assert os.listdir(tmp_path) == ["form.txt"], "no temporary file is left behind"


@pytest.mark.parametrize("routine", ROUTINES)
def test_a_second_call_inserts_the_snippet_again(installer, tmp_path, routine):
    path = tmp_path / "form.txt"
    path.write_text("key\n1\n2\n3\n")
    edit(installer, routine, path, "<S>", "key")
    edit(installer, routine, path, "<S>", "key")
    assert path.read_text().count("<S>") == 2


NOT_FOUND = {
    "no line holds the anchor": (b"alpha\r\nbeta\r\n", "gamma"),
    "an empty file has no line": (b"", "gamma"),
    "the anchor's trailing space is missing in the file": (b"opt\r\nopt\r\n", "opt "),
}


@pytest.mark.parametrize("routine", ROUTINES)
@pytest.mark.parametrize("content, anchor", NOT_FOUND.values(), ids=NOT_FOUND.keys())
def test_a_missing_anchor_leaves_the_file_untouched(
        installer, tmp_path, capsys, routine, content, anchor):
    path = tmp_path / "form.txt"
    path.write_bytes(content)
    os.utime(path, ns=(1_000_000_000_000_000_000, 1_000_000_000_000_000_000))
    before = os.stat(path)
    edit(installer, routine, path, S, anchor)
    assert capsys.readouterr().out == f"Target line '{anchor}' not found in file. Code not added.\n"
    assert path.read_bytes() == content
    assert os.stat(path).st_mtime_ns == before.st_mtime_ns
    assert os.listdir(tmp_path) == ["form.txt"]


def python_read_error(path):
    """The error the interpreter raises reading path as text, as the routines print it."""
    try:
        with open(path, "r") as file:
            file.readlines()
    except Exception as error:
        return f"An error occurred: {error}\n"
    raise AssertionError(f"{path} can be read")


def missing_file(folder):
    return folder / "missing.html"


def folder_in_place_of_the_file(folder):
    (folder / "index.html").mkdir()
    return folder / "index.html"


def undecodable_file(folder):
    # Not text in the default encoding: invalid UTF-8, and 0x81 is undefined in cp1252.
    (folder / "scripts.js").write_bytes(b"key\n\xff\xfe\x00\x81\n")
    return folder / "scripts.js"


UNREADABLE = {
    "a missing file": missing_file,
    "a folder in place of the file": folder_in_place_of_the_file,
    "bytes that are not text in the default encoding": undecodable_file,
}


@pytest.mark.parametrize("routine", ROUTINES)
@pytest.mark.parametrize("make_path", UNREADABLE.values(), ids=UNREADABLE.keys())
def test_a_file_that_cannot_be_read_is_reported_and_nothing_is_created(
        installer, tmp_path, capsys, routine, make_path):
    path = make_path(tmp_path)
    before = sorted(os.listdir(tmp_path))
    assert edit(installer, routine, path, S, "key") is None
    assert capsys.readouterr().out == python_read_error(path)
    assert sorted(os.listdir(tmp_path)) == before


# Paths that the file functions refuse before they look at any file.
UNCONVERTIBLE = {
    "a path with a null character": "index\0.html",
    "an object that is no path": ["index.html"],
}


@pytest.mark.parametrize("routine", ROUTINES)
@pytest.mark.parametrize("file_path", UNCONVERTIBLE.values(), ids=UNCONVERTIBLE.keys())
def test_a_path_that_the_file_functions_refuse_is_reported_as_the_open_refuses_it(
        installer, tmp_path, monkeypatch, capsys, routine, file_path):
    monkeypatch.chdir(tmp_path)
    assert getattr(installer, routine)(file_path, S, "key") is None
    assert capsys.readouterr().out == python_read_error(file_path)
    assert os.listdir(tmp_path) == []


class Quiet(Exception):
    """An error of the host's whose text is empty."""


ERRORS_WITHOUT_TEXT = {
    "a failed allocation is named MemoryError": (MemoryError(), "MemoryError"),
    "an error of the host's without text is named by its class": (Quiet(), "Quiet"),
}


@pytest.mark.parametrize("error, named", ERRORS_WITHOUT_TEXT.values(),
                         ids=ERRORS_WITHOUT_TEXT.keys())
def test_an_error_without_text_is_reported_by_its_type(
        installer, tmp_path, monkeypatch, capsys, error, named):
    def open_(file, mode="r"):
        raise error

    monkeypatch.setattr(installer, "open", open_, raising=False)
    installer.add_code_after_line(str(tmp_path / "form.txt"), S, "key")
    assert capsys.readouterr().out == f"An error occurred: {named}\n"


# Files that are not regular files: a named pipe would hold the open until some program
# writes into it, and a device such as /dev/zero would be read without end.

class OpenedSpecialFile(Exception):
    """What the test's open raises in place of opening a file that is not a regular one."""


@pytest.fixture
def opens_regular_files_only(installer, monkeypatch):
    """The namespace's open, refusing loudly what would block or never end."""
    def open_(file, mode="r", *args, **kwargs):
        try:
            kind = stat.S_IFMT(os.stat(file).st_mode)
        except OSError:
            kind = stat.S_IFREG
        if kind not in (stat.S_IFREG, stat.S_IFDIR):
            raise OpenedSpecialFile(f"{file} was opened")
        return open(file, mode, *args, **kwargs)

    monkeypatch.setattr(installer, "open", open_, raising=False)


def named_pipe(folder):
    os.mkfifo(folder / "index.html")
    return folder / "index.html"


def link_to_named_pipe(folder):
    os.mkfifo(folder / "pipe")
    (folder / "index.html").symlink_to("pipe")
    return folder / "index.html"


def link_to_device(device):
    def make(folder):
        (folder / "index.html").symlink_to(device)
        return folder / "index.html"
    return make


SPECIAL_FILES = {
    "a named pipe": named_pipe,
    "a link to a named pipe": link_to_named_pipe,
    "a link to a device that never ends": link_to_device("/dev/zero"),
    "a link to an empty device": link_to_device("/dev/null"),
}


def kind_of(path):
    """What stands at path and, for a link, what it points to: to see it unchanged."""
    return os.lstat(path).st_mode, os.readlink(path) if path.is_symlink() else None


@pytest.mark.skipif(os.name != "posix", reason="named pipes and device files of POSIX")
@pytest.mark.parametrize("routine", ROUTINES)
@pytest.mark.parametrize("make_path", SPECIAL_FILES.values(), ids=SPECIAL_FILES.keys())
def test_what_is_not_a_regular_file_is_refused_before_it_is_opened(
        installer, opens_regular_files_only, tmp_path, capsys, routine, make_path):
    path = make_path(tmp_path)
    before = sorted(os.listdir(tmp_path)), kind_of(path)
    assert edit(installer, routine, path, S, "") is None
    assert capsys.readouterr().out == f"An error occurred: Not a regular file: {str(path)!r}\n"
    assert (sorted(os.listdir(tmp_path)), kind_of(path)) == before


@pytest.mark.parametrize("routine", ROUTINES)
def test_a_failed_write_keeps_the_original_and_removes_the_temporary_file(
        installer, tmp_path, capsys, routine):
    # A snippet that is not text fails while the new content is written.
    path = tmp_path / "form.txt"
    path.write_bytes(b"key\n1\n2\n3\n")
    edit(installer, routine, path, 42, "key")
    assert capsys.readouterr().out == "An error occurred: write() argument must be str, not int\n"
    assert path.read_bytes() == b"key\n1\n2\n3\n"
    assert os.listdir(tmp_path) == ["form.txt"]


class InterruptedFile:
    """A text file whose write is interrupted halfway."""

    def __init__(self, path, mode):
        self.file = open(path, mode)

    def __enter__(self):
        return self

    def __exit__(self, *exc_info):
        self.file.close()

    def writelines(self, pieces):
        self.file.write(pieces[0])
        raise KeyboardInterrupt


def test_an_interrupted_write_passes_through_and_leaves_the_form_whole(
        installer, tmp_path, monkeypatch):
    path = tmp_path / "form.txt"
    path.write_bytes(b"a\nkey\nb\n")

    def open_(file, mode="r"):
        return InterruptedFile(file, mode) if mode == "w" else open(file, mode)

    monkeypatch.setattr(installer, "open", open_, raising=False)
    with pytest.raises(KeyboardInterrupt):
        installer.add_code_after_line(str(path), S, "key")
    assert path.read_bytes() == b"a\nkey\nb\n"
    assert os.listdir(tmp_path) == ["form.txt"]


@pytest.mark.parametrize("interruption", [KeyboardInterrupt, SystemExit])
def test_interruptions_while_reading_are_not_caught(installer, tmp_path, monkeypatch, interruption):
    def open_(file, mode="r"):
        raise interruption

    monkeypatch.setattr(installer, "open", open_, raising=False)
    with pytest.raises(interruption):
        installer.add_code_after_two_lines(str(tmp_path / "form.txt"), S, "key")


@pytest.mark.skipif(os.name != "posix", reason="permission bits are POSIX file modes")
def test_the_rewritten_file_keeps_its_permission_bits(installer, tmp_path):
    path = tmp_path / "form.txt"
    path.write_text("key\n")
    os.chmod(path, 0o640)
    installer.add_code_after_line(str(path), S, "key")
    assert path.read_text() == "key\nS\n"
    assert stat.S_IMODE(os.stat(path).st_mode) == 0o640


def test_a_target_line_that_is_not_text_is_reported(installer, tmp_path, capsys):
    path = tmp_path / "form.txt"
    path.write_text("key\n")
    installer.add_code_after_line(str(path), S, 7)
    assert capsys.readouterr().out == \
        "An error occurred: 'in <string>' requires string as left operand, not int\n"
    assert path.read_text() == "key\n"
