// Varnel_Best_Base_Unit: the base unit of the table's list with the best exact chance
// of winning the table's live game, with its odds.
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "simulation/base_unit_search.hpp"
#include "frame/interpreter_turns.hpp"
#include "frame/operations.hpp"
#include "frame/progress.hpp"
#include "odds/exact_solve.hpp"
#include "odds/solve_progress.hpp"
#include "rules/session_rules.hpp"

namespace varnel {

namespace names {
const Name Varnel_Odds{varnel::Varnel_Odds.name}, Won{label_of(SessionEnd::won)};
}  // namespace names

namespace {

using exact::ChainSize;
using exact::GameSize;

// The money values as doubles, when every one is native money (no host call is made
// to read them).
bool native_values(std::initializer_list<py::handle> values, std::vector<double>& doubles) {
    for (const py::handle value : values) {
        NativeNumber number{};
        if (!to_native(value.ptr(), number)) return false;
        doubles.push_back(number.value);
    }
    return true;
}

// Each candidate's share of the search's progress. Of a list or tuple of native base
// units with native money values, each candidate's share is the estimated work of its
// solve (none for one not rated); of any other list or tuple, an even share; of an
// iteration of unknown length, half of what the candidates before it left.
class CandidateShares {
public:
    CandidateShares() = default;  // an iteration of unknown length
    CandidateShares(py::handle base_units, const SearchArguments& search, py::handle max_color) {
        if (!PyList_CheckExact(base_units.ptr()) && !PyTuple_CheckExact(base_units.ptr())) return;
        const Py_ssize_t count = PySequence_Fast_GET_SIZE(base_units.ptr());
        PyObject** items = PySequence_Fast_ITEMS(base_units.ptr());
        std::vector<double> money;
        const bool native = native_values(
            {search.initial_balance, search.goal, search.max_loss, max_color}, money);
        double total = 0.0;
        for (Py_ssize_t i = 0; i < count; ++i) {
            std::vector<double> unit;
            const double work = native && native_values({items[i]}, unit)
                                    ? estimated_work({unit[0], money[0], money[1], money[2],
                                                      money[3]})
                                    : 1.0;
            ends_.push_back(total += work);
        }
        for (double& end : ends_) end = total > 0.0 ? end / total : 1.0;
    }

    // Where the share of the candidate at `position` begins and ends.
    std::pair<double, double> of(Py_ssize_t position) const {
        const auto at = static_cast<std::size_t>(position);
        if (ends_.empty()) return {1.0 - std::ldexp(1.0, -position), 1.0 - std::ldexp(0.5, -position)};
        if (at >= ends_.size()) return {1.0, 1.0};
        return {at == 0 ? 0.0 : ends_[at - 1], ends_[at]};
    }

private:
    // A candidate that is not rated is passed over at once; one too large to solve ends
    // the search, so its estimate needs no more than to stay finite.
    static double estimated_work(const GameSize& size) {
        const double unit = size.base_unit;
        if (!(unit <= size.goal && unit <= size.initial_balance && unit <= size.max_loss &&
              round2(4.0 * unit) > 0.0))
            return 0.0;
        return std::min(exact::estimated_work(exact::estimated_size(size)), 1e15);
    }

    std::vector<double> ends_;  // where each candidate's share ends
};

// Varnel_Odds as the namespace binds it now: its body, reporting into the candidate's
// share, while it is the module's own; else whatever it is bound to, called as ever.
py::object rated(PyObject* module, const OddsArguments& arguments, const Progress::Ticker& tick) {
    const py::object found = lookup(module, names::Varnel_Odds);
    if (is_own<Varnel_Odds>(found.ptr(), module)) return table_odds_with(arguments, tick);
    return call_with(found, arguments);
}

py::object best_base_unit(PyObject* module, const ExactSearchArguments& exact_search) {
    const SearchArguments search{.casino = exact_search.casino,
                                 .table = exact_search.table,
                                 .currency = exact_search.currency,
                                 .initial_balance = exact_search.initial_balance,
                                 .goal = exact_search.goal,
                                 .max_loss = exact_search.max_loss};
    Progress progress(exact_search.progress);
    const py::object base_units = table_base_units(module, search);
    const py::object rondaro = lookup(module, names::Rondaro);
    const py::object max_color =
        rondaro.attr(names::max_bets)(search.casino, search.table)[py::int_(max_color_index)];
    const py::bool_ la_partage(contains(rondaro.attr(names::la_partage_tables)(), search.table));
    const CandidateShares shares =
        progress.reports() ? CandidateShares(base_units, search, max_color) : CandidateShares();

    InterpreterTurns turns;
    py::object best_odds = py::none(), best_won;
    Py_ssize_t position = 0, chosen = -1;
    for (const py::handle base_unit : base_units) {
        turns.take();
        const auto [begins, ends] = shares.of(position);
        if (is_eligible(base_unit, search)) {
            const OddsArguments arguments{.base_unit = base_unit,
                                          .initial_balance = search.initial_balance,
                                          .goal = search.goal,
                                          .max_loss = search.max_loss,
                                          .max_color = max_color,
                                          .la_partage = la_partage};
            py::object odds = rated(module, arguments, progress.part(begins, ends));
            py::object won = odds[py::handle(names::Won)];
            // Of equal chances, the first in the host's order.
            if (chosen < 0 || compare(won, best_won, Py_GT)) {
                chosen = position;
                best_won = std::move(won);
                best_odds = std::move(odds);
            }
        }
        progress.report(ends);
        ++position;
    }
    // An empty list has no best: the same ValueError as the estimates' search gives.
    if (position == 0) builtin(names::max)(py::list());
    const py::object best = base_units[py::int_(chosen < 0 ? 0 : chosen)];
    progress.finish();
    return py::object(py::make_tuple(best, best_odds));
}

}  // namespace

constexpr ModuleFunction<ExactSearchArguments> Varnel_Best_Base_Unit{
    "Varnel_Best_Base_Unit", best_base_unit,
    "Return the table's base unit with the best exact chance of a won live session there,\n"
    "and its odds (Varnel_Odds); with no eligible base unit, the first one and None.\n"
    "progress, if given, is called with the fraction of the whole search done, from 0 to 1,\n"
    "at most about every 0.1 s and with 1.0 at the end; what it raises ends the call."};

}  // namespace varnel
