// Rounding to 2 decimals: the built-in round(x, 2) of the value's own type.
#pragma once

#include "python.hpp"

namespace varnel {

// round(x, 2) on a float, bit for bit as the interpreter computes it: the exact
// stored value is rounded to the nearest multiple of 0.01, ties to even, and the
// decimal result is read back as the nearest double.
double round2(double x) noexcept;

// round(x, 2) for any value: native for exact floats, the value itself for exact
// ints (as int.__round__ gives it back), the interpreter's round() for the rest.
py::object round2(py::handle x);

}  // namespace varnel
