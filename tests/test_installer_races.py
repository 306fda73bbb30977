"""The installer among other programs and among its own calls: a named pipe or a device
that takes a form file's place after any check is refused, never waited on, also while
another process swaps the page between a file and a pipe during a run of imports; calls
from threads of one process and from several processes at the same moment each keep
their edit exactly once; and every rewrite writes a temporary file of its own."""

import _thread
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import threading
import time

import pytest

from installer_support import FORM_FILES, INSTALLED, ROUTINES, SAMPLE_FORM, copy_form

posix_only = pytest.mark.skipif(os.name != "posix", reason="named pipes and links of POSIX")

# How long a call that should end at once may take before it counts as hung: only a
# hang comes near it, whatever the machine's load or the build.
HANG = 60


def not_regular(path):
    return f"An error occurred: Not a regular file: {str(path)!r}"


def release_pipe(path):
    """Lets an open of the named pipe at path that waits for the other end go on: this
    end is opened for both reading and writing, without waiting, and closed again."""
    try:
        os.close(os.open(path, os.O_RDWR | os.O_NONBLOCK))
    except OSError:
        pass


def call_bounded(call, pipe):
    """Runs call in a thread and returns once it ended. A call still running after HANG
    seconds is waiting on the pipe: the pipe is released so that the call ends, and the
    test fails."""
    done = threading.Event()
    failure = []

    def run():
        try:
            call()
        except BaseException as error:  # reported by the test's thread
            failure.append(error)
        finally:
            done.set()

    thread = threading.Thread(target=run)
    thread.start()
    hung = not done.wait(HANG)
    while not done.wait(0.1):
        release_pipe(pipe)
    thread.join()
    assert not hung, "the call waited on the named pipe"
    if failure:
        raise failure[0]


class LooksRegular:
    """The namespace's os, whose stat of one path answers for a regular file: the check
    sees a file, and the open meets what stands there, as when another program puts a
    pipe or a device in the file's place just after the check."""

    def __init__(self, path, regular):
        self.watched, self.regular = os.fspath(path), regular

    def stat(self, path, *args, **kwargs):
        if os.fspath(path) == self.watched:
            return os.stat(self.regular)
        return os.stat(path, *args, **kwargs)

    def __getattr__(self, name):
        return getattr(os, name)


class BecomesPipe:
    """The namespace's os, with a named pipe put in place of the file at path after the
    check before the read: the rewrite's own look at the file, the next one, is the
    first to see it, and the stat that look gets is still the file's."""

    def __init__(self, path, pipe):
        self.watched, self.pipe, self.looks = os.fspath(path), pipe, 0

    def stat(self, path, *args, **kwargs):
        if os.fspath(path) == self.watched:
            self.looks += 1
            if self.looks == 2:
                status = os.stat(path)
                os.replace(self.pipe, path)
                return status
        return os.stat(path, *args, **kwargs)

    def __getattr__(self, name):
        return getattr(os, name)


def pipe_at_the_read(folder):
    os.mkfifo(folder / "page.html")
    return folder / "page.html"


def link_to_pipe_at_the_read(folder):
    os.mkfifo(folder / "pipe")
    (folder / "page.html").symlink_to("pipe")
    return folder / "page.html"


def link_to_empty_device_at_the_read(folder):
    (folder / "page.html").symlink_to("/dev/null")
    return folder / "page.html"


AT_THE_READ = {
    "a named pipe": pipe_at_the_read,
    "a link to a named pipe": link_to_pipe_at_the_read,
    # Not waited on either way: read, it would give an empty file and the not-found line.
    "a link to an empty device": link_to_empty_device_at_the_read,
}


