// Varnel_Best_Base_Unit: the base unit of the table's list with the best exact chance
// of winning the table's live game, with its odds.
#include "simulation/base_unit_search.hpp"
#include "frame/interpreter_turns.hpp"
#include "frame/operations.hpp"
#include "rules/session_rules.hpp"

namespace varnel {

namespace names {
const Name Varnel_Odds{varnel::Varnel_Odds.name}, Won{label_of(SessionEnd::won)};
}  // namespace names

namespace {

py::object best_base_unit(PyObject* module, const SearchArguments& search) {
    const py::object base_units = table_base_units(module, search);
    const py::object rondaro = lookup(module, names::Rondaro);
    const py::object max_color =
        rondaro.attr(names::max_bets)(search.casino, search.table)[py::int_(max_color_index)];
    const py::bool_ la_partage(contains(rondaro.attr(names::la_partage_tables)(), search.table));

    InterpreterTurns turns;
    py::object best_odds = py::none(), best_won;
    Py_ssize_t position = 0, chosen = -1;
    for (const py::handle base_unit : base_units) {
        turns.take();
        if (is_eligible(base_unit, search)) {
            const OddsArguments arguments{.base_unit = base_unit,
                                          .initial_balance = search.initial_balance,
                                          .goal = search.goal,
                                          .max_loss = search.max_loss,
                                          .max_color = max_color,
                                          .la_partage = la_partage};
            py::object odds =
                call_sibling<Varnel_Odds>(module, lookup(module, names::Varnel_Odds), arguments);
            py::object won = odds[py::handle(names::Won)];
            // Of equal chances, the first in the host's order.
            if (chosen < 0 || compare(won, best_won, Py_GT)) {
                chosen = position;
                best_won = std::move(won);
                best_odds = std::move(odds);
            }
        }
        ++position;
    }
    // An empty list has no best: the same ValueError as the estimates' search gives.
    if (position == 0) builtin(names::max)(py::list());
    const py::object best = base_units[py::int_(chosen < 0 ? 0 : chosen)];
    return py::object(py::make_tuple(best, best_odds));
}

}  // namespace

constexpr ModuleFunction<SearchArguments> Varnel_Best_Base_Unit{
    "Varnel_Best_Base_Unit", best_base_unit,
    "Return the table's base unit with the best exact chance of a won live session there,\n"
    "and its odds (Varnel_Odds); with no eligible base unit, the first one and None."};

}  // namespace varnel
