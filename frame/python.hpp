// Common include of both modules: the C API and pybind11's object layer.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <pybind11/pybind11.h>

namespace varnel {

namespace py = pybind11;

// Raises the Python error that is currently set as a C++ exception, so that one
// catch at the function boundary can hand it back to the interpreter unchanged.
[[noreturn]] inline void throw_python_error() { throw py::error_already_set(); }

// Inside a catch block: the exception being handled, as a Python error. A C++ exception
// that is not one already stands for the error the interpreter has set, when it has one:
// pybind11 reports a failed allocation of a new object as a plain exception, after the
// interpreter has set its MemoryError. With none set, a failed allocation is
// MemoryError, anything else SystemError.
py::error_already_set current_python_error();

// Returns a new reference as an object, or throws the error set by the call that failed.
inline py::object steal_or_throw(PyObject* result) {
    if (result == nullptr) throw_python_error();
    return py::reinterpret_steal<py::object>(result);
}

}  // namespace varnel
