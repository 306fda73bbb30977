/*
 * Sorts a Python number into NaN, negative, zero and infinite flags. read_number tries float, then
 * int, straight from the stored value, and after them Decimal and Fraction, whose types
 * loaded_type looks up among the modules already imported. A type that isn't found matches
 * nothing, and a value that fits none of the four comes back with known false.
 */
#include "frame/number_reading.hpp"

#include <cmath>

#include "frame/names.hpp"
#include "frame/operations.hpp"

namespace varnel {

namespace names {
const Name decimal{"decimal"}, Decimal{"Decimal"}, fractions{"fractions"}, Fraction{"Fraction"};
const Name is_nan{"is_nan"}, is_infinite{"is_infinite"}, is_signed{"is_signed"},
    is_zero{"is_zero"}, numerator{"numerator"}, fget{"fget"};
}  // namespace names

py::object loaded_type(const Name& module, const Name& name) {
    const py::object owner = py::object::steal(PyImport_GetModule(module));
    if (!owner) {
        if (PyErr_Occurred()) throw_python_error();
        return {};
    }
    py::object type = py::object::steal(PyObject_GetAttr(owner.ptr(), name));
    // A module without the attribute counts as having no such type: the error is dropped and the
    // empty object makes is_of_type false.
    if (!type) PyErr_Clear();
    return type;
}

namespace {

// By the value's type alone, so that nothing of the value runs.
bool is_of_type(py::handle value, const py::object& type) {
    return type && PyType_Check(type.ptr()) &&
           PyType_IsSubtype(Py_TYPE(value.ptr()), reinterpret_cast<PyTypeObject*>(type.ptr()));
}

NumberReading of_double(double value) {
    // Both comparisons are false for NaN; -0.0 gives zero true and negative false.
    return {true, std::isnan(value), value < 0.0, value == 0.0, std::isinf(value)};
}

// A Decimal by the methods of the Decimal type itself.
NumberReading of_decimal(py::handle value, const py::object& decimal) {
    auto asks = [&](const Name& method) { return truth(decimal.attr(method)(value)); };
    NumberReading reading{true, asks(names::is_nan), false, false, asks(names::is_infinite)};
    if (reading.nan) return reading;
    reading.zero = asks(names::is_zero);
    // is_signed is also true for Decimal('-0'), so zero is asked first: -0 reads as zero and not
    // negative, as it does for a float.
    reading.negative = !reading.zero && asks(names::is_signed);
    return reading;
}

// A Fraction by its numerator, as the Fraction type itself reads it.
NumberReading of_fraction(py::handle value, const py::object& fraction) {
    // numerator is a property, so its getter is taken from the type and called on the value, which
    // bypasses a subclass's override.
    const py::object numerator = fraction.attr(names::numerator).attr(names::fget)(value);
    const int sign = _PyLong_Sign(numerator.ptr());
    return {true, false, sign < 0, sign == 0, false};
}

}  // namespace

NumberReading read_number(py::handle value) {
    PyObject* object = value.ptr();
    if (PyFloat_Check(object)) return of_double(PyFloat_AS_DOUBLE(object));
    if (PyLong_Check(object)) {
        const int sign = _PyLong_Sign(object);
        return {true, false, sign < 0, sign == 0, false};
    }
    if (const py::object decimal = loaded_type(names::decimal, names::Decimal);
        is_of_type(value, decimal))
        return of_decimal(value, decimal);
    if (const py::object fraction = loaded_type(names::fractions, names::Fraction);
        is_of_type(value, fraction))
        return of_fraction(value, fraction);
    return {};
}

}  // namespace varnel
