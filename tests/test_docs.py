"""The documentation site builds, every warning an error and every cross-reference
resolved, from the installed modules' docstrings; and its reference has an entry for
every public function of each module it documents."""

import os
import subprocess
import sys
import zlib

import pytest

from documented import DOCUMENTED_MODULES, public_functions
from support import ROOT, STANDIN

DOCS = ROOT / "docs"


def inventory(site):
    """The objects the site documents, as `domain:role` -> names, read from the inventory
    Sphinx writes beside the pages (four header lines, then compressed lines of `name
    domain:role priority uri display`)."""
    with open(site / "objects.inv", "rb") as stream:
        for _ in range(4):
            stream.readline()
        lines = zlib.decompress(stream.read()).decode().splitlines()
    objects = {}
    for line in lines:
        name, role = line.split(" ", 2)[:2]
        objects.setdefault(role, set()).add(name)
    return objects


@pytest.fixture(scope="module")
def site(tmp_path_factory):
    """The site built as `scripts/docs.sh` builds it: the installed modules imported with
    the stand-in host on the module path, on the display the tests run on."""
    out = tmp_path_factory.mktemp("site")
    env = {**os.environ, "PYTHONPATH": str(STANDIN)}
    done = subprocess.run(
        [sys.executable, "-m", "sphinx", "-W", "--keep-going", "-n", "-q", "-b", "html",
         "-d", str(out / "doctrees"), str(DOCS), str(out / "html")],
        capture_output=True, text=True, env=env, timeout=600)
    return done, out / "html"


def test_the_site_builds_with_every_warning_an_error(site):
    done, html = site
    assert done.returncode == 0, done.stderr
    assert (html / "index.html").is_file()


@pytest.mark.parametrize("name", DOCUMENTED_MODULES)
def test_the_reference_has_an_entry_for_every_function_of(name, site, tmp_path):
    done, html = site
    assert done.returncode == 0, done.stderr
    module = DOCUMENTED_MODULES[name](tmp_path)
    functions = public_functions(module)
    assert functions, f"{name} binds no function of its own"
    documented = inventory(html).get("py:function", set())
    missing = [function for function in functions if f"{name}.{function}" not in documented]
    assert not missing, f"no reference entry for {', '.join(missing)} of {name}"
    assert (html / "reference" / f"{name}.html").is_file()
