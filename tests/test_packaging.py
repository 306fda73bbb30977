"""The wheel holds the two extension modules and the PyInstaller hook package, and
registers the hooks under PyInstaller's entry point; nothing else of the project."""

import configparser
import pathlib
import subprocess
import sys
import sysconfig
import zipfile

ROOT = pathlib.Path(__file__).resolve().parent.parent


def test_the_wheel_holds_the_two_extension_modules_and_the_hook_package(tmp_path):
    subprocess.run(
        [sys.executable, "-m", "pip", "wheel", str(ROOT), "--no-deps", "--no-build-isolation",
         "-q", "-w", str(tmp_path)],
        check=True, cwd=ROOT, timeout=900)
    (wheel,) = tmp_path.glob("varnel-*.whl")
    archive = zipfile.ZipFile(wheel)
    names = archive.namelist()
    payload = sorted(n for n in names if ".dist-info/" not in n)
    suffix = sysconfig.get_config_var("EXT_SUFFIX")
    assert payload == [
        f"Add_strategy_Varnel{suffix}", f"Varnel{suffix}",
        "_varnel_pyinstaller/__init__.py", "_varnel_pyinstaller/hook-Varnel.py"]

    (entry_points,) = [n for n in names if n.endswith(".dist-info/entry_points.txt")]
    groups = configparser.ConfigParser()
    groups.optionxform = str
    groups.read_string(archive.read(entry_points).decode())
    assert {name: dict(groups[name]) for name in groups.sections()} == {
        "pyinstaller40": {"hook-dirs": "_varnel_pyinstaller:get_hook_dirs"}}
