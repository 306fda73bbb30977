"""How the installer's rewrite lands on disk: where an in-place write would land (the
target of a symbolic link, every name of a hard-linked file, a file in a folder that
takes no temporary file) and refused where it would be (a read-only file), with the
atomic replace kept for the ordinary file; installs in several processes at once that
take turns on each file; and an interrupt that leaves no temporary file behind."""

import contextlib
import json
import os
import subprocess
import sys
import time

import pytest

from installer_support import FORM_FILES, INSTALLED, copy_form, load_installer


@contextlib.contextmanager
def form_folder_of(folder):
    """The host's unpacking folder set to folder while the block runs."""
    with pytest.MonkeyPatch.context() as patch:
        patch.setattr(sys, "_MEIPASS", str(folder), raising=False)
        yield


def read_form(folder):
    return tuple((folder / name).read_bytes() for name in FORM_FILES)


@pytest.fixture(scope="module")
def installed(tmp_path_factory):
    """The form files after one installation on the sample form, alone."""
    folder = copy_form(tmp_path_factory.mktemp("installed"))
    with form_folder_of(folder):
        load_installer()
    return read_form(folder)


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


def test_installs_at_once_make_each_insertion_once(
        installing_processes, installed, tmp_path):
    html, js = (str(tmp_path / f"trial-{{}}" / name) for name in FORM_FILES)
    for trial in range(TRIALS):
        folder = copy_form(tmp_path / f"trial-{trial}")
        printed = install_at_once(installing_processes, folder)
        assert sorted(os.listdir(folder)) == sorted(FORM_FILES), f"trial {trial}"
        assert read_form(folder) == installed, f"trial {trial}"
        # Each insertion is made by one process; the seven others find it made.
        present = sorted(line for lines in printed for line in lines)
        assert present == sorted(
            f"Varnel code already present in {path.format(trial)}; not added again."
            for path in (html, js) * 2 for _ in range(PROCESSES - 1)), f"trial {trial}"
