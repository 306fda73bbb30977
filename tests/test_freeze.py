"""A host frozen with PyInstaller finds and runs both modules the first time: the hook
shipped in the wheel names every module Varnel imports when it loads, so the build needs
no hidden imports, and bundles the distribution's metadata, so the frozen host reads the
version; the form files bundled as data are edited inside the bundle; and a host module
missing from the build's path is named by PyInstaller's own warning."""

import decimal
import importlib.metadata
import importlib.util
import json
import os
import pathlib
import runpy
import shutil
import subprocess
import sys
import types

import pytest

import frozen_host
import Rondaro
from installer_support import FORM_FILES, SAMPLE_FORM, copy_form, load_installer
from support import STANDIN

HOST_MODULES = ("Rondaro", "Oddsmere", "Vistrel")
HOOKS = pathlib.Path(importlib.util.find_spec("_varnel_pyinstaller").origin).parent
# The user's own settings must not reach the frozen program's session.
UNSET = ("VARNEL_SENDER",)

FORM_DATA = [f"--add-data={SAMPLE_FORM / name}:." for name in FORM_FILES]
# The stand-in window draws its chart with matplotlib, which these sessions never open;
# left out, it takes a fifth off the one-folder build and a quarter off the one-file one.
WITHOUT_CHART = ["--exclude-module=matplotlib"]
# The build that shows what the analysis makes of the hook on its own: imageio and its
# numpy are left out to keep it short, PyAutoGUI because its helpers import tkinter
# themselves, which would hide whether the hook brings it in for PIL.ImageTk.
HOOK_ALONE = [f"--exclude-module={name}" for name in (
    "matplotlib", "imageio", "numpy", "pyautogui")]


class Build:
    """One PyInstaller run of the frozen host in a folder of its own: started at once,
    waited for when a test needs its program."""

    def __init__(self, folder, *options):
        folder.mkdir(parents=True)
        self.folder = folder
        self.log = folder / "build.log"
        # PyInstaller's cache and settings stay in the build's folder too.
        env = dict(os.environ, PYINSTALLER_CONFIG_DIR=str(folder / "config"))
        with open(self.log, "w") as log:
            self.process = subprocess.Popen(
                [sys.executable, "-m", "PyInstaller", "--noconfirm", "--name=host",
                 f"--distpath={folder / 'dist'}", f"--workpath={folder / 'work'}",
                 f"--specpath={folder}", *options, frozen_host.__file__],
                stdout=log, stderr=subprocess.STDOUT, cwd=folder, env=env)

    def finished(self):
        """The build's log, once it has ended well."""
        status = self.process.wait(timeout=900)
        log = self.log.read_text()
        assert status == 0, log[-4000:]
        return log

    def output(self, *relative):
        """A path in what the build made, once it has ended well."""
        self.finished()
        return self.folder.joinpath("dist", *relative)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


@pytest.fixture(scope="module")
def builds(tmp_path_factory):
    """Every build of this file, started side by side: each runs mostly on one core."""
    folder = tmp_path_factory.mktemp("freeze")
    without_oddsmere = folder / "host-without-Oddsmere"
    without_oddsmere.mkdir()
    for name in HOST_MODULES:
        if name != "Oddsmere":
            shutil.copy2(STANDIN / f"{name}.py", without_oddsmere)
    started = {
        "one folder": Build(folder / "one-folder", f"--paths={STANDIN}", *FORM_DATA, *WITHOUT_CHART),
        "one file": Build(folder / "one-file", "--onefile", f"--paths={STANDIN}", *FORM_DATA,
                          *WITHOUT_CHART),
        "hook alone": Build(folder / "hook-alone", f"--paths={without_oddsmere}", *HOOK_ALONE),
    }
    yield started
    for build in started.values():
        build.stop()


@pytest.fixture
def unfrozen(tmp_path, monkeypatch):
    """What the frozen host's steps give in this interpreter: the sample form as the
    installer leaves it, the estimate and the session."""
    import Varnel

    form = copy_form(tmp_path / "unfrozen-form")
    monkeypatch.setattr(sys, "_MEIPASS", str(form), raising=False)
    load_installer()
    monkeypatch.setenv("APPDATA", str(tmp_path / "unfrozen"))
    for name in UNSET:
        monkeypatch.delenv(name, raising=False)
    monkeypatch.setattr(Varnel, "time", Varnel.time)  # the host rebinds it
    return {"form": {name: (form / name).read_text() for name in FORM_FILES},
            "estimate": frozen_host.estimate(), "session": frozen_host.session()}


def run_frozen(program, appdata, **environment):
    """Runs the frozen host on the virtual display and returns its report."""
    env = {name: value for name, value in os.environ.items() if name not in UNSET}
    env.update(APPDATA=str(appdata), **environment)
    completed = subprocess.run([str(program)], env=env, cwd=appdata, capture_output=True,
                               text=True, timeout=300)
    assert completed.returncode == 0, completed.stderr
    return json.loads(completed.stdout)


