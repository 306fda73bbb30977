"""How the installer's rewrite lands on disk: where an in-place write would land (the
target of a symbolic link, every name of a hard-linked file, a file in a folder that
takes no temporary file) and refused where it would be (a read-only file), with the
atomic replace kept for the ordinary file; installations in several processes at once,
which take turns on each file; an interrupt that leaves no temporary file behind, and
the temporary files of a killed run, which the next run removes."""

import _thread
import contextlib
import json
import os
import pathlib
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
import time

import pytest

from installer_support import FORM_FILES, INSTALLED, SAMPLE_FORM, copy_form, load_installer

ORIGINAL = tuple((SAMPLE_FORM / name).read_bytes() for name in FORM_FILES)

posix_only = pytest.mark.skipif(os.name != "posix", reason="symbolic and hard links of POSIX")


@contextlib.contextmanager
def form_folder_of(folder):
    """The host's unpacking folder set to folder while the block runs."""
    with pytest.MonkeyPatch.context() as patch:
        patch.setattr(sys, "_MEIPASS", str(folder), raising=False)
        yield


def read_form(folder):
    return tuple((folder / name).read_bytes() for name in FORM_FILES)


@contextlib.contextmanager
def held_open(*paths):
    """The files now at paths, held open while the block runs: a file that is replaced
    keeps its identity (no new file can take its inode) and is left with no name."""
    descriptors = [os.open(path, os.O_RDONLY) for path in paths]
    try:
        yield descriptors
    finally:
        for descriptor in descriptors:
            os.close(descriptor)


def written_in_place(descriptors, paths):
    return all(os.path.samestat(os.fstat(descriptor), os.stat(path))
               for descriptor, path in zip(descriptors, paths))


def replaced(descriptors):
    return all(os.fstat(descriptor).st_nlink == 0 for descriptor in descriptors)


@pytest.fixture(scope="module")
def installed(tmp_path_factory):
    """The form files after one installation on the sample form, alone."""
    folder = copy_form(tmp_path_factory.mktemp("installed"))
    with form_folder_of(folder):
        load_installer()
    return read_form(folder)


# The rewrite as an ordinary user sees it: one whom the file modes bind.

INSTALL = "import sys; sys._MEIPASS = sys.argv[1]; import Add_strategy_Varnel"
NOBODY = 65534
# The owner of a shared folder and its files, who is neither the user nor root.
OTHER_USER = 65533


def reaches_the_installer(prefix):
    """Whether the command prefix can run this interpreter and read the installer."""
    command = [*prefix, sys.executable, "-c", f"open({str(INSTALLED)!r}, 'rb').close()"]
    done = subprocess.run(command, cwd="/", capture_output=True, timeout=60)
    return done.returncode == 0


