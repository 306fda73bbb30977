// Money values of the host's own as numbers: the double a value stands for, its net
// result against a start balance and a start balance plus a net result, each correctly
// rounded where the value's type keeps its exact number (an int, a float, a Decimal or
// a Fraction, their subclasses by their base type, without running the value's own
// code), and through the value's own arithmetic and float() for any other type.
#pragma once

#include "rules/money.hpp"

namespace varnel::exact {

// The interpreter's exact number types (int, bool, float, Decimal, Fraction; not their
// subclasses), whose arithmetic, comparisons, hash and float() are known.
struct ExactTypes {
    ExactTypes();
    bool has(py::handle value) const;

    py::object decimal, fraction;  // when their modules are loaded
};

// The double a value stands for: an int's or a float's stored value (subclasses too),
// a Decimal's or a Fraction's by its base type (subclasses too), each an infinity of
// its sign where it is beyond any double; any other type's own float(), whatever that
// raises passing on.
double value_double(py::handle value, const ExactTypes& exact);

// The balance less the start, correctly rounded: 0 for the start itself (an infinite
// one too). By the exact numbers of the two where their types keep them, else by the
// money's own subtraction and the double of its result.
double net_double(const HostNumber& balance, const HostNumber& start, const ExactTypes& exact);

// The start plus a net result, correctly rounded where the start's type keeps its exact
// number, else its double plus the net.
double sum_double(const HostNumber& start, double net, const ExactTypes& exact);

// An infinity of the value's sign (by its own comparison with 0), for a value too large
// for a double.
double overflowed(py::handle value);

// float() of a value of an exact number type, an infinity where it overflows.
double exact_number_as_double(py::handle value);

}  // namespace varnel::exact
