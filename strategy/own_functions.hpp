// Calls between the module's own functions. A function finds its sibling by name in
// the namespace at every call, like any other global; while the name is still bound
// to the module's own builtin, the caller runs the sibling's body directly on the
// arguments it already holds, without a call through the interpreter.
#pragma once

#include <array>
#include <cstddef>

#include "python.hpp"

namespace varnel {

// A METH_FASTCALL | METH_KEYWORDS function as the method table stores it.
using FastFunction = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);

inline PyCFunction method_pointer(FastFunction function) noexcept {
    // Through void (*)(), the one function type that converts to any other silently.
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

// Whether `found` is this module's own builtin for `function`.
inline bool is_own_function(PyObject* found, PyObject* module, FastFunction function) noexcept {
    return PyCFunction_Check(found) && PyCFunction_GET_FUNCTION(found) == method_pointer(function) &&
           PyCFunction_GET_SELF(found) == module;
}

// `callable(*arguments)`, all by position.
template <std::size_t N>
py::object call_positionally(py::handle callable, const std::array<PyObject*, N>& arguments) {
    return steal_or_throw(PyObject_Vectorcall(callable.ptr(), arguments.data(), N, nullptr));
}

}  // namespace varnel
