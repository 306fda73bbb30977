// The win-probability estimate on bound arguments, for the search to call directly.
#pragma once

#include "varnel.hpp"

namespace varnel {

// Varnel_Percentage's result: the share of 10000 simulated sessions that reached the
// goal, in percent, a float.
py::object estimate(PyObject* module, const EstimateArguments& arguments);

}  // namespace varnel
