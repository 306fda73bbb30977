"""The insertion routines on random files: whatever the lines, line ends, anchors and
snippets, the written file is what the rules make of it (the first anchor line, the
copied lines, the snippet, the rest), a file without the anchor is left as it was, and
a write that fails, wherever it fails, leaves the original and nothing else behind."""

import contextlib
import locale
import os
import pathlib
import tempfile

import pytest
from hypothesis import HealthCheck, given, settings, strategies as st

from installer_support import ROUTINES
from support import FailingHost, FailingModule, failing_open

ENCODING = locale.getpreferredencoding(False)
FUZZ = settings(max_examples=150, deadline=None,
                suppress_health_check=[HealthCheck.function_scoped_fixture])


# The rules, written plainly.

def read_lines(data):
    """The lines that text mode "r" reads: CR LF, CR and LF each end a line as "\\n";
    no other character ends one."""
    text = data.decode(ENCODING).replace("\r\n", "\n").replace("\r", "\n")
    lines, start = [], 0
    while start < len(text):
        end = text.find("\n", start)
        end = len(text) if end < 0 else end + 1
        lines.append(text[start:end])
        start = end
    return lines


def rebuilt(routine, lines, snippet, anchor):
    """The written text, or None when no line holds the anchor."""
    new_lines = []
    for i, line in enumerate(lines):
        new_lines.append(line)
        if anchor in line:
            if routine == "add_code_after_line":
                if line.endswith("\n"):
                    new_lines[-1] = line[:-1]
            elif routine == "add_code_after_two_lines":
                new_lines += lines[i + 1:i + 2]
            elif i + 3 < len(lines):
                new_lines += lines[i + 1:i + 4]
            new_lines.append(snippet)
            return "".join(new_lines + lines[i + 1:])
    return None


# Random files.

# Any character of the platform encoding but the line ends; vertical tab, form feed and
# the Unicode line separators included, which end no line in a text file.
line_text = st.text(st.characters(codec=ENCODING, blacklist_characters="\r\n"), max_size=12)
fragments = st.sampled_from(["key", "  key", "key ", "<div>", "}", "\x0bkey", "key\u2028"])
anchors = st.one_of(st.sampled_from(["key", " key", "key ", "", "key\n", "\r", "\x0c"]), line_text)
snippets = st.text(st.characters(codec=ENCODING), max_size=20)
line_ends = st.sampled_from(["\n", "\r\n", "\r"])


@st.composite
def form_files(draw, anchor):
    """File bytes whose lines hold the anchor 0 to n times, with mixed line ends and
    empty lines, the last line with or without its end."""
    pieces = []
    for _ in range(draw(st.integers(0, 8))):
        text = draw(st.one_of(line_text, fragments, st.just("")))
        if draw(st.integers(0, 3)) == 0:
            at = draw(st.integers(0, len(text)))
            text = text[:at] + anchor + text[at:]
        pieces.append(text + draw(line_ends))
    if pieces and draw(st.booleans()):
        pieces[-1] = pieces[-1].rstrip("\r\n")
    return "".join(pieces).encode(ENCODING)


@st.composite
def edits(draw):
    anchor = draw(anchors)
    return (draw(st.sampled_from(ROUTINES)), draw(form_files(anchor)), draw(snippets), anchor)


PATH_KINDS = {"str": str, "Path": pathlib.Path, "bytes": os.fsencode}


@contextlib.contextmanager
def form_folder(content):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "form.txt")
        with open(path, "wb") as file:
            file.write(content)
        # A time in the past, so that a rewrite could not keep it by chance.
        os.utime(path, ns=(10**18, 10**18))
        yield folder, path


def not_found(anchor):
    return f"Target line '{anchor}' not found in file. Code not added.\n"


