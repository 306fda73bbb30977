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
