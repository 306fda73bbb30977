// Money values as the rules compute with them. The same rules run on two kinds of
// money: the host's own numbers (HostNumber: the interpreter's arithmetic, comparisons
// and round() of whatever type they are), and native numbers (NativeNumber: the exact
// doubles that stand for the interpreter's floats and small ints).
#pragma once

#include <cmath>

#include "engine/native_money.hpp"
#include "frame/operations.hpp"
#include "frame/python.hpp"
#include "rules/rounding.hpp"

namespace varnel {

// A money value as the host passed it, or as the interpreter computed it from such
// values: each operation is the one a Python expression makes, and a comparison is
// tested as `if` tests it (no identity shortcut).
class HostNumber {
public:
    HostNumber() = default;
    HostNumber(py::object value) : value_(std::move(value)) {}
    HostNumber(py::handle value) : value_(py::borrow(value)) {}

    const py::object& object() const { return value_; }
    PyObject* ptr() const { return value_.ptr(); }
    // A host number goes to a Python call as the object it is.
    operator py::handle() const { return value_; }

private:
    py::object value_;
};

// The object layer's arithmetic, and its comparisons tested as `if` tests them.
inline HostNumber operator+(const HostNumber& a, const HostNumber& b) {
    return a.object() + b.object();
}
inline HostNumber operator-(const HostNumber& a, const HostNumber& b) {
    return a.object() - b.object();
}
inline HostNumber operator*(const HostNumber& a, const HostNumber& b) {
    return a.object() * b.object();
}
inline HostNumber operator/(const HostNumber& a, const HostNumber& b) {
    return a.object() / b.object();
}
inline bool operator>=(const HostNumber& a, const HostNumber& b) {
    return compare(a.object(), b.object(), Py_GE);
}
inline bool operator>(const HostNumber& a, const HostNumber& b) {
    return compare(a.object(), b.object(), Py_GT);
}
inline bool operator<(const HostNumber& a, const HostNumber& b) {
    return compare(a.object(), b.object(), Py_LT);
}
inline bool operator<=(const HostNumber& a, const HostNumber& b) {
    return compare(a.object(), b.object(), Py_LE);
}
inline bool operator==(const HostNumber& a, const HostNumber& b) {
    return compare(a.object(), b.object(), Py_EQ);
}
inline bool operator!=(const HostNumber& a, const HostNumber& b) {
    return compare(a.object(), b.object(), Py_NE);
}

// round(x, 2) of the value's own type.
inline HostNumber round2(const HostNumber& x) { return round2(x.object()); }

}  // namespace varnel

namespace varnel {

using engine::exact_whole_limit;
using engine::fits_native;
using engine::NativeNumber;
using engine::whole;

// An exact float, or an int (a bool counts as the int it equals) small enough to stay
// native. Anything else, int and float subclasses included, is not native money.
inline bool to_native(PyObject* object, NativeNumber& number) {
    if (PyFloat_CheckExact(object)) {
        number = {PyFloat_AS_DOUBLE(object), false};
        return true;
    }
    if (PyLong_CheckExact(object) || PyBool_Check(object)) {
        auto* whole = reinterpret_cast<PyLongObject*>(object);
        if (PyUnstable_Long_IsCompact(whole)) {
            number = {static_cast<double>(PyUnstable_Long_CompactValue(whole)), true};
            return true;  // a compact int is far below 2^50
        }
        int overflow = 0;
        number = {static_cast<double>(PyLong_AsLongLongAndOverflow(object, &overflow)), true};
        return overflow == 0 && fits_native(number);
    }
    return false;
}

// The interpreter's value of a money value.
inline py::object as_python(NativeNumber x) {
    return steal_or_throw(x.is_int ? PyLong_FromDouble(x.value) : PyFloat_FromDouble(x.value));
}
inline const py::object& as_python(const HostNumber& x) { return x.object(); }

}  // namespace varnel

namespace varnel::engine {

// A whole number as the host's money: the interpreter's int.
template <>
inline HostNumber whole<HostNumber>(long n) {
    return py::object(py::int_(n));
}

static_assert(MoneyValue<HostNumber>);

}  // namespace varnel::engine
