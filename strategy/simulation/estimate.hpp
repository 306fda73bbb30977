// The win-probability estimate on bound arguments, for the search to call directly.
#pragma once

#include "varnel.hpp"

namespace varnel {

struct EstimateArguments {
    VARNEL_PARAMETER(base_unit);
    VARNEL_PARAMETER(initial_balance);
    VARNEL_PARAMETER(goal);
    VARNEL_PARAMETER(max_loss);
    VARNEL_PARAMETER(quiet);
};
extern const ModuleFunction<EstimateArguments> Varnel_Percentage;

// Varnel_Percentage's result: the share of 10000 simulated sessions that reached the
// goal, in percent, a float.
py::object estimate(PyObject* module, const EstimateArguments& arguments);

}  // namespace varnel
