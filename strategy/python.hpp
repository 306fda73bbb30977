// Common include of the Varnel module: the C API and pybind11's object layer.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <pybind11/pybind11.h>

namespace varnel {

namespace py = pybind11;

// Raises the Python error that is currently set as a C++ exception, so that one
// catch at the function boundary can hand it back to the interpreter unchanged.
[[noreturn]] inline void throw_python_error() { throw py::error_already_set(); }

// Does what the interpreter's own loop does between instructions, for loops that may
// run long without running any Python code (a host's wheel of plain C code, a session
// that never reaches its goal): other threads get their turn with the interpreter (a
// host's window or timer thread keeps running), and pending signals are handled. The
// handler's exception, KeyboardInterrupt for Ctrl+C, is thrown.
inline void yield_to_interpreter() {
    Py_BEGIN_ALLOW_THREADS
    Py_END_ALLOW_THREADS
    if (PyErr_CheckSignals() < 0) throw_python_error();
}

// Returns a new reference as an object, or throws the error set by the call that failed.
inline py::object steal_or_throw(PyObject* result) {
    if (result == nullptr) throw_python_error();
    return py::reinterpret_steal<py::object>(result);
}

}  // namespace varnel
