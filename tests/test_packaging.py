"""The wheel holds the two extension modules, the package varnel_odds with the third one
inside it, their stub-only packages and the PyInstaller hook package, and registers the
hooks under PyInstaller's entry point; nothing else of the project. Its metadata gives the
licence, the authors, the classifiers, a one-line summary and the README as the
description; the version, written once in pyproject.toml, is the modules' `__version__`.
The wheel command repairs it into a manylinux wheel, which installs into a fresh
environment and imports, varnel_odds and its command line with no host and no display."""

import configparser
import email.parser
import importlib.metadata
import json
import os
import pathlib
import re
import subprocess
import sys
import sysconfig
import tomllib
import zipfile

import pytest
import trove_classifiers

import Varnel
import varnel_odds
from support import ROOT, STANDIN, without_a_host

SUFFIX = sysconfig.get_config_var("EXT_SUFFIX")
PAYLOAD = [
    "Add_strategy_Varnel-stubs/__init__.pyi", f"Add_strategy_Varnel{SUFFIX}",
    "Varnel-stubs/__init__.pyi", f"Varnel{SUFFIX}",
    "_varnel_pyinstaller/__init__.py", "_varnel_pyinstaller/hook-Varnel.py",
    "varnel_odds-stubs/__init__.pyi",
    "varnel_odds/__init__.py", "varnel_odds/__main__.py", "varnel_odds/_cards.py",
    f"varnel_odds/_odds{SUFFIX}", "varnel_odds/_options.py"]


@pytest.fixture(scope="module")
def plain_wheel(tmp_path_factory):
    """The wheel of the README's command, `pip wheel . --no-deps`."""
    folder = tmp_path_factory.mktemp("plain")
    subprocess.run(
        [sys.executable, "-m", "pip", "wheel", str(ROOT), "--no-deps", "--no-build-isolation",
         "-q", "-w", str(folder)],
        check=True, cwd=ROOT, timeout=900)
    (wheel,) = folder.iterdir()
    return wheel


@pytest.fixture(scope="module")
def repaired_wheel(tmp_path_factory):
    """What scripts/build-wheel.sh leaves in its folder, built with this environment."""
    folder = tmp_path_factory.mktemp("dist")
    env = {**os.environ, "VARNEL_VENV": sys.prefix, "VARNEL_DIST": str(folder)}
    subprocess.run(["bash", "scripts/build-wheel.sh", "-q", "--no-build-isolation"],
                   check=True, cwd=ROOT, env=env, timeout=900)
    (wheel,) = folder.iterdir()
    return wheel


def metadata(wheel):
    """The wheel's core metadata, as an e-mail message: its fields and its description."""
    archive = zipfile.ZipFile(wheel)
    (name,) = [n for n in archive.namelist() if n.endswith(".dist-info/METADATA")]
    return email.parser.Parser().parsestr(archive.read(name).decode())


def payload(wheel):
    """The files of the wheel but its metadata (auditwheel adds entries for folders)."""
    return sorted(name for name in zipfile.ZipFile(wheel).namelist()
                  if ".dist-info/" not in name and not name.endswith("/"))


def test_the_wheel_holds_the_modules_their_stubs_and_the_hook_package(plain_wheel):
    assert payload(plain_wheel) == PAYLOAD


def test_the_wheel_registers_the_hooks_under_pyinstallers_entry_point(plain_wheel):
    archive = zipfile.ZipFile(plain_wheel)
    (entry_points,) = [n for n in archive.namelist() if n.endswith(".dist-info/entry_points.txt")]
    groups = configparser.ConfigParser()
    groups.optionxform = str
    groups.read_string(archive.read(entry_points).decode())
    assert {name: dict(groups[name]) for name in groups.sections()} == {
        "pyinstaller40": {"hook-dirs": "_varnel_pyinstaller:get_hook_dirs"}}


def test_the_wheel_command_repairs_the_wheel_into_a_manylinux_one_with_nothing_added(
        repaired_wheel):
    name = re.fullmatch(r"varnel-[^-]+-cp312-cp312-(?P<tag>manylinux_\d+_\d+_x86_64)\.whl",
                        repaired_wheel.name)
    assert name, repaired_wheel.name
    shown = subprocess.run([pathlib.Path(sys.executable).parent / "auditwheel", "show",
                            str(repaired_wheel)], capture_output=True, text=True, check=True)
    consistent = re.search(r'consistent\s+with\s+the\s+following\s+platform\s+tag:\s+"([^"]+)"',
                           shown.stdout)
    assert consistent and consistent[1] == name["tag"], shown.stdout
    assert payload(repaired_wheel) == PAYLOAD


