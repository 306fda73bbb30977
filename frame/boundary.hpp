// The boundary between the interpreter and the module's C++: every module function
// runs its body through `guarded` (a module's exec function its steps through
// `guarded_step`), which turns a thrown error back into the interpreter's exception,
// unchanged, and never lets a C++ exception escape.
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

// The same boundary around a step of a module's exec function, which answers with a
// status: 0, or -1 with the error set.
template <class Step>
int guarded_step(Step&& step) noexcept {
    try {
        step();
        return 0;
    } catch (...) {
        current_python_error().restore();
    }
    return -1;
}

}  // namespace varnel
