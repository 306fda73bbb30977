"""The wheel holds the two extension modules and nothing else of the project."""

import pathlib
import subprocess
import sys
import sysconfig
import zipfile

ROOT = pathlib.Path(__file__).resolve().parent.parent


def test_the_wheel_holds_exactly_the_two_extension_modules(tmp_path):
    subprocess.run(
        [sys.executable, "-m", "pip", "wheel", str(ROOT), "--no-deps", "--no-build-isolation",
         "-q", "-w", str(tmp_path)],
        check=True, cwd=ROOT, timeout=900)
    (wheel,) = tmp_path.glob("varnel-*.whl")
    names = zipfile.ZipFile(wheel).namelist()
    payload = sorted(n for n in names if ".dist-info/" not in n)
    suffix = sysconfig.get_config_var("EXT_SUFFIX")
    assert payload == [f"Add_strategy_Varnel{suffix}", f"Varnel{suffix}"]