@pytest.fixture(scope="session")
def ordinary_user():
    """(command prefix, uid) of a user whom the file modes bind. A test run as root runs
    the installation as nobody, or, where nobody cannot reach this interpreter, as root
    with every capability dropped: either way the permission override is gone."""
    if os.name != "posix":
        pytest.skip("file modes and users are POSIX")
    if os.geteuid() != 0:
        return [], os.geteuid()
    setpriv = shutil.which("setpriv")
    if setpriv is None:
        pytest.skip("setpriv is needed to drop root's permission override")
    as_nobody = [setpriv, f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"]
    if reaches_the_installer(as_nobody):
        return as_nobody, NOBODY
    without_capabilities = [setpriv, "--bounding-set=-all", "--inh-caps=-all",
                            "--ambient-caps=-all"]
    if reaches_the_installer(without_capabilities):
        return without_capabilities, 0
    pytest.skip("setpriv cannot drop root's permission override here")


@pytest.fixture
def shared(ordinary_user):
    """A folder the user may enter, and a function that gives paths in it to the user."""
    folder = pathlib.Path(tempfile.mkdtemp(prefix="varnel-form-"))
    os.chmod(folder, 0o755)
    _, uid = ordinary_user

    def give(*paths):
        if os.geteuid() == 0:
            for path in paths:
                os.chown(path, uid, uid, follow_symlinks=False)
        return paths

    yield folder, give
    for place, folders, _ in os.walk(folder):
        for name in folders:
            os.chmod(os.path.join(place, name), 0o755)
    shutil.rmtree(folder)


def user_form(shared, folder_name="form", folder_mode=0o755, file_mode=0o644):
    """A copy of the sample form that the user owns, in a folder of the user's own."""
    base, give = shared
    folder = copy_form(base / folder_name)
    give(folder, *(folder / name for name in FORM_FILES))
    for name in FORM_FILES:
        os.chmod(folder / name, file_mode)
    os.chmod(folder, folder_mode)
    return folder


@pytest.fixture
def install_as_user(ordinary_user, shared):
    """Runs the installation into a form folder as the ordinary user; what it printed."""
    prefix, _ = ordinary_user
    base, _ = shared

    def install(folder):
        done = subprocess.run([*prefix, sys.executable, "-c", INSTALL, str(folder)], cwd=base,
                              capture_output=True, text=True, timeout=60)
        assert done.returncode == 0, done.stdout + done.stderr
        return done.stdout

    return install


def test_an_ordinary_file_is_replaced_in_one_step_and_keeps_its_mode(
        shared, install_as_user, installed):
    form = user_form(shared, file_mode=0o640)
    paths = [form / name for name in FORM_FILES]
    owners = [os.stat(path).st_uid for path in paths]
    with held_open(*paths) as originals:
        assert install_as_user(form) == ""
        assert replaced(originals), "a new file took each old one's place"
    assert read_form(form) == installed
    assert [(stat.S_IMODE(os.stat(path).st_mode), os.stat(path).st_uid) for path in paths] == \
        [(0o640, owner) for owner in owners]
    assert sorted(os.listdir(form)) == sorted(FORM_FILES)


def test_a_folder_that_takes_no_temporary_file_gets_its_files_written_in_place(
        shared, install_as_user, installed):
    form = user_form(shared, folder_mode=0o555)
    paths = [form / name for name in FORM_FILES]
    with held_open(*paths) as originals:
        assert install_as_user(form) == ""
        assert written_in_place(originals, paths)
    assert read_form(form) == installed
    assert sorted(os.listdir(form)) == sorted(FORM_FILES)


def test_read_only_files_are_refused_as_an_in_place_write_refuses_them(
        shared, install_as_user):
    form = user_form(shared, file_mode=0o444)
    paths = [form / name for name in FORM_FILES]
    before = [os.stat(path) for path in paths]
    refused = [f"An error occurred: [Errno 13] Permission denied: {str(path)!r}"
               for path in paths]
    assert install_as_user(form).splitlines() == refused * 2
    assert read_form(form) == ORIGINAL
    for old, new in zip(before, (os.stat(path) for path in paths)):
        assert (new.st_ino, new.st_mtime_ns, stat.S_IMODE(new.st_mode)) == \
            (old.st_ino, old.st_mtime_ns, 0o444)
    assert sorted(os.listdir(form)) == sorted(FORM_FILES)


def test_symbolic_links_are_followed_and_their_targets_replaced(
        shared, install_as_user, installed):
    base, give = shared
    targets = user_form(shared, "targets")
    links = base / "form"
    links.mkdir()
    # index.html: a relative link; scripts.js: an absolute link to a second link.
    (links / "index.html").symlink_to("../targets/index.html")
    (targets / "link-to-scripts.js").symlink_to("scripts.js")
    (links / "scripts.js").symlink_to(targets / "link-to-scripts.js")
    give(links, links / "index.html", links / "scripts.js", targets / "link-to-scripts.js")
    pointing = {path: os.readlink(path) for path in
                (links / "index.html", links / "scripts.js", targets / "link-to-scripts.js")}
    with held_open(*(targets / name for name in FORM_FILES)) as originals:
        assert install_as_user(links) == ""
        assert replaced(originals), "each target is replaced beside itself"
    assert {path: os.readlink(path) for path in pointing} == pointing, "the links stay links"
    assert read_form(targets) == installed
    assert sorted(os.listdir(links)) == sorted(FORM_FILES)
    assert sorted(os.listdir(targets)) == sorted([*FORM_FILES, "link-to-scripts.js"])


def test_a_hard_linked_file_is_written_in_place_and_every_name_sees_the_edit(
        shared, install_as_user, installed):
    base, give = shared
    form = user_form(shared)
    elsewhere = base / "elsewhere"
    elsewhere.mkdir()
    give(elsewhere)
    os.link(form / "index.html", elsewhere / "index.html")
    with held_open(form / "index.html", form / "scripts.js") as (html, js):
        assert install_as_user(form) == ""
        assert written_in_place([html, html], [form / "index.html", elsewhere / "index.html"])
        assert replaced([js]), "the file of one name is replaced as usual"
    assert read_form(form) == installed
    assert (elsewhere / "index.html").read_bytes() == installed[0]
    assert os.stat(form / "index.html").st_nlink == 2
    assert sorted(os.listdir(form)) == sorted(FORM_FILES)
    assert os.listdir(elsewhere) == ["index.html"]


def test_a_shared_folder_that_refuses_the_replace_gets_its_files_written_in_place(
        shared, install_as_user, installed):
    # A sticky folder of another user, whose files anyone may write: the user may make
    # a file in it, but not rename over that user's files.
    if os.geteuid() != 0:
        pytest.skip("files of another user are made by root")
    base, _ = shared
    form = copy_form(base / "form")
    paths = [form / name for name in FORM_FILES]
    for path in (form, *paths):
        os.chown(path, OTHER_USER, OTHER_USER)
    for path in paths:
        os.chmod(path, 0o666)
    os.chmod(form, 0o1777)
    with held_open(*paths) as originals:
        assert install_as_user(form) == ""
        assert written_in_place(originals, paths)
    assert read_form(form) == installed
    assert all(os.stat(path).st_uid == OTHER_USER for path in paths)
    assert sorted(os.listdir(form)) == sorted(FORM_FILES)


# Installs in several processes at once.

# A process that installs into the folder named on each line of its input, at the time
# given beside it, and answers with the lines the installation printed.
INSTALLING_PROCESS = r"""
import contextlib, importlib.util, io, json, sys, time

spec = importlib.util.spec_from_file_location("Add_strategy_Varnel", sys.argv[1])
for line in sys.stdin:
    folder, start = line.split()
    sys._MEIPASS = folder
    module = importlib.util.module_from_spec(spec)
    time.sleep(max(0.0, float(start) - time.time() - 0.002))
    while time.time() < float(start):
        pass
    printed = io.StringIO()
    with contextlib.redirect_stdout(printed):
        spec.loader.exec_module(module)
    print(json.dumps(printed.getvalue().splitlines()), flush=True)
"""

PROCESSES, TRIALS = 8, 30


@pytest.fixture(scope="module")
def installing_processes():
    processes = [subprocess.Popen([sys.executable, "-c", INSTALLING_PROCESS, str(INSTALLED)],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
                 for _ in range(PROCESSES)]
    yield processes
    for process in processes:
        process.stdin.close()
    for process in processes:
        assert process.wait(timeout=60) == 0


def install_at_once(processes, folder):
    """Every process installs into folder at the same moment; the lines each printed."""
    start = time.time() + 0.05
    for process in processes:
        process.stdin.write(f"{folder} {start}\n")
        process.stdin.flush()
    return [json.loads(process.stdout.readline()) for process in processes]


def ordinary_form(trial):
    return copy_form(trial / "form")


def form_behind_links(trial):
    targets = copy_form(trial / "targets")
    form = trial / "form"
    form.mkdir()
    for name in FORM_FILES:
        (form / name).symlink_to(targets / name)
    return form


def hard_linked_form(trial):
    form = copy_form(trial / "form")
    elsewhere = trial / "elsewhere"
    elsewhere.mkdir()
    for name in FORM_FILES:
        os.link(form / name, elsewhere / name)
    return form


LAYOUTS = {
    "ordinary files, replaced": ordinary_form,
    "files behind symbolic links, whose targets are replaced": form_behind_links,
    "hard-linked files, written in place": hard_linked_form,
}


def listing(trial):
    return {place: sorted(names) for place, _, names in os.walk(trial)}


@posix_only
@pytest.mark.parametrize("make_form", LAYOUTS.values(), ids=LAYOUTS.keys())
def test_installations_at_once_make_each_insertion_once(
        installing_processes, installed, tmp_path, make_form):
    for trial in range(TRIALS):
        folder = tmp_path / f"trial-{trial}"
        form = make_form(folder)
        before = listing(folder)
        printed = install_at_once(installing_processes, form)
        assert listing(folder) == before, f"trial {trial}: no file lost, none left behind"
        # Every folder of files in the trial holds the form's two files, or links to them.
        for place in (place for place, names in before.items() if names):
            assert read_form(pathlib.Path(place)) == installed, f"trial {trial}: {place}"
        # Each insertion is made by one process; the seven others find it made.
        present = sorted(line for lines in printed for line in lines)
        assert present == sorted(
            f"Varnel code already present in {form / name}; not added again."
            for name in FORM_FILES * 2 for _ in range(PROCESSES - 1)), f"trial {trial}"


# The lock that an installation takes, as another program sees it.

@pytest.fixture
def locked_form(tmp_path):
    """A copy of the sample form whose index.html another program holds locked."""
    folder = copy_form(tmp_path / "form")
    with open(folder / "index.html", "rb") as held:
        lock(held)
        yield folder, held


def lock(file):
    fcntl = pytest.importorskip("fcntl")
    fcntl.flock(file, fcntl.LOCK_EX)


def opened_again(held):
    """Returns once this process has the file of `held` open through a second descriptor:
    the installation opened it and now tries its lock, however long the machine took to
    get there. Where the open descriptors are not listed, after a pause."""
    if not os.path.isdir("/proc/self/fd"):
        time.sleep(0.5)
        return
    deadline, file = time.monotonic() + 60, os.fstat(held.fileno())
    while sum(os.path.samestat(file, other) for other in descriptors_stats()) < 2:
        assert time.monotonic() < deadline, "the installation never opened the file"
        time.sleep(0.005)


def descriptors_stats():
    stats = []
    for name in os.listdir("/proc/self/fd"):
        with contextlib.suppress(OSError):
            stats.append(os.stat(f"/proc/self/fd/{name}"))
    return stats


def test_an_installation_waits_while_another_program_holds_the_lock(locked_form, installed):
    folder, held = locked_form
    with form_folder_of(folder):
        installation = threading.Thread(target=load_installer)
        installation.start()
        opened_again(held)
        installation.join(timeout=0.2)
        assert installation.is_alive(), "the installation waits for the lock"
        assert read_form(folder) == ORIGINAL
        held.close()
        installation.join(timeout=60)
    assert not installation.is_alive()
    assert read_form(folder) == installed


def test_a_waiter_whose_file_was_replaced_takes_the_lock_of_the_new_file(
        locked_form, installed):
    # The program that holds the lock replaces the file, locks the new one and then lets
    # the old one go: the lock that the installation gets is of a file with no name.
    folder, held = locked_form
    html = folder / "index.html"
    with form_folder_of(folder):
        installation = threading.Thread(target=load_installer)
        installation.start()
        opened_again(held)
        shutil.copyfile(html, folder / "new.html")
        os.replace(folder / "new.html", html)
        with open(html, "rb") as new:
            lock(new)
            held.close()
            opened_again(new)
            installation.join(timeout=0.2)
            assert installation.is_alive(), "the installation waits for the new file's lock"
            assert read_form(folder) == ORIGINAL
        installation.join(timeout=60)
    assert read_form(folder) == installed


def test_ctrl_c_ends_the_wait_for_the_lock(locked_form):
    """Catches a wait for the lock that Ctrl+C does not end: the interruption comes once
    the installation has the file open and tries its lock, however long a busy machine
    took to get there, so that it cannot land in the loading before the wait."""
    folder, held = locked_form

    def interrupt_the_wait():
        try:
            opened_again(held)
        finally:
            _thread.interrupt_main()

    interrupt = threading.Thread(target=interrupt_the_wait)
    with form_folder_of(folder), pytest.raises(KeyboardInterrupt):
        interrupt.start()
        try:
            load_installer()
        finally:
            interrupt.join()
    assert read_form(folder) == ORIGINAL
    assert sorted(os.listdir(folder)) == sorted(FORM_FILES)


# Interrupts in the rewrite.

@pytest.fixture(scope="module")
def installer(tmp_path_factory):
    """The module, loaded with an empty folder as the form folder (its run edits nothing)."""
    with form_folder_of(tmp_path_factory.mktemp("no_form")):
        return load_installer()


@pytest.mark.parametrize("interruption", [KeyboardInterrupt, SystemExit])
def test_an_interrupt_in_opening_the_temporary_file_leaves_no_file_behind(
        installer, tmp_path, monkeypatch, interruption):
    # The file is made, and the interrupt lands before the open returns it.
    path = tmp_path / "form.txt"
    path.write_bytes(b"a\nkey\nb\n")

    def open_(file, mode="r", *args, **kwargs):
        opened = open(file, mode, *args, **kwargs)
        if os.fsdecode(file).endswith(".tmp"):
            opened.close()
            raise interruption
        return opened

    monkeypatch.setattr(installer, "open", open_, raising=False)
    with pytest.raises(interruption):
        installer.add_code_after_line(str(path), "\nS\n", "key")
    assert path.read_bytes() == b"a\nkey\nb\n"
    assert os.listdir(tmp_path) == ["form.txt"]


# Temporary files that a run killed in its rewrite left behind.

@contextlib.contextmanager
def live_process():
    """The id of a process that lives while the block runs."""
    process = subprocess.Popen([sys.executable, "-c", "import time; time.sleep(600)"])
    try:
        yield process.pid
    finally:
        process.kill()
        process.wait()


def killed_process():
    """The id of a process killed as kill -9 kills it, and reaped: no process has it."""
    with live_process() as pid:
        pass
    return pid


# The two names a run of process pid gives the temporary file of a form file: with the
# number of the rewrite among the process's rewrites, and without, as runs before the
# rewrites were numbered named it.
LEFTOVER_NAMES = {
    "named after the process and its rewrite": lambda name, pid: f"{name}.varnel-{pid}-3.tmp",
    "named after the process alone": lambda name, pid: f"{name}.varnel-{pid}.tmp",
}


def leave_temporary_files(folder, pid, named):
    """Half-written temporary files of both form files, as a run of process pid leaves."""
    left = [folder / named(name, pid) for name in FORM_FILES]
    for path in left:
        path.write_text("<half a form")
    return left


def installed_form(trial):
    form = copy_form(trial / "form")
    with form_folder_of(form):
        load_installer()
    return form, form


def form_with_targets_beside_it(trial):
    form = form_behind_links(trial)
    return form, trial / "targets"


KILLED_IN = {
    "a fresh form": lambda trial: (copy_form(trial / "form"),) * 2,
    "a form installed before, which is not rewritten": installed_form,
    "the targets of symbolic links, beside which they lie": form_with_targets_beside_it,
}


@posix_only
@pytest.mark.parametrize("named", LEFTOVER_NAMES.values(), ids=LEFTOVER_NAMES.keys())
@pytest.mark.parametrize("make_form", KILLED_IN.values(), ids=KILLED_IN.keys())
def test_the_temporary_files_of_a_killed_run_are_removed_by_the_next_run(
        tmp_path, installed, make_form, named):
    form, files_folder = make_form(tmp_path)
    before = listing(tmp_path)
    leave_temporary_files(files_folder, killed_process(), named)
    with form_folder_of(form):
        load_installer()
    assert listing(tmp_path) == before
    assert read_form(files_folder) == installed


@pytest.mark.parametrize("named", LEFTOVER_NAMES.values(), ids=LEFTOVER_NAMES.keys())
def test_a_temporary_file_named_after_this_process_is_removed(tmp_path, installed, named):
    # The process of a killed run may have had this process's id; every rewrite of this
    # process waits for the lock that the run holds, so none of them is writing it.
    form = copy_form(tmp_path / "form")
    leave_temporary_files(form, os.getpid(), named)
    with form_folder_of(form):
        load_installer()
    assert sorted(os.listdir(form)) == sorted(FORM_FILES)
    assert read_form(form) == installed


def names_kept(pid, dead):
    """Names beside the form that a run must keep: none is a killed run's temporary file."""
    return {
        "a live process's temporary file": f"index.html.varnel-{pid}-1.tmp",
        "a live process's temporary file named after it alone": f"index.html.varnel-{pid}.tmp",
        "a killed run's temporary file of another file": f"form.html.varnel-{dead}-1.tmp",
        "a killed run's temporary file of another file, named after it alone":
            f"form.html.varnel-{dead}.tmp",
        "a name without a process id": "index.html.varnel-backup.tmp",
        "a process id that a run does not write": f"index.html.varnel-0{dead}-1.tmp",
        "a process id alone that a run does not write": f"index.html.varnel-0{dead}.tmp",
        "a rewrite number that a run does not write": f"index.html.varnel-{dead}-01.tmp",
        "a rewrite number that is not a number": f"index.html.varnel-{dead}-backup.tmp",
        "an empty rewrite number": f"index.html.varnel-{dead}-.tmp",
        "two rewrite numbers": f"index.html.varnel-{dead}-1-2.tmp",
    }


@posix_only
def test_what_is_not_a_killed_runs_temporary_file_is_left_alone(tmp_path, installed):
    form = copy_form(tmp_path / "form")
    dead = killed_process()
    with live_process() as pid:
        kept = names_kept(pid, dead)
        for kind, name in kept.items():
            (form / name).write_text(kind)
        with form_folder_of(form):
            load_installer()
        for kind, name in kept.items():
            assert (form / name).read_text() == kind, kind
    assert read_form(form) == installed