@posix_only
@pytest.mark.parametrize("make_path", AT_THE_READ.values(), ids=AT_THE_READ.keys())
def test_what_takes_the_files_place_after_the_check_is_refused_when_opened(
        installer, tmp_path, monkeypatch, capsys, make_path):
    decoy = tmp_path / "decoy.html"
    decoy.write_text("key\n")
    path = make_path(tmp_path)
    before = sorted(os.listdir(tmp_path)), os.lstat(path).st_mode
    monkeypatch.setattr(installer, "os", LooksRegular(path, decoy))
    call_bounded(lambda: installer.add_code_after_line(str(path), "\nS\n", ""), path)
    assert capsys.readouterr().out == not_regular(path) + "\n"
    assert (sorted(os.listdir(tmp_path)), os.lstat(path).st_mode) == before


def ordinary_file(folder):
    return folder / "page.html", []


def hard_linked_file(folder):
    os.link(folder / "page.html", folder / "other-name.html")
    return folder / "page.html", [folder / "other-name.html"]


BEFORE_THE_WRITE = {
    "an ordinary file, which is replaced": ordinary_file,
    "a hard-linked file, which is written in place": hard_linked_file,
}


@posix_only
@pytest.mark.parametrize("routine", ROUTINES)
@pytest.mark.parametrize("make_form", BEFORE_THE_WRITE.values(), ids=BEFORE_THE_WRITE.keys())
def test_a_pipe_that_takes_the_files_place_before_the_write_is_refused(
        installer, tmp_path, monkeypatch, capsys, routine, make_form):
    (tmp_path / "page.html").write_text("key\n1\n2\n3\n")
    path, other_names = make_form(tmp_path)
    pipe = tmp_path / "new-pipe"
    os.mkfifo(pipe)
    monkeypatch.setattr(installer, "os", BecomesPipe(path, pipe))
    call_bounded(lambda: getattr(installer, routine)(str(path), "\nS\n", "key"), path)
    assert capsys.readouterr().out == not_regular(path) + "\n"
    assert os.path.exists(path) and not os.path.isfile(path), "the pipe stays as it was"
    for name in other_names:
        assert name.read_text() == "key\n1\n2\n3\n"
    assert sorted(os.listdir(tmp_path)) == sorted(
        ["page.html", *(name.name for name in other_names)]), "no temporary file is left"


# A page swapped between a file and a named pipe by another process while the
# installation is imported again and again, each import in a process of its own.

SWAPPING_PROCESS = r"""
import os, sys

page, regular, staging, stop = sys.argv[1:]
pipe, copy = os.path.join(staging, "pipe"), os.path.join(staging, "copy")
with open(regular, "rb") as file:
    content = file.read()
print("swapping", flush=True)
while not os.path.exists(stop):
    written = os.open(copy, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    os.write(written, content)
    os.close(written)
    os.replace(copy, page)
    os.mkfifo(pipe)
    os.replace(pipe, page)
"""

INSTALL = "import sys; sys._MEIPASS = sys.argv[1]; import Add_strategy_Varnel"
IMPORTS, AT_ONCE = 150, 4


def import_installer(folder):
    """What an import with folder as the form folder printed; a hang that lasts is a
    failure."""
    try:
        done = subprocess.run([sys.executable, "-c", INSTALL, str(folder)], cwd=folder,
                              capture_output=True, text=True, timeout=HANG)
    except subprocess.TimeoutExpired:
        return "hung", []
    return done.returncode, done.stdout.splitlines() + done.stderr.splitlines()


@pytest.fixture
def swapped_page(tmp_path):
    """A form whose page another process swaps between the sample page and a named
    pipe, from before the test begins until it ends."""
    form = copy_form(tmp_path / "form")
    staging = tmp_path / "staging"
    staging.mkdir()
    stop = tmp_path / "stop"
    swapper = subprocess.Popen(
        [sys.executable, "-c", SWAPPING_PROCESS, str(form / "index.html"),
         str(SAMPLE_FORM / "index.html"), str(staging), str(stop)],
        stdout=subprocess.PIPE, text=True)
    try:
        assert swapper.stdout.readline() == "swapping\n"
        yield form
    finally:
        stop.touch()
        swapper.communicate(timeout=HANG)


