// The boundary between the interpreter and the module's C++: every module function
// runs its body through `guarded`, which turns a thrown error back into the
// interpreter's exception, unchanged, and never lets a C++ exception escape.
#pragma once

#include <exception>
#include <new>

#include "python.hpp"

namespace varnel {

template <class Body>
PyObject* guarded(Body&& body) noexcept {
    try {
        py::object result = body();
        return result.release().ptr();
    } catch (py::error_already_set& error) {
        error.restore();
    } catch (py::builtin_exception& error) {
        error.set_error();
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& error) {
        PyErr_SetString(PyExc_SystemError, error.what());
    } catch (...) {
        PyErr_SetString(PyExc_SystemError, "unexpected C++ exception in Varnel");
    }
    return nullptr;
}

}  // namespace varnel
