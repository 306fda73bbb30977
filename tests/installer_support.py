"""What the installer tests share: the installed module loaded afresh (its body runs on
every load), the sample host form, and the snippets and anchors as the form receives them."""

import importlib.util
import pathlib
import shutil

from support import ROOT

SAMPLE_FORM = ROOT / "standin" / "sample_form"
FORM_FILES = ("index.html", "scripts.js")
ROUTINES = ["add_code_after_line", "add_code_after_two_lines", "add_code_after_three_lines"]

# The installed extension module's file, found without importing (importing it runs the
# installation).
INSTALLED = pathlib.Path(importlib.util.find_spec("Add_strategy_Varnel").origin)


def load_installer(module_file=INSTALLED):
    """Loads the module from module_file as a new module object: the body runs again."""
    spec = importlib.util.spec_from_file_location("Add_strategy_Varnel", module_file)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def copy_form(folder):
    """A copy of the sample host form in folder; the fixture itself is never edited."""
    folder.mkdir(parents=True, exist_ok=True)
    for name in FORM_FILES:
        shutil.copyfile(SAMPLE_FORM / name, folder / name)
    return folder


def copy_installer(folder):
    """A copy of the installed module's file in folder, so that it finds the form there."""
    folder.mkdir(parents=True, exist_ok=True)
    return pathlib.Path(shutil.copy2(INSTALLED, folder / INSTALLED.name))


def snippet(*rows):
    """A newline, then each (spaces, text) row indented and ended by a newline."""
    return "\n" + "".join(" " * spaces + text + "\n" for spaces, text in rows)


CODE1 = snippet((44, '<option value="Varnel">Qor Varnel</option>'))
CODE2 = snippet((0, "toggleVarnelOptions();"))
CODE3 = snippet(
    (0, "function toggleVarnelOptions() {"),
    (4, "var strategyDropdown = document.getElementById('option_menu_strategy');"),
    (4, "var varnelOptions = document.getElementById('varnel_container');"),
    (4, "var varnelSelect = document.getElementById('option_menu_varnel'); "),
    (0, ""),
    (4, "strategyDropdown.addEventListener('change', function() {"),
    (8, "if (this.value === 'Varnel') {"),
    (12, "varnelOptions.classList.remove('hidden');"),
    (12, "varnelSelect.setAttribute('required', 'required');"),
    (8, "} else {"),
    (12, "varnelOptions.classList.add('hidden');"),
    (12, "varnelSelect.removeAttribute('required');"),
)
CODE4 = snippet(
    (36, '<div id="varnel_container" class="hidden">'),
    (40, '<select id="option_menu_varnel" name="option_menu_varnel" >'),
    (44, '<option value="" disabled selected>Select a Varnel option:</option>'),
    (44, '<option value="V1">1-18 + Even + 1st two dozens</option>'),
    (44, '<option value="V2">19-36 + Odd + 2nd two dozens</option>'),
    (40, "</select> "),
)

STRATEGY_ENTRY = '<option value="Orvendel">Orvendel</option> '
TOGGLE_CALL = "toggleBrennOptions();"
INPUT_LINE = " " * 40 + (
    '<input type="number" id="tessaryRun_center_input" name="tessaryRun_center" '
    'placeholder="Your tessary pick" min="1" max="36">')
INPUT_RESET = 'tessaryPickInput.value = "";'
