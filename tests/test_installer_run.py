"""Importing the installer: where it looks for the host's form, the four insertions and
their exact result on the sample form, failures that leave the run going (a page that
is a named pipe among them), and a form installed before that keeps its single copy of
every snippet."""

import os
import stat
import sys

import pytest

from installer_support import (
    CODE1, CODE2, CODE3, CODE4, FORM_FILES, INPUT_LINE, INPUT_RESET, INSTALLED, SAMPLE_FORM,
    STRATEGY_ENTRY, TOGGLE_CALL, copy_form, copy_installer, load_installer)
from support import ERROR, HostFailure, run_python

ORIGINAL_HTML = (SAMPLE_FORM / "index.html").read_text()
ORIGINAL_JS = (SAMPLE_FORM / "scripts.js").read_text()

# The sample form's lines after the input line and after the input reset.
CONTAINER_CLOSE = " " * 36 + "</div>\n"
TOGGLE_CLOSE = "        }\n    });\n}\n"


def replace_once(text, old, new):
    assert text.count(old) == 1, old
    return text.replace(old, new)


def installed_html(original=ORIGINAL_HTML):
    text = replace_once(original, STRATEGY_ENTRY + "\n", STRATEGY_ENTRY + CODE1)
    return replace_once(text, INPUT_LINE + "\n" + CONTAINER_CLOSE,
                        INPUT_LINE + "\n" + CONTAINER_CLOSE + CODE4 + CONTAINER_CLOSE)


def installed_js(original=ORIGINAL_JS):
    text = replace_once(original, TOGGLE_CALL + "\n", TOGGLE_CALL + CODE2)
    return replace_once(text, INPUT_RESET + "\n" + TOGGLE_CLOSE,
                        INPUT_RESET + "\n" + TOGGLE_CLOSE + CODE3 + TOGGLE_CLOSE)


def read_form(folder):
    return tuple((folder / name).read_text() for name in FORM_FILES)


def as_written(text):
    return text.replace("\n", os.linesep).encode()


@pytest.fixture
def meipass(monkeypatch):
    """Sets the unpacking folder of a self-unpacking host to folder."""
    def set_folder(folder):
        monkeypatch.setattr(sys, "_MEIPASS", str(folder), raising=False)
    monkeypatch.delattr(sys, "_MEIPASS", raising=False)
    return set_folder


@pytest.fixture
def form(tmp_path):
    return copy_form(tmp_path / "form")


def test_the_sample_form_receives_the_four_snippets(form, meipass, capsys):
    meipass(form)
    installer = load_installer()
    assert capsys.readouterr().out == ""
    assert (form / "index.html").read_bytes() == as_written(installed_html())
    assert (form / "scripts.js").read_bytes() == as_written(installed_js())
    assert sorted(os.listdir(form)) == sorted(FORM_FILES)
    assert read_form(SAMPLE_FORM) == (ORIGINAL_HTML, ORIGINAL_JS), "the fixture is never edited"
    assert installer.base_path == str(form)
    assert installer.file_path_html == os.path.join(str(form), "index.html")
    assert installer.file_path_js == os.path.join(str(form), "scripts.js")


def test_the_snippets_are_bound_as_the_form_receives_them(form, meipass):
    meipass(form)
    installer = load_installer()
    assert (installer.code1, installer.code2, installer.code3, installer.code4) == \
        (CODE1, CODE2, CODE3, CODE4)


def test_without_meipass_the_form_beside_the_module_is_edited(tmp_path, meipass, capsys):
    folder = copy_form(tmp_path / "host")
    installer = load_installer(copy_installer(folder))
    assert capsys.readouterr().out == ""
    assert installer.base_path == str(folder)
    assert read_form(folder) == (installed_html(), installed_js())


def test_with_meipass_only_the_unpacked_form_is_edited(tmp_path, meipass):
    beside_module = copy_form(tmp_path / "host")
    unpacked = copy_form(tmp_path / "unpacked")
    meipass(unpacked)
    installer = load_installer(copy_installer(beside_module))
    assert installer.base_path == str(unpacked)
    assert read_form(unpacked) == (installed_html(), installed_js())
    assert read_form(beside_module) == (ORIGINAL_HTML, ORIGINAL_JS)


def missing_file_message(path):
    with pytest.raises(FileNotFoundError) as error:
        open(path)
    return f"An error occurred: {error.value}"


def test_missing_form_files_give_four_messages_and_the_import_succeeds(tmp_path, meipass, capsys):
    empty = tmp_path / "empty"
    empty.mkdir()
    meipass(empty)
    installer = load_installer()
    html, js = (str(empty / name) for name in FORM_FILES)
    assert capsys.readouterr().out.splitlines() == [
        missing_file_message(html), missing_file_message(js),
        missing_file_message(html), missing_file_message(js)]
    assert os.listdir(empty) == []
    assert callable(installer.add_code_after_three_lines)


