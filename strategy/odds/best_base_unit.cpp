// Varnel_Best_Base_Unit: the base unit of the table's list with the best exact chance
// of winning the table's live game, with its odds.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "simulation/base_unit_search.hpp"
#include "frame/interpreter_turns.hpp"
#include "frame/operations.hpp"
#include "frame/progress.hpp"
#include "odds/exact_solve.hpp"
#include "odds/odds_side_by_side.hpp"
#include "odds/outcomes.hpp"
#include "odds/solve_progress.hpp"
#include "odds/table_odds.hpp"
#include "rules/session_rules.hpp"
#include "rules/stakes.hpp"
#include "odds/exact_parameters.hpp"

namespace varnel {

// The table and the money values of the search, each a number that is not NaN and not
// negative.
struct ExactSearchValues {
    VARNEL_PARAMETER(casino);
    VARNEL_PARAMETER(table);
    VARNEL_PARAMETER(currency);
    VARNEL_PARAMETER(initial_balance, amount);
    VARNEL_PARAMETER(goal, amount);
    VARNEL_PARAMETER(max_loss, amount);
};
struct ExactSearchArguments : ExactSearchValues, ProgressParameter {};

namespace names {
const Name Varnel_Odds{varnel::Varnel_Odds.name};
}  // namespace names

namespace {

// The arguments of Varnel_Odds for a candidate of the search.
OddsArguments odds_arguments(py::handle base_unit, const SearchArguments& search,
                             py::handle max_color, py::handle la_partage) {
    OddsArguments arguments{};
    arguments.base_unit = base_unit;
    arguments.initial_balance = search.initial_balance;
    arguments.goal = search.goal;
    arguments.max_loss = search.max_loss;
    arguments.max_color = max_color;
    arguments.la_partage = la_partage;
    return arguments;
}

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

// The solves of a list or tuple of base units on native money, run side by side on
// worker threads ahead of the search, which takes each candidate's odds in its own turn,
// exactly where it would solve it: the search sees the same answers, looks Varnel_Odds
// up and calls the host as it would, and ends at the same candidate with the same error.
// A candidate solved ahead whose odds the search does not take (Varnel_Odds rebound, the
// list changed meanwhile) costs only its time.
class SolvedAhead {
public:
    SolvedAhead(py::handle base_units, const SearchArguments& search, py::handle max_color,
                const py::bool_& la_partage, const CandidateShares& shares) {
        if (!PyList_CheckExact(base_units.ptr()) && !PyTuple_CheckExact(base_units.ptr())) return;
        if (!exact::native_money({search.initial_balance, search.goal, search.max_loss, max_color}))
            return;
        const Py_ssize_t count = PySequence_Fast_GET_SIZE(base_units.ptr());
        PyObject** items = PySequence_Fast_ITEMS(base_units.ptr());
        units_.resize(static_cast<std::size_t>(count));
        OddsSideBySide::Games games(units_.size());
        std::vector<double> work(units_.size(), 0.0);
        for (std::size_t i = 0; i < units_.size(); ++i) {
            const py::handle unit = items[i];
            NativeNumber native;
            if (!to_native(unit.ptr(), native) || !is_eligible(unit, search) ||
                !stake_can_end_session(fresh_stake(native)))
                continue;
            games[i] = outcomes::live_game<NativeNumber>(
                odds_arguments(unit, search, max_color, la_partage));
            units_[i] = py::borrow(unit);
            work[i] = exact::estimated_work(exact::estimated_size(*games[i]));
        }
        if (!OddsSideBySide::worth_threads(work)) return;
        share_.assign(units_.size(), 0.0);
        for (std::size_t i = 0; i < units_.size(); ++i) {
            const auto [begins, ends] = shares.of(static_cast<Py_ssize_t>(i));
            share_[i] = ends - begins;
        }
        solves_.emplace(std::move(games), work);
    }

    // The odds of the base unit at `position` when they were solved ahead, once its solve
    // is done; meanwhile the interpreter has its turns, and `progress` the share of the
    // search done, from `begins`, where the candidate's share begins.
    std::optional<py::object> odds(Py_ssize_t position, py::handle base_unit, Progress& progress,
                                   double begins) {
        const auto i = static_cast<std::size_t>(position);
        if (!solves_ || i >= units_.size() || units_[i].ptr() != base_unit.ptr() || !units_[i])
            return std::nullopt;
        return solves_->odds(i, Varnel_Odds.name, [&] {
            if (progress.reports()) progress.report(begins + share_done(i));
        });
    }

private:
    // The share of the whole search done by the candidates from i on.
    double share_done(std::size_t i) const {
        double done = 0.0;
        for (std::size_t j = i; j < units_.size(); ++j) done += share_[j] * solves_->done(j);
        return done;
    }

