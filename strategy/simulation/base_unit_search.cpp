// Varnel_Optimal_Base_Unit: the base unit of the table's list with the best estimated
// chance of reaching the goal, and that chance.
#include "simulation/base_unit_search.hpp"

#include "simulation/estimate.hpp"
#include "frame/interpreter_turns.hpp"
#include "rules/money.hpp"
#include "rules/stakes.hpp"

namespace varnel {

namespace names {
const Name get_base_units{"get_base_units"}, index{"index"},
    Varnel_Percentage{varnel::Varnel_Percentage.name},
    base_unit_progress{"Please wait while calculating the optimal base unit ..."};
}  // namespace names

namespace {

// Varnel_Percentage(base_unit, initial_balance, goal, max_loss, True), with the
// estimate found anew in the namespace for every candidate.
py::object estimate_of(PyObject* module, py::handle base_unit, const SearchArguments& search) {
    const EstimateArguments arguments{.base_unit = base_unit,
                                      .initial_balance = search.initial_balance,
                                      .goal = search.goal,
                                      .max_loss = search.max_loss,
                                      .quiet = py::handle(Py_True)};
    return call_sibling<Varnel_Percentage>(module, lookup(module, names::Varnel_Percentage),
                                           arguments);
}

py::object optimal_base_unit(PyObject* module, const SearchArguments& search) {
    lookup(module, names::print)(py::handle(names::base_unit_progress));
    py::list percentages;
    const py::object base_units = table_base_units(module, search);
    InterpreterTurns turns;
    for (const py::handle base_unit : base_units) {
        // The host's sequence may be endless.
        turns.take();
        if (is_eligible(base_unit, search))
            percentages.append(estimate_of(module, base_unit, search));
        else
            percentages.append(py::float_(0.0));
    }
    // Of equal best estimates, max and index both take the first in the host's order.
    const py::object max_percentage = builtin(names::max)(percentages);
    const py::object position = percentages.attr(names::index)(max_percentage);
    const py::object chosen = base_units[position];
    return py::object(py::make_tuple(chosen, max_percentage));
}

}  // namespace

py::object table_base_units(PyObject* module, const SearchArguments& search) {
    return lookup(module, names::Rondaro)
        .attr(names::get_base_units)(search.casino, search.table, search.currency);
}

// A candidate is estimated only when it is no larger than any of the three money
// values, and when its first stake is above 0: a session could not end otherwise.
bool is_eligible(py::handle base_unit, const SearchArguments& search) {
    return base_unit <= search.goal && base_unit <= search.initial_balance &&
           base_unit <= search.max_loss &&
           stake_can_end_session(fresh_stake(HostNumber(base_unit)));
}

constexpr ModuleFunction<SearchArguments> Varnel_Optimal_Base_Unit{
    "Varnel_Optimal_Base_Unit", optimal_base_unit,
    "Return the base unit of the table's list with the best estimated chance of reaching\n"
    "the goal, and that chance in percent, as a pair.\n"
    "\n"
    "It prints \"Please wait while calculating the optimal base unit ...\", calls\n"
    "``Rondaro.get_base_units(casino, table, currency)`` once, and for each candidate in\n"
    "the host's order that is eligible (no larger than ``goal``, ``initial_balance`` and\n"
    "``max_loss``, compared in that order, and with a first stake above 0) calls\n"
    "``Varnel_Percentage(base_unit, initial_balance, goal, max_loss, True)``; an\n"
    "ineligible candidate counts 0.0. The pair is the host's own object with the best\n"
    "estimate (the first of equals) and that estimate, or the first base unit and 0.0\n"
    "when none scores.\n"
    "\n"
    "An empty list raises the ``ValueError`` of ``max()``; a list that cannot be indexed,\n"
    "``TypeError`` after the estimates."};

PyMethodDef Varnel_Optimal_Base_Unit_entry() { return method<Varnel_Optimal_Base_Unit>(); }

}  // namespace varnel
