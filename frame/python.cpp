/*
 * Turns the C++ exception in flight into a Python error by rethrowing it and choosing by its type,
 * so it must be called while one is being handled.
 */
#include "frame/python.hpp"

#include <exception>
#include <new>

namespace varnel {

py::error_already_set current_python_error() {
    try {
        throw;
    } catch (py::error_already_set& error) {
        return error;
    } catch (const std::bad_alloc&) {
        if (!PyErr_Occurred()) PyErr_NoMemory();
    } catch (const std::exception& error) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, error.what());
    } catch (...) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "unexpected C++ exception");
    }
    // Takes the pending error out of the interpreter again.
    return py::error_already_set();
}

}  // namespace varnel
