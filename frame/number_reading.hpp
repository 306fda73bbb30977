// What can be read of a number without running its own code: a float's or an int's
// stored value (of their subclasses too), and a Decimal's or a Fraction's (their
// subclasses' by the base type's own methods). A value of any other type reads as
// unknown.
#pragma once

#include "frame/python.hpp"

#include "frame/names.hpp"

namespace varnel {

namespace names {
extern const Name decimal, Decimal, fractions, Fraction;
}  // namespace names

// The type `name` of `module` when the process has loaded that module (a value of the
// type needs it), else none.
py::object loaded_type(const Name& module, const Name& name);

struct NumberReading {
    bool known = false;
    bool nan = false, negative = false, zero = false, infinite = false;
};

NumberReading read_number(py::handle value);

}  // namespace varnel