def test_the_repaired_wheel_installs_into_a_fresh_environment_and_imports(
        repaired_wheel, tmp_path):
    environment = tmp_path / "fresh"
    subprocess.run([sys.executable, "-m", "venv", str(environment)], check=True, timeout=300)
    python = environment / "bin" / "python"
    subprocess.run([python, "-m", "pip", "install", "-q", str(repaired_wheel)],
                   check=True, timeout=900)
    form = tmp_path / "no_form"
    form.mkdir()
    code = ("import importlib.metadata, json, sys\n"
            f"sys._MEIPASS = {str(form)!r}\n"
            "import Add_strategy_Varnel, Varnel\n"
            "print(json.dumps({'files': [Varnel.__file__, Add_strategy_Varnel.__file__],\n"
            "                  'version': importlib.metadata.version('varnel'),\n"
            "                  'module_version': Varnel.__version__,\n"
            "                  'odds': Varnel.Varnel_Odds(1, 100, 20, 60, 500, False)['Won']}))\n")
    env = {**os.environ, "PYTHONPATH": str(STANDIN)}
    completed = subprocess.run([python, "-c", code], capture_output=True, text=True, env=env,
                               cwd=tmp_path, timeout=300)
    assert completed.returncode == 0, completed.stderr
    report = json.loads(completed.stdout.splitlines()[-1])
    site = pathlib.Path(subprocess.run(
        [python, "-c", "import sysconfig; print(sysconfig.get_paths()['platlib'])"],
        capture_output=True, text=True, check=True).stdout.strip())
    assert [pathlib.Path(file).parent for file in report["files"]] == [site, site]
    assert report["version"] == importlib.metadata.version("varnel")
    assert report["module_version"] == report["version"]
    assert 0 < report["odds"] < 100
    assert (site / "Varnel-stubs" / "__init__.pyi").is_file()
    assert (site / "varnel_odds-stubs" / "__init__.pyi").is_file()

    # The odds without a host: no stand-in on the path, no display, no matplotlib.
    code = ("import json, sys, varnel_odds\n"
            "print(json.dumps({'file': varnel_odds._odds.__file__,\n"
            "                  'version': varnel_odds.__version__,\n"
            "                  'odds': varnel_odds.Varnel_Odds(1, 100, 20, 60, 500, False),\n"
            "                  'host': sorted({'Rondaro', 'pyautogui', 'Varnel'} & set(sys.modules))}))\n")
    completed = subprocess.run([python, "-c", code], capture_output=True, text=True,
                               env=without_a_host(), cwd=tmp_path, timeout=300)
    assert completed.returncode == 0, completed.stderr
    report = json.loads(completed.stdout)
    assert pathlib.Path(report["file"]).parent == site / "varnel_odds"
    assert report["version"] == varnel_odds.__version__
    assert report["odds"] == Varnel.Varnel_Odds(1, 100, 20, 60, 500, False)
    assert report["host"] == []
    command = [python, "-m", "varnel_odds", "1", "100", "20", "60"]
    cards = subprocess.run(command, capture_output=True, text=True, env=without_a_host(),
                           cwd=tmp_path, timeout=300)
    assert cards.returncode == 0, cards.stderr
    assert "  Won:          44.18 %, ends +23.00 EUR on average" in cards.stdout.splitlines()
    picture = subprocess.run([*command, "--picture", "odds.png"], capture_output=True, text=True,
                             env=without_a_host(), cwd=tmp_path, timeout=300)
    assert (picture.returncode, picture.stdout) == (2, "")
    assert picture.stderr == (
        "python -m varnel_odds: error: argument --picture: the picture needs matplotlib (No "
        "module named 'matplotlib'); install it with pip install 'varnel[picture]'\n")


def test_the_version_is_the_projects_one_version_as_the_distribution_and_the_modules_give_it():
    project = tomllib.loads((ROOT / "pyproject.toml").read_text())["project"]
    assert "version" not in project.get("dynamic", [])
    assert isinstance(Varnel.__version__, str)
    assert Varnel.__version__ == importlib.metadata.version("varnel") == project["version"]
    assert varnel_odds.__version__ == varnel_odds._odds.__version__ == project["version"]


def test_the_wheel_is_mit_licensed_by_its_spdx_expression_with_the_licence_file(plain_wheel):
    fields = metadata(plain_wheel)
    assert fields.get_all("License-Expression") == ["MIT"]
    assert fields.get_all("License-File") == ["LICENSE"]
    # The expression replaces the free-text field and the licence classifiers.
    assert fields.get("License") is None
    assert not [c for c in fields.get_all("Classifier") if c.startswith("License ::")]
    archive = zipfile.ZipFile(plain_wheel)
    (licence,) = [n for n in archive.namelist() if n.endswith(".dist-info/licenses/LICENSE")]
    text = archive.read(licence).decode()
    assert text.startswith("MIT License\n")
    assert "Copyright (c) 2026 The Varnel developers\n" in text
    assert text == (ROOT / "LICENSE").read_text()


def test_the_wheel_names_its_authors_and_sums_itself_up_in_one_line(plain_wheel):
    fields = metadata(plain_wheel)
    assert fields["Author"] == "The Varnel developers"
    summary = fields["Summary"]
    assert summary and "\n" not in summary and len(summary) < 200
    assert fields["Description-Content-Type"] == "text/markdown"
    assert fields.get_payload().strip() == (ROOT / "README.md").read_text().strip()


# What the classifiers must say of the modules, each by one classifier at least.
CLASSIFIED = {
    "the interpreter's version": "Programming Language :: Python :: 3.12",
    "the language they are written in": "Programming Language :: C++",
    "an operating system": "Operating System :: ",
    "a topic": "Topic :: ",
}


def test_every_classifier_is_one_the_package_index_knows(plain_wheel):
    classifiers = metadata(plain_wheel).get_all("Classifier")
    assert set(classifiers) - trove_classifiers.classifiers == set()
    assert not set(classifiers) & set(trove_classifiers.deprecated_classifiers)


@pytest.mark.parametrize("what", CLASSIFIED)
def test_the_classifiers_name(what, plain_wheel):
    classifiers = metadata(plain_wheel).get_all("Classifier")
    assert any(classifier.startswith(CLASSIFIED[what]) for classifier in classifiers)
