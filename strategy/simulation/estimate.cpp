// Varnel_Percentage: the chance that a session with given money values reaches its
// goal, estimated from 10000 simulated sessions.
#include "simulation/estimate.hpp"

#include "frame/interpreter_turns.hpp"
#include "frame/operations.hpp"
#include "simulation/simulator.hpp"

namespace varnel {

namespace names {
const Name Varnel_Simulator{varnel::Varnel_Simulator.name},
    probability_progress{"Please wait while calculating the probability ..."};
}  // namespace names

namespace {

constexpr long repetition = 10000;

// The sessions of one estimate, with the names they use.
struct Sessions {
    Sessions(PyObject* module, const MoneyValues& money) : module(module), money(money) {}

    PyObject* module;
    MoneyValues money;
    GlobalLookup simulator{names::Varnel_Simulator};
    SessionsContext context;
};

// Varnel_Simulator(base_unit, initial_balance, goal, max_loss) == "yes", with the
// simulator found anew in the namespace for every session.
bool simulated_session_won(Sessions& sessions) {
    const py::handle simulator = sessions.simulator.find(sessions.module);
    if (is_own<Varnel_Simulator>(simulator.ptr(), sessions.module))
        return session_reaches_goal(sessions.module, sessions.money, sessions.context);
    const py::object answer = call_with(simulator, sessions.money);
    const int equal = PyObject_RichCompareBool(answer.ptr(), names::yes, Py_EQ);
    if (equal < 0) throw_python_error();
    return equal == 1;
}

}  // namespace

py::object estimate(PyObject* module, const EstimateArguments& arguments) {
    if (!truth(arguments.quiet))
        lookup(module, names::print)(py::handle(names::probability_progress));

    Sessions sessions(module, {.base_unit = arguments.base_unit,
                               .initial_balance = arguments.initial_balance,
                               .goal = arguments.goal,
                               .max_loss = arguments.max_loss});
    long result = 0;
    for (long session = 0; session < repetition; ++session) {
        sessions.context.turns.take();
        result += simulated_session_won(sessions);
    }
    // Both ints are far below 2^53, so the double quotient is the true division's.
    return py::float_(static_cast<double>(result * 100) / static_cast<double>(repetition));
}

constexpr ModuleFunction<EstimateArguments> Varnel_Percentage{
    "Varnel_Percentage", estimate,
    "Estimate the chance, in percent, that a session with these money values reaches its\n"
    "goal, from 10000 simulated sessions; unless quiet, print a progress line first.\n"
    "\n"
    "The estimate is the share of the 10000 sessions that reached the goal, a ``float``\n"
    "from 0.0 to 100.0 in steps of 0.01. ``quiet`` is any value: when it tests false the\n"
    "function first prints \"Please wait while calculating the probability ...\". It calls\n"
    "``Varnel_Simulator(base_unit, initial_balance, goal, max_loss)`` by position 10000\n"
    "times, found anew for each, and counts the answers equal to ``\"yes\"``; it calls no\n"
    "host function of its own.\n"
    "\n"
    "A first stake that is not above 0 raises the simulator's ``ValueError`` in the first\n"
    "session, before any spin; whatever a session raises ends the estimate."};

PyMethodDef Varnel_Percentage_entry() { return method<Varnel_Percentage>(); }

}  // namespace varnel
