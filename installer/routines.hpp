// The installer's routines as the interpreter calls them, and the installation that
// the module body runs with them.
#pragma once

#include "python.hpp"

namespace varnel {

// Line-anchored insertion (file_path, code_to_add, target_line, by position or keyword).
PyObject* add_code_after_line(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames);
PyObject* add_code_after_two_lines(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                                   PyObject* kwnames);
PyObject* add_code_after_three_lines(PyObject* module, PyObject* const* args,
                                     Py_ssize_t nargs, PyObject* kwnames);

extern const char add_code_after_line_doc[];
extern const char add_code_after_two_lines_doc[];
extern const char add_code_after_three_lines_doc[];

// Whether the text file at file_path holds text; false when it cannot be read as text.
bool file_holds(py::handle module, py::handle file_path, py::handle text);

// The module body after its imports and routines: binds the snippets and the form's
// paths, then makes the four insertions into the host's form.
void install(py::handle module);

}  // namespace varnel
