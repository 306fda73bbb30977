// Rounding to 2 decimals: the built-in round(x, 2) of the value's own type. The built-in
// is the interpreter's as the module found it at load, for every type alike: a host that
// replaces `builtins.round` later changes no session's rounding.
#pragma once

#include "frame/python.hpp"
#include "engine/round2.hpp"

namespace varnel {

using engine::round2;

// round(x, 2) for any value: native for exact floats, the value itself for exact
// ints (as int.__round__ gives it back), the built-in round() kept at load for the rest.
py::object round2(py::handle x);

}  // namespace varnel
