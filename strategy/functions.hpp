// The module's functions as the interpreter calls them: each receives the module
// object first, so every name it uses can be found in the module's namespace.
#pragma once

#include "python.hpp"

namespace varnel {

// Form data (one positional argument each).
PyObject* read_data_from_file(PyObject* module, PyObject* file_path);
PyObject* process_glory_four(PyObject* module, PyObject* data);

extern const char read_data_from_file_doc[];
extern const char process_glory_four_doc[];

// The live session (all parameters positional-or-keyword).
PyObject* Varnel_Strategy(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames);

extern const char Varnel_Strategy_doc[];

}  // namespace varnel
