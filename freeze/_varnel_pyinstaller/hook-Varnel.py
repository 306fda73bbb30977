# PyInstaller's hook for the Varnel module: what a frozen host needs of it that the
# analysis cannot find by itself.

import importlib.metadata

from PyInstaller.utils.hooks import copy_metadata

# Varnel imports its host modules and libraries from C when it loads, where PyInstaller's
# analysis cannot see them: every one is named here, in the order of the imports.
hiddenimports = [
    "Rondaro",
    "time",
    "datetime",
    "os",
    "Oddsmere",
    "PIL.Image",
    "PIL.ImageTk",
    # Pillow's own hook leaves tkinter out unless something else asks for it, and
    # PIL.ImageTk cannot load without it.
    "tkinter",
    "imageio.v3",
    "json",
    "random",
    "math",
    "pyautogui",
    "Vistrel",
    "threading",
]

# The distribution's metadata, so that importlib.metadata.version("varnel") answers in the
# frozen program. Modules copied by hand, with this hook beside them, come without it.
try:
    datas = copy_metadata("varnel")
except importlib.metadata.PackageNotFoundError:
    datas = []
