// Varnel_Optimal_Base_Unit: the base unit of the table's list with the best estimated
// chance of reaching the goal, and that chance.
#include "arguments.hpp"
#include "boundary.hpp"
#include "estimate.hpp"
#include "functions.hpp"
#include "names.hpp"
#include "own_functions.hpp"
#include "simulation.hpp"

namespace varnel {

namespace {

const Name progress_line{"Please wait while calculating the optimal base unit ..."};
const Name get_base_units{"get_base_units"}, index{"index"};

constexpr std::array<const char*, 6> search_parameters{"casino", "table", "currency",
                                                       "initial_balance", "goal", "max_loss"};

struct SearchArguments {
    py::handle casino, table, currency, initial_balance, goal, max_loss;
};

// A candidate is estimated only when it is no larger than any of the three money
// values, and when its first stake is above 0: a session could not end otherwise.
bool is_eligible(py::handle base_unit, const SearchArguments& search) {
    return base_unit <= search.goal && base_unit <= search.initial_balance &&
           base_unit <= search.max_loss && stake_can_end_session(fresh_stake(base_unit));
}

// Varnel_Percentage(base_unit, initial_balance, goal, max_loss, True), with the
// estimate found anew in the namespace for every candidate.
py::object estimate_of(PyObject* module, py::handle base_unit, const SearchArguments& search) {
    const EstimateArguments arguments{base_unit.ptr(), search.initial_balance.ptr(),
                                      search.goal.ptr(), search.max_loss.ptr(), Py_True};
    PyObject* found = lookup_borrowed(module, names::Varnel_Percentage);
    if (found == nullptr) throw_python_error();
    if (is_own_function(found, module, Varnel_Percentage)) return estimate(module, arguments);
    return call_positionally(py::reinterpret_borrow<py::object>(found), arguments);
}

py::object optimal_base_unit(PyObject* module, const SearchArguments& search) {
    lookup(module, names::print)(py::handle(progress_line));
    py::list percentages;
    const py::object base_units = lookup(module, names::Rondaro)
                                      .attr(get_base_units)(search.casino, search.table,
                                                            search.currency);
    for (const py::handle base_unit : base_units) {
        // The host's sequence may be endless: each candidate yields to the interpreter.
        yield_to_interpreter();
        if (is_eligible(base_unit, search))
            percentages.append(estimate_of(module, base_unit, search));
        else
            percentages.append(py::float_(0.0));
    }
    // Of equal best estimates, max and index both take the first in the host's order.
    const py::object max_percentage = builtin(names::max)(percentages);
    const py::object position = percentages.attr(index)(max_percentage);
    const py::object chosen = base_units[position];
    return py::object(py::make_tuple(chosen, max_percentage));
}

}  // namespace

const char Varnel_Optimal_Base_Unit_doc[] =
    "Varnel_Optimal_Base_Unit($module, /, casino, table, currency, initial_balance, goal, "
    "max_loss)\n--\n\n"
    "Return the base unit of the table's list with the best estimated chance of reaching\n"
    "the goal, and that chance in percent, as a pair.";

PyObject* Varnel_Optimal_Base_Unit(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                                   PyObject* kwnames) {
    return guarded([&] {
        const auto bound =
            bind_arguments("Varnel_Optimal_Base_Unit", search_parameters, args, nargs, kwnames);
        return optimal_base_unit(
            module, {bound[0], bound[1], bound[2], bound[3], bound[4], bound[5]});
    });
}

}  // namespace varnel
