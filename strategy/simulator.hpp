// Simulated sessions as the estimates use them: one session on bound arguments.
#pragma once

#include "frame/interpreter_turns.hpp"
#include "frame/names.hpp"
#include "varnel.hpp"
#include "watched_lookup.hpp"

namespace varnel {

namespace names {
// The answers of Varnel_Simulator.
extern const Name yes, no;
}  // namespace names

// One simulated session: true when it ended at or above its goal. Several sessions
// of one estimate share the lookup of the host's spin_wheel and the interpreter's turns.
bool session_reaches_goal(PyObject* module, const MoneyValues& money, SpinWheelLookup& spin_wheel,
                          InterpreterTurns& turns);

}  // namespace varnel
