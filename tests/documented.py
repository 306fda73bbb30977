"""The modules the documentation covers, in one place: each with how the tests load it,
and the public functions a module binds (its own builtins, not the names it imports).
A module added here must have its reference page, an entry for each of its functions
there, and a session calling each of them on some page."""

import types

import Varnel
import varnel_odds
from installer_support import copy_installer, load_installer


def installer_without_a_form(folder):
    """The installer loaded from a copy of its file in `folder`, which holds no form: its
    body finds nothing to edit and only says so."""
    return load_installer(copy_installer(folder))


# Each module's name and a loader that takes a folder the load may use.
DOCUMENTED_MODULES = {
    "Varnel": lambda folder: Varnel,
    "varnel_odds": lambda folder: varnel_odds,
    "Add_strategy_Varnel": installer_without_a_form,
}


def public_functions(module):
    """The names of the functions `module` defines, in the order it binds them: those of a
    package are its compiled modules' (varnel_odds's are varnel_odds._odds's)."""
    return [name for name, value in vars(module).items()
            if not name.startswith("_") and isinstance(value, types.BuiltinFunctionType)
            and defined_in(value.__self__, module)]


def defined_in(owner, module):
    return owner is module or getattr(owner, "__name__", "").startswith(module.__name__ + ".")