def assert_ran_frozen(report, bundle):
    """The program ran from the bundle, with the modules it bundled, not this interpreter's,
    and read their version from the bundled metadata."""
    assert report["frozen"] is True
    assert report["version"] == importlib.metadata.version("varnel")
    assert pathlib.Path(report["bundle"]) == bundle
    installer = report["installer"]
    assert installer["base_path"] == report["bundle"]
    files = {"Add_strategy_Varnel": installer["file"], **report["modules"]}
    outside = {name: file for name, file in files.items()
               if not pathlib.Path(file).is_relative_to(bundle)}
    assert outside == {}


def assert_played_as_unfrozen(report, unfrozen):
    assert (report["estimate"], report["session"]) == (unfrozen["estimate"], unfrozen["session"])
    session = report["session"]
    assert Rondaro.exact(round(session["balance"], 2)) == decimal.Decimal(session["ledger"])
    assert session["result_lines"] == session["spins"] > 0


def already_present(bundle):
    return [f"Varnel code already present in {bundle / name}; not added again."
            for name in FORM_FILES * 2]


def test_the_hook_names_what_varnel_binds_when_it_loads_and_tkinter():
    import Varnel

    hook = runpy.run_path(str(HOOKS / "hook-Varnel.py"))
    # The namespace holds the modules in the order of the imports, and the class datetime.
    # Its own class, the size limit's error, is none of them.
    bound = [value.__name__ if isinstance(value, types.ModuleType) else value.__module__
             for value in vars(Varnel).values() if isinstance(value, (types.ModuleType, type))
             and value is not Varnel.SizeLimitError]
    assert [name for name in hook["hiddenimports"] if name != "tkinter"] == bound
    assert "tkinter" in hook["hiddenimports"]


def test_a_hook_copied_by_hand_beside_modules_not_installed_bundles_no_metadata(monkeypatch):
    def not_installed(name):
        raise importlib.metadata.PackageNotFoundError(name)

    monkeypatch.setattr(importlib.metadata, "distribution", not_installed)
    hook = runpy.run_path(str(HOOKS / "hook-Varnel.py"))
    assert hook["datas"] == []
    assert "Oddsmere" in hook["hiddenimports"]


def test_the_build_takes_the_hook_from_the_installed_wheel(builds):
    log = builds["one folder"].finished()
    assert [line for line in log.splitlines()
            if "hook-Varnel.py" in line and str(HOOKS) in line], log[-4000:]


def test_a_one_folder_bundle_is_edited_once_and_keeps_its_form(builds, unfrozen, tmp_path):
    program = builds["one folder"].output("host", "host")
    bundle = program.parent / "_internal"
    first = run_frozen(program, tmp_path)
    assert_ran_frozen(first, bundle)
    assert first["installer"]["said"] == []
    assert first["installer"]["form"] == unfrozen["form"]
    assert {name: (bundle / name).read_text() for name in FORM_FILES} == unfrozen["form"]
    assert_played_as_unfrozen(first, unfrozen)

    second = run_frozen(program, tmp_path)
    assert_ran_frozen(second, bundle)
    assert second["installer"]["said"] == already_present(bundle)
    assert second["installer"]["form"] == unfrozen["form"]
    assert_played_as_unfrozen(second, unfrozen)


def test_a_one_file_bundle_edits_a_fresh_copy_of_its_form_at_every_start(
        builds, unfrozen, tmp_path):
    program = builds["one file"].output("host")
    unpacked = tmp_path / "unpacked"
    unpacked.mkdir()
    bundles = []
    for _ in range(2):
        report = run_frozen(program, tmp_path, TMPDIR=str(unpacked))
        bundle = pathlib.Path(report["bundle"])
        assert bundle.parent == unpacked
        assert_ran_frozen(report, bundle)
        assert report["installer"]["said"] == []
        assert report["installer"]["form"] == unfrozen["form"]
        assert_played_as_unfrozen(report, unfrozen)
        bundles.append(bundle)
    assert bundles[0] != bundles[1]
    assert list(unpacked.iterdir()) == [], "the unpacked copy goes when the program exits"


def test_a_host_module_missing_from_the_build_path_is_named_by_pyinstaller(builds):
    log = builds["hook alone"].finished()
    not_found = {name for name in HOST_MODULES if f'Hidden import "{name}" not found' in log}
    assert not_found == {"Oddsmere"}, log[-4000:]


def test_tkinter_is_bundled_for_pil_imagetk_although_pillow_leaves_it_out(builds):
    bundle = builds["hook alone"].output("host", "_internal")
    assert list(bundle.rglob("_tkinter.*")) != []
