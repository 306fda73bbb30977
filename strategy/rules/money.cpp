/*
 * Reads host money as a double; -1.0 means failure only when a Python error is set.
 */
#include "rules/money.hpp"

namespace varnel {

double as_double(const HostNumber& x) {
    const double value = PyFloat_AsDouble(x.ptr());
    if (value == -1.0 && PyErr_Occurred()) throw_python_error();
    return value;
}

}  // namespace varnel
