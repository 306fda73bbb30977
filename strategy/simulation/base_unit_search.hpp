// What the base-unit searches share: the table's candidates and which of them a session
// can be played with.
#pragma once

#include "varnel.hpp"

namespace varnel {

// Both searches of the table's base units, the estimated and the exact.
struct SearchArguments {
    VARNEL_PARAMETER(casino);
    VARNEL_PARAMETER(table);
    VARNEL_PARAMETER(currency);
    VARNEL_PARAMETER(initial_balance);
    VARNEL_PARAMETER(goal);
    VARNEL_PARAMETER(max_loss);
};

// Rondaro.get_base_units(casino, table, currency).
py::object table_base_units(PyObject* module, const SearchArguments& search);

// Whether a candidate is no larger than any of the three money values, and its first
// stake is above 0.
bool is_eligible(py::handle base_unit, const SearchArguments& search);

}  // namespace varnel
