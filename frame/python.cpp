#include "frame/python.hpp"

#include <cstring>
#include <exception>
#include <new>

namespace varnel {

namespace {

// pybind11's words for an object it could not make.
bool is_failed_allocation(const std::exception& error) {
    return std::strncmp(error.what(), "Could not allocate", 18) == 0;
}

}  // namespace

py::error_already_set current_python_error() {
    try {
        throw;
    } catch (py::error_already_set& error) {
        return error;
    } catch (py::builtin_exception& error) {
        if (!PyErr_Occurred()) error.set_error();
    } catch (const std::bad_alloc&) {
        if (!PyErr_Occurred()) PyErr_NoMemory();
    } catch (const std::exception& error) {
        if (!PyErr_Occurred()) {
            if (is_failed_allocation(error))
                PyErr_NoMemory();
            else
                PyErr_SetString(PyExc_SystemError, error.what());
        }
    } catch (...) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "unexpected C++ exception");
    }
    return py::error_already_set();
}

}  // namespace varnel