@posix_only
def test_imports_while_the_page_is_swapped_with_a_pipe_never_hang(swapped_page):
    form = swapped_page
    page, script = form / "index.html", form / "scripts.js"
    allowed = {not_regular(page), *(f"Varnel code already present in {path}; not added again."
                                    for path in (page, script))}
    with concurrent.futures.ThreadPoolExecutor(AT_ONCE) as imports:
        results = list(imports.map(import_installer, [form] * IMPORTS))
    hung = sum(status == "hung" for status, _ in results)
    assert hung == 0, f"{hung} of {IMPORTS} imports hung"
    assert [status for status, _ in results] == [0] * IMPORTS, results
    lines = [line for _, printed in results for line in printed]
    assert set(lines) <= allowed, set(lines) - allowed
    assert not_regular(page) in lines, "the imports met the pipe"
    assert sorted(os.listdir(form)) == sorted(FORM_FILES), "no temporary file is left behind"


# Calls at the same moment: threads of one process, several processes, or both.

# A process that runs its threads' insertions into each file named in the job, all
# threads at once at the job's start time; every call a mark of its own. It answers with
# the lines its calls printed.
INSERTING_PROCESS = r"""
import contextlib, importlib.util, io, json, sys, threading, time

process, threads, jobs = sys.argv[1], int(sys.argv[2]), json.loads(sys.argv[3])
sys._MEIPASS = sys.argv[5]  # a folder without a form: the module's own run edits nothing
spec = importlib.util.spec_from_file_location("Add_strategy_Varnel", sys.argv[4])
installer = importlib.util.module_from_spec(spec)
with contextlib.redirect_stdout(io.StringIO()):
    spec.loader.exec_module(installer)
printed = []
installer.print = lambda *args: printed.append(" ".join(map(str, args)))

for path, start in jobs:
    together = threading.Barrier(threads)

    def insert(thread):
        together.wait()
        installer.add_code_after_line(path, f"\nmark {process}.{thread}\n", "key")

    time.sleep(max(0.0, start - time.time() - 0.002))
    while time.time() < start:
        pass
    calls = [threading.Thread(target=insert, args=(thread,)) for thread in range(threads)]
    for call in calls:
        call.start()
    for call in calls:
        call.join()
print(json.dumps(printed))
"""

TRIALS = 8
# The time between two trials' starts: a process that falls behind only meets the next
# trial's file later.
TRIAL_GAP = 0.1
# Each mark joins the anchor line, before the marks of the calls before it.
FORM = "key\nrest\n"


def ordinary_form(trial):
    (trial / "page.html").write_text(FORM)
    return trial / "page.html"


def form_behind_a_link(trial):
    (trial / "target.html").write_text(FORM)
    (trial / "page.html").symlink_to("target.html")
    return trial / "page.html"


def hard_linked_form(trial):
    (trial / "page.html").write_text(FORM)
    os.link(trial / "page.html", trial / "other-name.html")
    return trial / "page.html"


FORMS = {
    "an ordinary file, replaced": ordinary_form,
    "a file behind a symbolic link, whose target is replaced": form_behind_a_link,
    "a hard-linked file, written in place": hard_linked_form,
}

CALLERS = {
    "eight threads of one process": (1, 8),
    "eight processes": (8, 1),
    "four processes of four threads each": (4, 4),
}


def listing(folder):
    return {place: sorted(names) for place, _, names in os.walk(folder)}


