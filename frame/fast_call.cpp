#include "frame/fast_call.hpp"

namespace varnel::fast_call_detail {

PyObject* misbehaved_call(PyObject* callable, PyObject* result) noexcept {
    if (result == nullptr) {
        PyErr_Format(PyExc_SystemError, "%R returned NULL without setting an exception", callable);
        return nullptr;
    }
    const py::object dropped = py::object::steal(result);
    // The error left set becomes the cause of the SystemError, as the interpreter has it.
    PyObject* cause = PyErr_GetRaisedException();
    PyErr_Format(PyExc_SystemError, "%R returned a result with an exception set", callable);
    PyObject* error = PyErr_GetRaisedException();
    PyException_SetContext(error, Py_NewRef(cause));
    PyException_SetCause(error, cause);
    PyErr_SetRaisedException(error);
    return nullptr;
}

}  // namespace varnel::fast_call_detail
