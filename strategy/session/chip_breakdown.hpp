// The host's breakdown of the base unit into the table's chips: read once, and checked to
// make the base unit before any chip of it goes down, so that the stake the session books
// is the money the table takes.
#pragma once

#include <vector>

#include "frame/python.hpp"

namespace varnel {

// One item of a breakdown: the chip as the host gave it, and how many of it go on each
// spot (the count as `range(count)` takes it: none when it is 0 or less).
struct ChipCount {
    py::object chip;
    Py_ssize_t count;
};

// Every item that `breakdown.items()` yields, in order, unpacked and counted, with the
// interpreter's errors for an item that is no pair or a count that is no whole number.
std::vector<ChipCount> read_breakdown(py::handle breakdown);

// Unless the chips, each times its count, make `unit` (the base unit rounded to 2
// decimals) in whole cents: ValueError naming what the chips make, the base unit and
// `table`.
void check_breakdown_makes(const std::vector<ChipCount>& breakdown, py::handle unit,
                           py::handle table);

}  // namespace varnel