@FUZZ
@given(edit=edits(), path_kind=st.sampled_from(list(PATH_KINDS)))
def test_the_written_file_follows_the_rules(installer, capsys, edit, path_kind):
    routine, content, snippet, anchor = edit
    expected = rebuilt(routine, read_lines(content), snippet, anchor)
    with form_folder(content) as (folder, path):
        capsys.readouterr()
        assert getattr(installer, routine)(PATH_KINDS[path_kind](path), snippet, anchor) is None
        out = capsys.readouterr().out
        with open(path, "rb") as file:
            written = file.read()
        if expected is None:
            assert out == not_found(anchor)
            assert written == content
            assert os.stat(path).st_mtime_ns == 10**18
        else:
            assert out == ""
            assert written == expected.encode(ENCODING)
        assert os.listdir(folder) == ["form.txt"]


@FUZZ
@given(edit=edits())
def test_a_second_call_applies_the_rules_to_the_first_result(installer, capsys, edit):
    routine, content, snippet, anchor = edit
    once = rebuilt(routine, read_lines(content), snippet, anchor)
    with form_folder(content) as (folder, path):
        getattr(installer, routine)(path, snippet, anchor)
        getattr(installer, routine)(path, snippet, anchor)
        with open(path, "rb") as file:
            written = file.read()
    if once is None:
        assert written == content
    else:
        # The first result may hold no anchor line any more (a lone empty line joined
        # onto an empty snippet): then the second call leaves it.
        twice = rebuilt(routine, read_lines(once.encode(ENCODING)), snippet, anchor)
        assert written == (once if twice is None else twice).encode(ENCODING)


# Snippets that cannot be written: not text, or text the platform encoding cannot hold.
unwritable_snippets = st.one_of(
    st.integers(), st.none(), st.binary(max_size=4), st.just(["a", 1]),
    st.builds(lambda before, after: before + "\ud800" + after, snippets, snippets))


@FUZZ
@given(routine=st.sampled_from(ROUTINES), content=form_files("key").filter(lambda c: b"key" in c),
       snippet=unwritable_snippets)
def test_a_snippet_that_cannot_be_written_leaves_the_original_alone(
        installer, capsys, routine, content, snippet):
    with form_folder(content) as (folder, path):
        capsys.readouterr()
        getattr(installer, routine)(path, snippet, "key")
        assert capsys.readouterr().out.startswith("An error occurred: ")
        with open(path, "rb") as file:
            assert file.read() == content
        assert os.listdir(folder) == ["form.txt"]


class Failure(Exception):
    """What a failing file system raises."""


@pytest.mark.parametrize("error", [Failure("disk full"), KeyboardInterrupt()],
                         ids=["an ordinary error is reported", "an interruption passes"])
@settings(max_examples=60, deadline=None,
          suppress_health_check=[HealthCheck.function_scoped_fixture])
@given(routine=st.sampled_from(ROUTINES), fail_at=st.integers(1, 20),
       content=form_files("key").filter(lambda c: b"key" in c))
def test_a_failure_at_any_step_leaves_the_original_or_the_whole_result(
        installer, capsys, monkeypatch, error, routine, fail_at, content):
    host = FailingHost(fail_at, error)
    expected = rebuilt(routine, read_lines(content), "<S>\n", "key").encode(ENCODING)
    with form_folder(content) as (folder, path), monkeypatch.context() as patch:
        patch.setattr(installer, "os", FailingModule(host, os))
        patch.setattr(installer, "open", failing_open(host), raising=False)
        capsys.readouterr()
        try:
            getattr(installer, routine)(path, "<S>\n", "key")
        except KeyboardInterrupt as interruption:
            assert interruption is error
        failed = host.count >= fail_at
        out = capsys.readouterr().out
        with open(path, "rb") as file:
            written = file.read()
        if failed:
            assert written == content
            if isinstance(error, Failure):
                assert out == "An error occurred: disk full\n"
        else:
            assert written == expected and out == ""
        assert os.listdir(folder) == ["form.txt"], "no temporary file is left behind"
