"""The Varnel documentation site. The reference is generated from the docstrings of the
installed modules, so `Varnel` must import here: the build runs with the host's modules
(the stand-in host of this tree will do) on the module path and on an X display, as
`bash scripts/docs.sh` and the tests run it."""

import contextlib
import io
import sys
import tempfile

project = "Varnel"
author = "The Varnel developers"
copyright = "the Varnel developers"

extensions = ["myst_parser", "sphinx.ext.autodoc"]
source_suffix = {".md": "markdown"}
exclude_patterns = ["_build"]
root_doc = "index"

html_theme = "furo"
html_title = "Varnel"
highlight_language = "text"
# Every cross-reference must find its target.
nitpicky = True

myst_heading_anchors = 3


def import_installer_quietly():
    """Imports the installer as autodoc would, but on an empty folder of its own: the import
    edits the form it finds, and here there is none to edit. What it prints about the
    missing form is dropped."""
    with tempfile.TemporaryDirectory() as nowhere, contextlib.redirect_stdout(io.StringIO()):
        had_meipass = hasattr(sys, "_MEIPASS")
        saved = getattr(sys, "_MEIPASS", None)
        sys._MEIPASS = nowhere
        try:
            import Add_strategy_Varnel  # noqa: F401
        finally:
            if had_meipass:
                sys._MEIPASS = saved
            else:
                del sys._MEIPASS


import_installer_quietly()