def test_a_missing_anchor_is_named_and_the_other_insertions_are_made(form, meipass, capsys):
    without_entry = replace_once(ORIGINAL_HTML, STRATEGY_ENTRY,
                                 '<option value="Sorrel">Sorrel</option>')
    (form / "index.html").write_text(without_entry)
    meipass(form)
    load_installer()
    assert capsys.readouterr().out == \
        f"Target line '{STRATEGY_ENTRY}' not found in file. Code not added.\n"
    html, js = read_form(form)
    assert html == replace_once(without_entry, INPUT_LINE + "\n" + CONTAINER_CLOSE,
                                INPUT_LINE + "\n" + CONTAINER_CLOSE + CODE4 + CONTAINER_CLOSE)
    assert js == installed_js()


def test_the_script_is_installed_when_the_page_is_missing(form, meipass, capsys):
    (form / "index.html").unlink()
    meipass(form)
    load_installer()
    message = missing_file_message(str(form / "index.html"))
    assert capsys.readouterr().out.splitlines() == [message, message]
    assert (form / "scripts.js").read_text() == installed_js()
    assert not (form / "index.html").exists()


def test_a_second_installation_adds_nothing_and_says_so(form, meipass, capsys):
    meipass(form)
    load_installer()
    capsys.readouterr()
    load_installer()
    html, js = (str(form / name) for name in FORM_FILES)
    assert capsys.readouterr().out.splitlines() == [
        f"Varnel code already present in {path}; not added again." for path in (html, js, html, js)]
    assert read_form(form) == (installed_html(), installed_js())


def test_a_half_installed_form_receives_only_the_missing_snippets(form, meipass, capsys):
    # A form that has the strategy entry but no variant menu yet.
    (form / "index.html").write_text(
        replace_once(ORIGINAL_HTML, STRATEGY_ENTRY + "\n", STRATEGY_ENTRY + CODE1))
    meipass(form)
    load_installer()
    assert capsys.readouterr().out == \
        f"Varnel code already present in {form / 'index.html'}; not added again.\n"
    assert read_form(form) == (installed_html(), installed_js())


def import_in_folder(code, folder, timeout=120):
    """The output of code run in a fresh interpreter, in `folder`, which holds the
    module's copy; it must succeed."""
    status, out, err = run_python(code, path=[folder], cwd=folder, timeout=timeout)
    assert status == 0, out + err
    return out


@pytest.mark.skipif(os.name != "posix", reason="named pipes of POSIX")
def test_a_form_page_that_is_a_named_pipe_is_refused_and_the_script_installed(tmp_path):
    # No program writes into the pipe: an open of it would wait for good, and the time
    # limit only ends the test of such an installation.
    folder = copy_form(tmp_path / "host")
    copy_installer(folder)
    page = folder / "index.html"
    page.unlink()
    os.mkfifo(page)
    refused = f"An error occurred: Not a regular file: {str(page)!r}"
    assert import_in_folder("import Add_strategy_Varnel", folder, timeout=60).splitlines() == \
        [refused, refused]
    assert stat.S_ISFIFO(os.lstat(page).st_mode)
    assert (folder / "scripts.js").read_text() == installed_js()
    assert sorted(os.listdir(folder)) == sorted([*FORM_FILES, INSTALLED.name])


def test_importing_twice_in_one_process_installs_once(tmp_path):
    folder = copy_form(tmp_path / "host")
    copy_installer(folder)
    out = import_in_folder("""
        import Add_strategy_Varnel
        import Add_strategy_Varnel
        print("imported")
    """, folder)
    assert out == "imported\n", "the second import runs nothing, not even the presence check"
    assert read_form(folder) == (installed_html(), installed_js())


def test_the_module_imports_only_os_and_sys(tmp_path):
    folder = copy_form(tmp_path / "host")
    copy_installer(folder)
    out = import_in_folder("""
        import os, sys
        before = set(sys.modules)
        import Add_strategy_Varnel as installer
        print(sorted(set(sys.modules) - before))
        print(installer.os is os, installer.sys is sys)
        print(sorted(name for name in vars(installer) if not name.startswith("__")))
    """, folder)
    assert out.splitlines() == [
        "['Add_strategy_Varnel']",
        "True True",
        str(sorted(["os", "sys", "add_code_after_line", "add_code_after_two_lines",
                    "add_code_after_three_lines", "base_path", "file_path_html", "file_path_js",
                    "code1", "code2", "code3", "code4"])),
    ]


# A host whose sys._MEIPASS misbehaves.

def test_a_form_folder_of_the_wrong_type_ends_the_import_with_its_type_error(monkeypatch):
    monkeypatch.setattr(sys, "_MEIPASS", 42, raising=False)
    with pytest.raises(TypeError):
        load_installer()


def test_a_form_folder_that_no_file_can_have_is_reported_by_each_insertion(meipass, capsys):
    meipass("form\0folder")
    load_installer()
    assert capsys.readouterr().out == "An error occurred: embedded null byte\n" * 4


def test_a_form_folder_lookup_that_raises_ends_the_import_with_that_error(monkeypatch):
    class Sys:
        def __getattr__(self, name):
            if name == "_MEIPASS":
                raise ERROR
            return getattr(sys, name)

    monkeypatch.setitem(sys.modules, "sys", Sys())
    with pytest.raises(HostFailure) as caught:
        load_installer()
    assert caught.value is ERROR
