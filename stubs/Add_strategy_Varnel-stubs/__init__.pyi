# Type information for the Add_strategy_Varnel extension module, for type checkers and
# editors; the module itself is compiled and carries none. Importing the module installs
# the strategy into the host's form.

import os as os
import sys as sys

# The snippets that the installation adds to the form, the form's folder and its two files.
code1: str
code2: str
code3: str
code4: str
base_path: str
file_path_html: str
file_path_js: str

# Each routine reports a missing anchor or an error on the console and returns nothing.
def add_code_after_line(file_path: str | os.PathLike[str], code_to_add: str, target_line: str) -> None: ...
def add_code_after_two_lines(file_path: str | os.PathLike[str], code_to_add: str, target_line: str) -> None: ...
def add_code_after_three_lines(file_path: str | os.PathLike[str], code_to_add: str, target_line: str) -> None: ...
