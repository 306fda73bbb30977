// The win-probability estimate on bound arguments, for the search to call directly.
#pragma once

#include <array>

#include "python.hpp"

namespace varnel {

// base_unit, initial_balance, goal, max_loss, quiet: borrowed, valid for the call.
using EstimateArguments = std::array<PyObject*, 5>;

// Varnel_Percentage's result: the share of 10000 simulated sessions that reached the
// goal, in percent, a float.
py::object estimate(PyObject* module, const EstimateArguments& arguments);

}  // namespace varnel
