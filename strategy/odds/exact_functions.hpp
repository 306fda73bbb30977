// The method-table entries of the exact functions that both modules bind, each made
// beside its function's body: Varnel binds them after the host's six, varnel_odds alone.
#pragma once

#include "frame/python.hpp"
#include "odds/size_limit_error.hpp"

namespace varnel {

PyMethodDef Varnel_Exact_Percentage_entry();
PyMethodDef Varnel_Odds_entry();
PyMethodDef Varnel_Outcomes_entry();
PyMethodDef Varnel_Night_entry();
PyMethodDef Varnel_Bankroll_entry();
PyMethodDef Varnel_Map_entry();

}  // namespace varnel
