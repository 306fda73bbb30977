// Simulated sessions as the estimates use them: one session on bound arguments, and
// the first stake a session starts with.
#pragma once

#include <array>

#include "names.hpp"
#include "python.hpp"
#include "watched_lookup.hpp"

namespace varnel {

// base_unit, initial_balance, goal, max_loss: borrowed, valid for the call.
using MoneyValues = std::array<PyObject*, 4>;

// The answers of Varnel_Simulator.
extern const Name yes, no;

// One simulated session: true when it ended at or above its goal. Several sessions
// of one estimate share the lookup of the host's spin_wheel.
bool session_reaches_goal(PyObject* module, const MoneyValues& money,
                          SpinWheelLookup& spin_wheel);

// round(4 * base_unit, 2): the stake of a fresh bet.
py::object fresh_stake(py::handle base_unit);

// Whether a session may start with this first stake: one that is not above 0 takes
// nothing from the balance, or gives money back, and the session may never end.
bool stake_can_end_session(py::handle stake);

}  // namespace varnel
