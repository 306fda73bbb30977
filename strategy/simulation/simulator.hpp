// Simulated sessions as the estimates use them: one session on bound arguments.
#pragma once

#include "frame/fast_call.hpp"
#include "frame/interpreter_turns.hpp"
#include "frame/names.hpp"
#include "varnel.hpp"
#include "simulation/watched_lookup.hpp"

namespace varnel {

struct MoneyValues {
    VARNEL_PARAMETER(base_unit);
    VARNEL_PARAMETER(initial_balance);
    VARNEL_PARAMETER(goal);
    VARNEL_PARAMETER(max_loss);
};
extern const ModuleFunction<MoneyValues> Varnel_Simulator;

namespace names {
// The answers of Varnel_Simulator.
extern const Name yes, no;
}  // namespace names

// What the sessions of one estimate share: the lookup of the host's spin_wheel, the
// interpreter's turns, and the thread's calls.
struct SessionsContext {
    SpinWheelLookup spin_wheel;
    InterpreterTurns turns;
    FastCalls calls;
};

// One simulated session: true when it ended at or above its goal.
bool session_reaches_goal(PyObject* module, const MoneyValues& money, SessionsContext& context);

}  // namespace varnel
