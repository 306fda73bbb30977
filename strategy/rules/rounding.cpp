/*
 * Rounds a host value by its exact type: float and int subclasses go to the built-in round, so an
 * overridden __round__ still runs.
 */
#include "rules/rounding.hpp"

#include "frame/names.hpp"

namespace varnel {

py::object round2(py::handle x) {
    if (PyFloat_CheckExact(x.ptr())) return py::float_(round2(PyFloat_AS_DOUBLE(x.ptr())));
    if (PyLong_CheckExact(x.ptr())) return py::borrow(x);
    return builtin(names::round)(x, 2);
}

}  // namespace varnel
