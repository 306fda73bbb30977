// What the base-unit searches share: the table's candidates and which of them a session
// can be played with.
#pragma once

#include "varnel.hpp"

namespace varnel {

// Rondaro.get_base_units(casino, table, currency).
py::object table_base_units(PyObject* module, const SearchArguments& search);

// Whether a candidate is no larger than any of the three money values, and its first
// stake is above 0.
bool is_eligible(py::handle base_unit, const SearchArguments& search);

}  // namespace varnel
