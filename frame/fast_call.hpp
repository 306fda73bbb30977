// callable() for the hottest call of the module, the host's wheel once a spin: through
// the callable's own vectorcall entry when it has one, as the interpreter's call
// instructions do, with the interpreter's check of the result. The public call
// functions cost a measurable share of a spin here: they are not inlined, and look the
// thread state up again for every call.
#pragma once

#include "frame/python.hpp"

namespace varnel {

namespace fast_call_detail {

// A result that came with an error set, or a failure without one: the callee's fault,
// a SystemError as the interpreter makes it.
PyObject* misbehaved_call(PyObject* callable, PyObject* result) noexcept;

}  // namespace fast_call_detail

// Calls of one thread: the thread state is looked up once.
class FastCalls {
public:
    FastCalls() noexcept : thread_(PyThreadState_Get()) {}

    PyObject* call_without_arguments(PyObject* callable) const noexcept {
        PyTypeObject* type = Py_TYPE(callable);
        if (!PyType_HasFeature(type, Py_TPFLAGS_HAVE_VECTORCALL))
            return PyObject_CallNoArgs(callable);
        const vectorcallfunc function = *reinterpret_cast<vectorcallfunc*>(
            reinterpret_cast<char*>(callable) + type->tp_vectorcall_offset);
        if (function == nullptr) return PyObject_CallNoArgs(callable);
        PyObject* result = function(callable, nullptr, 0, nullptr);
        // What PyErr_Occurred() reads, from the thread state already at hand.
        const bool error_set = thread_->current_exception != nullptr;
        if ((result == nullptr) == error_set) return result;
        return fast_call_detail::misbehaved_call(callable, result);
    }

private:
    PyThreadState* thread_;
};

}  // namespace varnel
