// Common include of both modules: the C API and the object layer over it.
#pragma once

#include "frame/object.hpp"

namespace varnel {

using py::throw_python_error;

// Inside a catch block: the exception being handled, as a Python error. A C++ exception
// that is not one stands for the error the interpreter has set, when it has one; with
// none set, a failed allocation is MemoryError, anything else SystemError.
py::error_already_set current_python_error();

using py::steal_or_throw;

}  // namespace varnel
