// Varnel_Percentage: the chance that a session with given money values reaches its
// goal, estimated from 10000 simulated sessions.
#include "estimate.hpp"

#include "arguments.hpp"
#include "boundary.hpp"
#include "functions.hpp"
#include "names.hpp"
#include "own_functions.hpp"
#include "simulation.hpp"

namespace varnel {

namespace {

const Name progress_line{"Please wait while calculating the probability ..."};

constexpr long repetition = 10000;

constexpr std::array<const char*, 5> percentage_parameters{"base_unit", "initial_balance", "goal",
                                                           "max_loss", "quiet"};

// The sessions of one estimate, with the names they use.
struct Sessions {
    Sessions(PyObject* module, const MoneyValues& money) : module(module), money(money) {}

    PyObject* module;
    MoneyValues money;
    GlobalLookup simulator{names::Varnel_Simulator};
    SpinWheelLookup spin_wheel;
};

// Varnel_Simulator(base_unit, initial_balance, goal, max_loss) == "yes", with the
// simulator found anew in the namespace for every session.
bool simulated_session_won(Sessions& sessions) {
    const py::handle simulator = sessions.simulator.find(sessions.module);
    if (is_own_function(simulator.ptr(), sessions.module, Varnel_Simulator))
        return session_reaches_goal(sessions.module, sessions.money, sessions.spin_wheel);

    const py::object answer = call_positionally(simulator, sessions.money);
    const int equal = PyObject_RichCompareBool(answer.ptr(), yes, Py_EQ);
    if (equal < 0) throw_python_error();
    return equal == 1;
}

}  // namespace

py::object estimate(PyObject* module, const EstimateArguments& arguments) {
    const int quiet = PyObject_IsTrue(arguments[4]);
    if (quiet < 0) throw_python_error();
    if (!quiet) lookup(module, names::print)(py::handle(progress_line));

    Sessions sessions(module, {arguments[0], arguments[1], arguments[2], arguments[3]});
    long result = 0;
    for (long session = 0; session < repetition; ++session) {
        // Short sessions of plain C code add up: every 256th yields to the interpreter.
        if (session % 256 == 0) yield_to_interpreter();
        result += simulated_session_won(sessions);
    }
    // Both ints are far below 2^53, so the double quotient is the true division's.
    return py::float_(static_cast<double>(result * 100) / static_cast<double>(repetition));
}

const char Varnel_Percentage_doc[] =
    "Varnel_Percentage($module, /, base_unit, initial_balance, goal, max_loss, quiet)\n--\n\n"
    "Estimate the chance, in percent, that a session with these money values reaches its\n"
    "goal, from 10000 simulated sessions; unless quiet, print a progress line first.";

PyObject* Varnel_Percentage(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
    return guarded([&] {
        return estimate(module, bind_arguments("Varnel_Percentage", percentage_parameters, args,
                                               nargs, kwnames));
    });
}

}  // namespace varnel
