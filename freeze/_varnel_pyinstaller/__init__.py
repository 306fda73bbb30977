"""PyInstaller's hooks for the Varnel modules, found through the `pyinstaller40`
entry point `hook-dirs` of the installed wheel."""

import os


def get_hook_dirs():
    return [os.path.dirname(__file__)]
