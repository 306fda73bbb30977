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

// Simulation and estimates (METH_FASTCALL | METH_KEYWORDS, all parameters required).
PyObject* Varnel_Simulator(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames);
PyObject* Varnel_Percentage(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames);
PyObject* Varnel_Optimal_Base_Unit(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                                   PyObject* kwnames);

extern const char Varnel_Simulator_doc[];
extern const char Varnel_Percentage_doc[];
extern const char Varnel_Optimal_Base_Unit_doc[];

}  // namespace varnel
