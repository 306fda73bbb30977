// Argument binding for module functions whose parameters are all required and may
// be given by position or by keyword (METH_FASTCALL | METH_KEYWORDS), with the
// interpreter's TypeError for a missing, extra, repeated or unknown argument.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "frame/python.hpp"

namespace varnel {

void bind_arguments(const char* function, std::span<const char* const> parameters,
                    PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    std::span<PyObject*> bound);

// The bound arguments, in parameter order, as borrowed references valid for the call.
template <std::size_t N>
std::array<PyObject*, N> bind_arguments(const char* function,
                                        const std::array<const char*, N>& parameters,
                                        PyObject* const* args, Py_ssize_t nargs,
                                        PyObject* kwnames) {
    std::array<PyObject*, N> bound{};
    bind_arguments(function, parameters, args, nargs, kwnames, bound);
    return bound;
}

}  // namespace varnel
