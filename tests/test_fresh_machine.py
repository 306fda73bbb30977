"""On a fresh machine the commands that build the modules install what the build and the
virtual display need: the demo's and the benchmarks' commands ask Debian for the
compiler and the build tools as the tests' command does, and ask for nothing that is
already there."""

import os
import shutil
import subprocess

import pytest

from support import ROOT

# The tools the commands run that a fresh Debian machine has: only these are on the
# machine's PATH below, so the compiler, CMake, make and the virtual display are missing.
BASE_TOOLS = ["bash", "cat", "chmod", "cut", "dirname", "git", "grep", "head", "rm", "sha256sum",
              "sort", "tail", "xargs"]

# Stand-ins for the machine: root; a package manager that notes what it is asked and
# installs a package's command (a virtual display that runs its command, for xvfb; one
# that does nothing for the others); and an environment whose interpreter notes what it
# runs.
XVFB_RUN = ('#!/bin/sh\nwhile [ "$1" = -a ] || [ "$1" = -s ]; do\n'
            '    [ "$1" = -s ] && shift\n    shift\ndone\nexec "$@"\n')
APT_GET = """#!/bin/sh
echo "$*" >>"$NOTES/apt-get"
[ "$1" = install ] || exit 0
for package; do
    case $package in
        install|-*) ;;
        xvfb) printf '%s' "$XVFB_RUN" >"$BIN/xvfb-run"; chmod +x "$BIN/xvfb-run" ;;
        *) printf '#!/bin/sh\n' >"$BIN/$package"; chmod +x "$BIN/$package" ;;
    esac
done
"""
FAKES = {"id": "#!/bin/sh\necho 0\n", "apt-get": APT_GET}
NOTING_PYTHON = '#!/bin/sh\necho "$*" >>"$NOTES/python"\n'

COMMANDS = {
    "the demo's": ["scripts/demo.sh", "--quiet"],
    "the benchmarks'": ["scripts/bench.sh"],
}


def fresh_machine(tmp_path, installed=()):
    """A checkout of the commands and a PATH of the base tools, the fakes and the commands
    `installed` beside them; the folder where the fakes note what they were asked."""
    checkout, path, notes = tmp_path / "checkout", tmp_path / "bin", tmp_path / "notes"
    for folder in (checkout / "scripts", path, notes, checkout / ".venv" / "bin"):
        folder.mkdir(parents=True)
    for script in ("setup.sh", "demo.sh", "bench.sh"):
        shutil.copy(ROOT / "scripts" / script, checkout / "scripts")
    for tool in BASE_TOOLS:
        (path / tool).symlink_to(shutil.which(tool))
    for name, text in {**FAKES, **{command: "#!/bin/sh\n" for command in installed}}.items():
        (path / name).write_text(text)
        (path / name).chmod(0o755)
    python = checkout / ".venv" / "bin" / "python"
    python.write_text(NOTING_PYTHON)
    python.chmod(0o755)
    return checkout, path, notes


def run_command(command, checkout, path, notes):
    env = {"PATH": str(path), "HOME": str(checkout), "NOTES": str(notes), "BIN": str(path),
           "XVFB_RUN": XVFB_RUN}
    return subprocess.run(["bash", *command], cwd=checkout, env=env, capture_output=True,
                          text=True, timeout=60)


@pytest.mark.parametrize("command", COMMANDS)
def test_a_command_installs_the_compiler_the_build_tools_and_the_display(command, tmp_path):
    checkout, path, notes = fresh_machine(tmp_path)
    done = run_command(COMMANDS[command], checkout, path, notes)
    assert done.returncode == 0, done.stderr
    assert (notes / "apt-get").read_text().splitlines() == [
        "update -qq", "install -y -qq xvfb xauth g++ cmake make"]
    # Then the modules are built and the script runs.
    assert any(line.startswith("-m pip install -q .[demo]")
               for line in (notes / "python").read_text().splitlines())


@pytest.mark.parametrize("command", COMMANDS)
def test_a_command_asks_for_only_what_is_missing(command, tmp_path):
    checkout, path, notes = fresh_machine(tmp_path, installed=["g++", "make", "xauth"])
    done = run_command(COMMANDS[command], checkout, path, notes)
    assert done.returncode == 0, done.stderr
    assert (notes / "apt-get").read_text().splitlines() == [
        "update -qq", "install -y -qq xvfb cmake"]
    # The next run finds everything there.
    (notes / "apt-get").unlink()
    done = run_command(COMMANDS[command], checkout, path, notes)
    assert done.returncode == 0, done.stderr
    assert not (notes / "apt-get").exists()
