// The with-statement over a file object: `with manager as stream: return body(stream)`.
#pragma once

#include "frame/names.hpp"
#include "frame/python.hpp"

namespace varnel {

// Runs body(stream) with the with-statement's protocol: __exit__ sees the exception of
// the body, and a true answer swallows it.
template <class Body>
py::object with_open(py::object manager, Body&& body) {
    py::object type = py::borrow(reinterpret_cast<PyObject*>(Py_TYPE(manager.ptr())));
    py::object exit = type.attr(names::dunder_exit);
    py::object stream = type.attr(names::dunder_enter)(manager);
    py::object result;
    try {
        result = body(stream);
    } catch (...) {
        py::error_already_set error = current_python_error();
        // An error raised by C code with no Python frame in between has no traceback.
        py::object trace = error.trace() ? error.trace() : py::none();
        py::object suppressed = exit(manager, error.type(), error.value(), trace);
        // The truth test of the answer can raise too; its error then replaces the body's.
        const int truth = PyObject_IsTrue(suppressed.ptr());
        if (truth < 0) throw_python_error();
        if (truth == 0) throw error;
        return py::none();
    }
    exit(manager, py::none(), py::none(), py::none());
    return result;
}

}  // namespace varnel
