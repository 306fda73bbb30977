// The boundary between the interpreter and the module's C++: every module function
// runs its body through `guarded`, which turns a thrown error back into the
// interpreter's exception, unchanged, and never lets a C++ exception escape.
#pragma once

#include "frame/python.hpp"

namespace varnel {

template <class Body>
PyObject* guarded(Body&& body) noexcept {
    try {
        py::object result = body();
        return result.release().ptr();
    } catch (...) {
        current_python_error().restore();
    }
    return nullptr;
}

}  // namespace varnel
