"""The modules the documentation covers, in one place: each with how the tests load it,
and the public functions a module binds (its own builtins, not the names it imports).
A module added here must have its reference page, an entry for each of its functions
there, and a session calling each of them on some page."""

import types

import Varnel
from installer_support import copy_installer, load_installer


def installer_without_a_form(folder):
    """The installer loaded from a copy of its file in `folder`, which holds no form: its
    body finds nothing to edit and only says so."""
    return load_installer(copy_installer(folder))


# Each module's name and a loader that takes a folder the load may use.
DOCUMENTED_MODULES = {
    "Varnel": lambda folder: Varnel,
    "Add_strategy_Varnel": installer_without_a_form,
}


def public_functions(module):
    """The names of the functions `module` defines, in the order it binds them."""
    return [name for name, value in vars(module).items()
            if not name.startswith("_") and isinstance(value, types.BuiltinFunctionType)
            and value.__self__ is module]
