#include "odds/exact_values.hpp"

#include <cmath>
#include <optional>
#include <utility>

#include "frame/names.hpp"
#include "frame/operations.hpp"

namespace varnel::names {
const Name decimal{"decimal"}, Decimal{"Decimal"}, fractions{"fractions"}, Fraction{"Fraction"},
    is_infinite{"is_infinite"};
}  // namespace varnel::names

namespace varnel::exact {

namespace {

// A type that the process has loaded, by its module and name; none when the module is
// not imported (a value of the type needs it).
py::object loaded_type(const Name& module, const Name& name) {
    const py::object owner = loaded_module(module);
    if (!owner) return {};
    return owner.attr(name, py::object());
}

bool is_instance(py::handle value, const py::object& type) {
    if (!type) return false;
    const int is = PyObject_IsInstance(value.ptr(), type.ptr());
    if (is < 0) throw_python_error();
    return is == 1;
}

// The Decimal or Fraction type that the value is an instance of, if any.
const py::object* exact_base(py::handle value, const ExactTypes& exact) {
    for (const py::object* base : {&exact.decimal, &exact.fraction})
        if (is_instance(value, *base)) return base;
    return nullptr;
}

// The value as the double it is exactly, where it is one: a float's stored value, an
// int's within 2^53 (subclasses too).
bool as_exact_double(py::handle value, double& exact) {
    if (PyFloat_Check(value.ptr())) {
        exact = PyFloat_AS_DOUBLE(value.ptr());
        return true;
    }
    if (!PyLong_Check(value.ptr())) return false;
    int overflow = 0;
    const long long whole = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (whole == -1 && PyErr_Occurred()) throw_python_error();
    if (overflow != 0 || whole > (1LL << 53) || whole < -(1LL << 53)) return false;
    exact = static_cast<double>(whole);
    return true;
}

// A finite value's exact number as a ratio of whole numbers, by its base type's own
// as_integer_ratio (an int's, a float's, a Decimal's or a Fraction's, subclasses too);
// none for another type, or for an infinity or NaN.
struct Ratio {
    py::object numerator, denominator;
};

std::optional<Ratio> exact_ratio(py::handle value, const ExactTypes& exact) {
    PyObject* type = nullptr;
    if (PyLong_Check(value.ptr()))
        type = reinterpret_cast<PyObject*>(&PyLong_Type);
    else if (PyFloat_Check(value.ptr()))
        type = reinterpret_cast<PyObject*>(&PyFloat_Type);
    else if (const py::object* base = exact_base(value, exact))
        type = base->ptr();
    else
        return std::nullopt;
    const py::object method = py::handle(type).attr(names::as_integer_ratio);
    PyObject* ratio = PyObject_CallOneArg(method.ptr(), value.ptr());
    if (ratio == nullptr) {
        // The base type's own refusal of an infinity (OverflowError) or NaN (ValueError).
        if (!PyErr_ExceptionMatches(PyExc_OverflowError) && !PyErr_ExceptionMatches(PyExc_ValueError))
            throw_python_error();
        PyErr_Clear();
        return std::nullopt;
    }
    auto [numerator, denominator] = unpack_pair(py::object::steal(ratio));
    return Ratio{std::move(numerator), std::move(denominator)};
}

// numerator / denominator, whole numbers, correctly rounded (the interpreter's true
// division of ints is), an infinity of its sign beyond any double.
double quotient(const py::object& numerator, const py::object& denominator) {
    const py::object divided =
        py::object::steal(PyNumber_TrueDivide(numerator.ptr(), denominator.ptr()));
    if (!divided) {
        if (!PyErr_ExceptionMatches(PyExc_OverflowError)) throw_python_error();
        PyErr_Clear();
        return overflowed(numerator);
    }
    return PyFloat_AS_DOUBLE(divided.ptr());
}

// The value of a Decimal or Fraction subclass as its base type converts it, so that an
// override of float() plays no part; an infinity where it is beyond any double.
double base_type_double(py::handle value, const py::object& base) {
    const py::object convert = base.attr(names::dunder_float);
    PyObject* as_float = PyObject_CallOneArg(convert.ptr(), value.ptr());
    if (as_float == nullptr) {
        if (!PyErr_ExceptionMatches(PyExc_OverflowError)) throw_python_error();
        PyErr_Clear();
        return overflowed(value);
    }
    return exact_number_as_double(py::object::steal(as_float));
}

// Whether the value's type keeps its exact number: an int, a float, a Decimal or a
// Fraction, or a subclass of one.
bool keeps_exact_number(py::handle value, const ExactTypes& exact) {
    return PyLong_Check(value.ptr()) || PyFloat_Check(value.ptr()) || exact_base(value, exact);
}

// A value of the money's own arithmetic as a double: its stored value where it is an
// int or a float (subclasses too), else its own float().
double own_double(py::handle value) {
    if (PyFloat_Check(value.ptr())) return PyFloat_AS_DOUBLE(value.ptr());
    if (PyLong_Check(value.ptr())) return exact_number_as_double(value);
    const py::object converted = steal_or_throw(PyNumber_Float(value.ptr()));
    return PyFloat_AS_DOUBLE(converted.ptr());
}

}  // namespace

ExactTypes::ExactTypes()
    : decimal(loaded_type(names::decimal, names::Decimal)),
      fraction(loaded_type(names::fractions, names::Fraction)) {}

bool ExactTypes::has(py::handle value) const {
    PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(value.ptr()));
    return type == reinterpret_cast<PyObject*>(&PyLong_Type) ||
           type == reinterpret_cast<PyObject*>(&PyBool_Type) ||
           type == reinterpret_cast<PyObject*>(&PyFloat_Type) ||
           (decimal && type == decimal.ptr()) || (fraction && type == fraction.ptr());
}