@posix_only
@pytest.mark.parametrize("processes, threads", CALLERS.values(), ids=CALLERS.keys())
@pytest.mark.parametrize("make_form", FORMS.values(), ids=FORMS.keys())
def test_calls_at_the_same_moment_each_keep_their_edit_once(
        tmp_path, make_form, processes, threads):
    trials = [tmp_path / f"trial-{trial}" for trial in range(TRIALS)]
    paths = []
    for trial in trials:
        trial.mkdir()
        paths.append(make_form(trial))
    no_form = tmp_path / "no-form"
    no_form.mkdir()
    before = listing(tmp_path)
    first = time.time() + 0.5
    jobs = json.dumps([(str(path), first + k * TRIAL_GAP) for k, path in enumerate(paths)])
    callers = [subprocess.Popen([sys.executable, "-c", INSERTING_PROCESS, str(process),
                                 str(threads), jobs, str(INSTALLED), str(no_form)],
                                stdout=subprocess.PIPE, text=True)
               for process in range(processes)]
    try:
        printed = [json.loads(caller.communicate(timeout=HANG * 2)[0]) for caller in callers]
    finally:
        for caller in callers:
            caller.kill()
            caller.wait()
    assert [caller.returncode for caller in callers] == [0] * processes
    assert printed == [[]] * processes, "no call failed"
    marks = [f"mark {process}.{thread}\n" for process in range(processes)
             for thread in range(threads)]
    for trial, path in zip(trials, paths):
        text = path.read_text()
        assert {mark: text.count(mark) for mark in marks} == dict.fromkeys(marks, 1), trial
        assert text.startswith("key\n") and text.endswith("\nrest\n"), trial
    assert listing(tmp_path) == before, "no file lost, none left behind"


def test_ctrl_c_ends_the_wait_for_a_file_that_another_thread_edits(
        installer, tmp_path, monkeypatch):
    path = tmp_path / "form.txt"
    path.write_text(FORM)
    holding, go_on = threading.Event(), threading.Event()

    def open_(file, mode="r", *args, **kwargs):
        # The other thread's read, with the file's turn held.
        if threading.current_thread() is not threading.main_thread():
            holding.set()
            assert go_on.wait(HANG)
        return open(file, mode, *args, **kwargs)

    monkeypatch.setattr(installer, "open", open_, raising=False)
    other = threading.Thread(target=installer.add_code_after_line,
                             args=(str(path), "\nother\n", "key"))
    other.start()
    try:
        assert holding.wait(HANG)
        interrupt = threading.Timer(0.2, _thread.interrupt_main)
        with pytest.raises(KeyboardInterrupt):
            interrupt.start()
            try:
                installer.add_code_after_line(str(path), "\nmain\n", "key")
            finally:
                interrupt.join()
    finally:
        go_on.set()
        other.join()
    assert path.read_text() == "key\nother\nrest\n"
    assert os.listdir(tmp_path) == ["form.txt"]


# A process that forks while one of its threads edits the file, and whose child then
# edits it too; it answers with the child's exit status.
FORKING_PROCESS = r"""
import contextlib, importlib.util, io, os, sys, threading

path, module_file, no_form = sys.argv[1:]
sys._MEIPASS = no_form
spec = importlib.util.spec_from_file_location("Add_strategy_Varnel", module_file)
installer = importlib.util.module_from_spec(spec)
with contextlib.redirect_stdout(io.StringIO()):
    spec.loader.exec_module(installer)
holding, go_on = threading.Event(), threading.Event()


def open_(file, mode="r", *args, **kwargs):
    if threading.current_thread() is not threading.main_thread():
        holding.set()
        go_on.wait()
    return open(file, mode, *args, **kwargs)


installer.open = open_
other = threading.Thread(target=installer.add_code_after_line, args=(path, "\nparent\n", "key"))
other.start()
holding.wait()
child = os.fork()
if child == 0:
    installer.add_code_after_line(path, "\nchild\n", "key")
    os._exit(0)
go_on.set()
other.join()
print(os.waitpid(child, 0)[1])
"""


