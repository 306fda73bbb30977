/*
 * Turns Python numbers into native numbers or plain doubles, and refuses or throws when that
 * fails.
 */
#include "money.hpp"

namespace varnel {

bool to_native(PyObject* object, NativeNumber& number) {
    if (PyFloat_CheckExact(object)) {
        number = {PyFloat_AS_DOUBLE(object), false};
        return true;
    }
    if (PyLong_CheckExact(object) || PyBool_Check(object)) {
        int overflow = 0;
        number = {static_cast<double>(PyLong_AsLongLongAndOverflow(object, &overflow)), true};
        // An int beyond long long sets overflow and is refused, though number has already been
        // overwritten.
        return overflow == 0 && fits_native(number);
    }
    return false;
}

double as_double(const HostNumber& x) {
    const double value = PyFloat_AsDouble(x.ptr());
    // -1.0 is also a legal value, so only a pending error marks failure.
    if (value == -1.0 && PyErr_Occurred()) throw_python_error();
    return value;
}

}  // namespace varnel