    std::vector<py::object> units_;  // by position: the base unit solved ahead, or none
    std::vector<double> share_;      // by position: its share of the search
    // Last, so that its workers are stopped and joined before the rest goes.
    std::optional<OddsSideBySide> solves_;
};

// Varnel_Odds as the namespace binds it now: its body, reporting into the candidate's
// share, while it is the module's own (its odds solved ahead when they were); else
// whatever it is bound to, called as ever.
py::object rated(PyObject* module, const OddsArguments& arguments, SolvedAhead& ahead,
                 Py_ssize_t position, Progress& progress, double begins, double ends) {
    const py::object found = lookup(module, names::Varnel_Odds);
    if (!is_own<Varnel_Odds>(found.ptr(), module)) return call_with(found, arguments);
    if (std::optional<py::object> odds = ahead.odds(position, arguments.base_unit, progress, begins))
        return std::move(*odds);
    return table_odds_with(arguments, progress.part(begins, ends), false);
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
    SolvedAhead ahead(base_units, search, max_color, la_partage, shares);

    InterpreterTurns turns;
    py::object best_odds = py::none(), best_won;
    Py_ssize_t position = 0;
    std::optional<Py_ssize_t> chosen;
    for (const py::handle base_unit : base_units) {
        turns.take();
        const auto [begins, ends] = shares.of(position);
        if (is_eligible(base_unit, search)) {
            py::object odds = rated(module, odds_arguments(base_unit, search, max_color, la_partage),
                                    ahead, position, progress, begins, ends);
            py::object won = odds[py::handle(names::Won)];
            // Of equal chances, the first in the host's order.
            if (!chosen || compare(won, best_won, Py_GT)) {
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
    const py::object best = base_units[py::int_(chosen.value_or(0))];
    progress.finish();
    return py::object(py::make_tuple(best, best_odds));
}

}  // namespace

constexpr ModuleFunction<ExactSearchArguments> Varnel_Best_Base_Unit{
    "Varnel_Best_Base_Unit", best_base_unit,
    "Return the table's base unit with the best exact chance of a won live session there,\n"
    "and its odds (Varnel_Odds); with no eligible base unit, the first one and None.\n"
    "\n"
    "The exact counterpart of :func:`Varnel_Optimal_Base_Unit`. It calls\n"
    "``Rondaro.get_base_units(casino, table, currency)``, ``Rondaro.max_bets(casino, table)``\n"
    "(item 6: the maximum colour bet) and ``Rondaro.la_partage_tables()`` (whether ``table``\n"
    "is in it), once each and in that order, prints nothing, and rates each candidate that is\n"
    "eligible as in :func:`Varnel_Optimal_Base_Unit` (no larger than ``goal``,\n"
    "``initial_balance`` and ``max_loss``, and with a first stake above 0) with\n"
    "``Varnel_Odds(base_unit, initial_balance, goal, max_loss, max_color, la_partage)``,\n"
    "called by position and found anew for each, ``la_partage`` a ``bool``; one that the host\n"
    "has rebound is called without ``progress``, and the search reports as each such\n"
    "candidate is done. The pair is the host's own object with the highest ``\"Won\"`` (the\n"
    "first of equals) and its odds, or the first base unit and ``None`` when none is\n"
    "eligible.\n"
    "\n"
    ":param casino: the host's own value, passed unchanged to the table calls.\n"
    ":param table: the host's own value, passed unchanged to the table calls.\n"
    ":param currency: the host's own value, passed unchanged to ``get_base_units``.\n"
    ":param initial_balance: money: the start balance.\n"
    ":param goal: money: the profit at which the session stops as won.\n"
    ":param max_loss: money: the loss at which the session stops.\n"
    ":raises TypeError: for a money value that is not a number, or a ``progress`` that is\n"
    "    neither callable nor ``None``, before any host call.\n"
    ":raises ValueError: of ``max()`` for an empty list; the error of the first candidate\n"
    "    beyond the size limit, which ends the search.",
    "the whole search"};

PyMethodDef Varnel_Best_Base_Unit_entry() { return method<Varnel_Best_Base_Unit>(); }

}  // namespace varnel