double overflowed(py::handle value) {
    return compare(value, py::int_(0), Py_LT) ? -HUGE_VAL : HUGE_VAL;
}

double exact_number_as_double(py::handle value) {
    if (PyFloat_CheckExact(value.ptr())) return PyFloat_AS_DOUBLE(value.ptr());
    const double converted = PyLong_Check(value.ptr()) ? PyLong_AsDouble(value.ptr())
                                                       : PyFloat_AsDouble(value.ptr());
    if (converted == -1.0 && PyErr_Occurred()) {
        if (!PyErr_ExceptionMatches(PyExc_OverflowError)) throw_python_error();
        PyErr_Clear();
        return overflowed(value);
    }
    return converted;
}

double value_double(py::handle value, const ExactTypes& exact) {
    if (PyFloat_Check(value.ptr())) return PyFloat_AS_DOUBLE(value.ptr());
    if (PyLong_Check(value.ptr()) || exact.has(value)) return exact_number_as_double(value);
    if (const py::object* base = exact_base(value, exact)) return base_type_double(value, *base);
    return own_double(value);
}

double net_double(const HostNumber& balance, const HostNumber& start, const ExactTypes& exact) {
    if (balance.ptr() == start.ptr()) return 0.0;
    if (!keeps_exact_number(balance, exact) || !keeps_exact_number(start, exact))
        return own_double((balance - start).object());
    double a = 0.0, b = 0.0;
    if (as_exact_double(balance, a) && as_exact_double(start, b)) return a == b ? 0.0 : a - b;
    const std::optional<Ratio> x = exact_ratio(balance, exact), y = exact_ratio(start, exact);
    if (x && y)
        return quotient(x->numerator * y->denominator - y->numerator * x->denominator,
                        x->denominator * y->denominator);
    // An infinity or NaN: its double says all there is.
    a = value_double(balance, exact);
    b = value_double(start, exact);
    return a == b ? 0.0 : a - b;
}

bool is_infinity(const HostNumber& value, const ExactTypes& exact) {
    if (PyFloat_Check(value.ptr())) return std::isinf(PyFloat_AS_DOUBLE(value.ptr()));
    if (PyLong_Check(value.ptr())) return false;
    if (const py::object* base = exact_base(value, exact))
        return base == &exact.decimal && truth(base->attr(names::is_infinite)(value));
    return std::isinf(own_double(value));
}

double sum_double(const HostNumber& start, double net, const ExactTypes& exact) {
    double s = 0.0;
    if (as_exact_double(start, s)) return s + net;
    const std::optional<Ratio> x = std::isfinite(net) ? exact_ratio(start, exact) : std::nullopt;
    if (!x) return value_double(start, exact) + net;
    const py::object net_object = py::float_(net);
    const std::optional<Ratio> y = exact_ratio(net_object, exact);
    return quotient(x->numerator * y->denominator + y->numerator * x->denominator,
                    x->denominator * y->denominator);
}

}  // namespace varnel::exact