@pytest.mark.skipif(not hasattr(os, "fork"), reason="fork of POSIX")
def test_a_child_forked_while_a_thread_edits_the_file_edits_it_after_that_thread(tmp_path):
    # The child has none of the parent's other threads: the turn and the lock of the one
    # that was editing must not be left held in it.
    path = tmp_path / "form.txt"
    path.write_text(FORM)
    no_form = tmp_path / "no-form"
    no_form.mkdir()
    done = subprocess.run([sys.executable, "-W", "ignore::DeprecationWarning", "-c",
                           FORKING_PROCESS, str(path), str(INSTALLED), str(no_form)],
                          capture_output=True, text=True, timeout=HANG)
    assert (done.returncode, done.stdout) == (0, "0\n"), done.stderr
    text = path.read_text()
    assert (text.count("parent\n"), text.count("child\n")) == (1, 1)
    assert text.index("child") < text.index("parent"), "the child's edit comes second"
    assert sorted(os.listdir(tmp_path)) == ["form.txt", "no-form"]


# A process whose threads each run the whole installation (the module body) on one form
# at the same moment; it answers with the lines they printed.
INSTALLING_THREADS = r"""
import importlib.util, json, sys, threading

folder, threads, module_file = sys.argv[1], int(sys.argv[2]), sys.argv[3]
sys._MEIPASS = folder
spec = importlib.util.spec_from_file_location("Add_strategy_Varnel", module_file)
together = threading.Barrier(threads)
printed = []


def install():
    module = importlib.util.module_from_spec(spec)
    module.print = lambda *args: printed.append(" ".join(map(str, args)))
    together.wait()
    spec.loader.exec_module(module)


installs = [threading.Thread(target=install) for _ in range(threads)]
for thread in installs:
    thread.start()
for thread in installs:
    thread.join()
print(json.dumps(printed))
"""


@pytest.fixture(scope="module")
def installed(tmp_path_factory):
    """The form files after one installation on the sample form, alone."""
    folder = copy_form(tmp_path_factory.mktemp("installed"))
    done = subprocess.run([sys.executable, "-c", INSTALL, str(folder)], capture_output=True,
                          text=True, timeout=HANG)
    assert (done.returncode, done.stdout) == (0, ""), done.stderr
    return [(folder / name).read_bytes() for name in FORM_FILES]


@posix_only
def test_installations_in_threads_at_once_make_each_insertion_once(tmp_path, installed):
    threads = 8
    for trial in range(TRIALS):
        form = copy_form(tmp_path / f"trial-{trial}")
        done = subprocess.run(
            [sys.executable, "-c", INSTALLING_THREADS, str(form), str(threads), str(INSTALLED)],
            capture_output=True, text=True, timeout=HANG * 2)
        assert done.returncode == 0, done.stderr
        # Each insertion is made by one thread; the seven others find it made.
        assert sorted(json.loads(done.stdout)) == sorted(
            f"Varnel code already present in {form / name}; not added again."
            for name in FORM_FILES * 2 for _ in range(threads - 1)), f"trial {trial}"
        assert [(form / name).read_bytes() for name in FORM_FILES] == installed, f"trial {trial}"
        assert sorted(os.listdir(form)) == sorted(FORM_FILES), f"trial {trial}"


# The temporary file of each rewrite.

TEMPORARY_NAME = re.compile(r"form\.txt\.varnel-(?P<pid>[1-9]\d*)-(?P<rewrite>[1-9]\d*)\.tmp")


def test_each_rewrite_writes_a_temporary_file_of_its_own_named_after_the_process(
        installer, tmp_path, monkeypatch):
    path = tmp_path / "form.txt"
    path.write_text("key\n")
    written = []

    def open_(file, mode="r", *args, **kwargs):
        if mode == "w":
            written.append(os.path.basename(os.fsdecode(file)))
        return open(file, mode, *args, **kwargs)

    monkeypatch.setattr(installer, "open", open_, raising=False)
    for _ in range(3):
        installer.add_code_after_line(str(path), "\nS\n", "key")
    matches = [TEMPORARY_NAME.fullmatch(name) for name in written]
    assert all(matches), written
    assert {int(match["pid"]) for match in matches} == {os.getpid()}
    assert len({match["rewrite"] for match in matches}) == 3
    assert os.listdir(tmp_path) == ["form.txt"]
