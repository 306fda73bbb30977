"""The commands' set-up builds and installs the modules once for the same sources: an
install that the environment's stamp already names is skipped, and made again when a
build input, the extra or the build options changed, after a failed install, and when
asked for with VARNEL_REBUILD=1 or --rebuild."""

import os
import shutil
import subprocess

import pytest

from support import ROOT

# The environment's interpreter in the checkout below: it notes each install asked of it
# and fails while the file "fail" lies beside it.
NOTING_PYTHON = """#!/bin/sh
here=$(dirname "$0")
echo "$*" >>"$here/installs"
[ ! -e "$here/fail" ]
"""


def bash(folder, script, *args, **environment):
    """Runs the script in bash with the set-up sourced, in folder; its output."""
    env = {name: value for name, value in os.environ.items()
           if not name.startswith("VARNEL_")}
    env.update(environment)
    completed = subprocess.run(
        ["bash", "-c", f"set -euo pipefail; source scripts/setup.sh; {script}", "bash", *args],
        cwd=folder, env=env, capture_output=True, text=True, timeout=60)
    return completed


class Checkout:
    """A git checkout with a source, a build file and a test, the commands' set-up, and an
    environment whose interpreter only notes the installs."""

    def __init__(self, folder):
        self.folder = folder
        for name, text in {"strategy/module.cpp": "int module;\n", "pyproject.toml": "[project]\n",
                           "tests/test_module.py": "", ".gitignore": "/.venv/\n"}.items():
            self.write(name, text)
        (folder / "scripts").mkdir()
        shutil.copy(ROOT / "scripts" / "setup.sh", folder / "scripts")
        self.bin = folder / ".venv" / "bin"
        self.bin.mkdir(parents=True)
        (self.bin / "python").write_text(NOTING_PYTHON)
        (self.bin / "python").chmod(0o755)
        for command in (["init", "-q"], ["add", "."],
                        ["-c", "user.name=Test", "-c", "user.email=test@example.org",
                         "commit", "-q", "-m", "start"]):
            subprocess.run(["git", *command], cwd=folder, check=True, capture_output=True)

    def write(self, name, text):
        path = self.folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)

    def install(self, extra="test", *options, **environment):
        """install_project as the commands call it: whether it asked pip to install."""
        installs = self.bin / "installs"
        before = installs.read_text() if installs.exists() else ""
        bash(self.folder, 'install_project "$@" || true', extra, *options, **environment)
        return (installs.read_text() if installs.exists() else "") != before


@pytest.fixture
def checkout(tmp_path):
    return Checkout(tmp_path / "checkout")


# What happens between a first install and the next: whether the next one builds again.
BETWEEN_INSTALLS = {
    "nothing": (lambda c: None, False),
    "a change to a test": (lambda c: c.write("tests/test_module.py", "x = 1\n"), False),
    "a change to a source": (lambda c: c.write("strategy/module.cpp", "int module = 1;\n"), True),
    "a change to a build file": (lambda c: c.write("pyproject.toml", "[project]\nname = 'x'\n"),
                                 True),
    "a new source not yet added to git": (lambda c: c.write("strategy/odds.cpp", "int odds;\n"),
                                          True),
    "a source deleted": (lambda c: (c.folder / "strategy" / "module.cpp").unlink(), True),
    "a new file ignored by git": (lambda c: c.write(".venv/lib/site.py", ""), False),
}


@pytest.mark.parametrize("change", BETWEEN_INSTALLS)
def test_an_install_is_made_again_only_after_a_change_to_a_build_input(checkout, change):
    make_change, builds_again = BETWEEN_INSTALLS[change]
    assert checkout.install()
    make_change(checkout)
    assert checkout.install() == builds_again
    assert not checkout.install()


def test_another_extra_installs_once_and_both_stay_installed(checkout):
    assert checkout.install("demo")
    assert checkout.install("test")
    assert not checkout.install("demo")
    assert not checkout.install("test")


def test_other_build_options_build_again(checkout):
    assert checkout.install("test")
    assert checkout.install("test", "-C", "cmake.define.VARNEL_SANITIZE=ON")
    assert not checkout.install("test", "-C", "cmake.define.VARNEL_SANITIZE=ON")
    assert checkout.install("test")


def test_a_failed_install_is_made_again(checkout):
    (checkout.bin / "fail").touch()
    assert checkout.install()
    (checkout.bin / "fail").unlink()
    assert checkout.install()
    assert not checkout.install()


def test_varnel_rebuild_builds_again_with_the_sources_unchanged(checkout):
    assert checkout.install()
    assert checkout.install(VARNEL_REBUILD="1")
    assert not checkout.install()


def test_outside_a_git_checkout_every_install_builds(checkout):
    shutil.rmtree(checkout.folder / ".git")
    assert checkout.install()
    assert checkout.install()


def test_the_rebuild_flag_is_taken_out_of_the_arguments_and_asks_for_a_rebuild(checkout):
    completed = bash(checkout.folder,
                     'take_rebuild_flag "$@"; printf "<%s>" "${ARGS[@]}"; echo " $VARNEL_REBUILD"',
                     "-k", "odds and not slow", "--rebuild", "-q")
    assert completed.stdout == "<-k><odds and not slow><-q> 1\n", completed.stderr
