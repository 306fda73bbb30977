// Varnel_Best_Base_Unit: the base unit of the table's list with the best exact chance
// of winning the table's live game, with its odds.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

#include "engine/side_by_side.hpp"
#include "simulation/base_unit_search.hpp"
#include "frame/interpreter_turns.hpp"
#include "frame/operations.hpp"
#include "frame/progress.hpp"
#include "frame/released_lock.hpp"
#include "odds/exact_solve.hpp"
#include "odds/outcomes.hpp"
#include "odds/solve_progress.hpp"
#include "odds/table_odds.hpp"
#include "rules/session_rules.hpp"
#include "rules/stakes.hpp"
#include "odds/exact_parameters.hpp"

namespace varnel {

// The table and the money values of the search, each money value a number.
struct ExactSearchValues {
    VARNEL_PARAMETER(casino);
    VARNEL_PARAMETER(table);
    VARNEL_PARAMETER(currency);
    VARNEL_PARAMETER(initial_balance, number);
    VARNEL_PARAMETER(goal, number);
    VARNEL_PARAMETER(max_loss, number);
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
        NativeNumber ignored;
        for (const py::handle value :
             std::initializer_list<py::handle>{search.initial_balance, search.goal, search.max_loss, max_color})
            if (!to_native(value.ptr(), ignored)) return;
        const Py_ssize_t count = PySequence_Fast_GET_SIZE(base_units.ptr());
        PyObject** items = PySequence_Fast_ITEMS(base_units.ptr());
        units_.resize(static_cast<std::size_t>(count));
        games_.resize(units_.size());
        values_.resize(units_.size());
        done_ = std::make_unique<std::atomic<double>[]>(units_.size());
        std::vector<double> weight(units_.size(), 0.0), work(units_.size(), 0.0);
        std::vector<std::size_t> order;
        for (std::size_t i = 0; i < units_.size(); ++i) {
            const py::handle unit = items[i];
            NativeNumber native;
            if (!to_native(unit.ptr(), native) || !is_eligible(unit, search) ||
                !stake_can_end_session(fresh_stake(native)))
                continue;
            games_[i] = outcomes::live_game<NativeNumber>(
                odds_arguments(unit, search, max_color, la_partage));
            units_[i] = py::borrow(unit);
            const exact::ChainSize size = exact::estimated_size(*games_[i]);
            weight[i] = std::min(size.positions, exact::max_positions);
            work[i] = exact::estimated_work(size);
            order.push_back(i);
        }
        if (order.empty()) return;
        // Threads pay for themselves once the solves beside the largest take a few
        // milliseconds in all; below that, their start and their waits cost about what
        // they save, and the search solves its candidates one after another.
        const double largest = *std::max_element(work.begin(), work.end());
        if (std::accumulate(work.begin(), work.end(), 0.0) - largest < work_worth_threads) return;
        share_.assign(units_.size(), 0.0);
        for (std::size_t i = 0; i < units_.size(); ++i) {
            const auto [begins, ends] = shares.of(static_cast<Py_ssize_t>(i));
            share_[i] = ends - begins;
        }
        // The largest first, so that the search is not left waiting for one at its end.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return work[a] > work[b]; });
        solves_.emplace(std::move(order), std::move(weight), solves_at_once * exact::max_positions,
                        [this](std::size_t i, const std::atomic<bool>& stop) { solve(i, stop); });
    }

    // The odds of the base unit at `position` when they were solved ahead, once its solve
    // is done; meanwhile the interpreter has its turns, and `progress` the share of the
    // search done, from `begins`, where the candidate's share begins.
    std::optional<py::object> odds(Py_ssize_t position, py::handle base_unit, Progress& progress,
                                   double begins) {
        const auto i = static_cast<std::size_t>(position);
        if (!solves_ || i >= units_.size() || units_[i].ptr() != base_unit.ptr() || !units_[i])
            return std::nullopt;
        {
            ReleasedLock released;
            while (!solves_->wait_for(i, turn_interval)) {
                if (progress.reports()) progress.report(begins + share_done(i));
                released.take_turn();
            }
        }
        if (const std::exception_ptr failed = solves_->failure(i)) {
            try {
                std::rethrow_exception(failed);
            } catch (...) {
                exact::raise_engine_failure(Varnel_Odds.name);
            }
        }
        return odds_answer(values_[i], games_[i]->start_balance);
    }

private:
    // At most this many solves near the size limit at once, for their memory.
    static constexpr double solves_at_once = 2.0;
    // The estimated work of solves (in states solved) that takes about three
    // milliseconds here.
    static constexpr double work_worth_threads = 250e3;

    // On a worker thread: touches no Python object.
    void solve(std::size_t i, const std::atomic<bool>& stop) {
        std::atomic<double>& done = done_[i];
        const engine::Ticker staged = exact::solve_progress(
            *games_[i], [&done](double share) { done.store(share, std::memory_order_relaxed); },
            odds_components);
        const engine::Ticker tick = [&stop, &staged](engine::Tick share) {
            if (stop.load(std::memory_order_relaxed)) throw engine::Stopped{};
            staged(share);
        };
        values_[i] = exact::solve_game<NativeNumber, odds_components>(*games_[i], odds_valuation(), tick);
        done.store(1.0, std::memory_order_relaxed);
    }

    // The share of the whole search done by the candidates from i on.
    double share_done(std::size_t i) const {
        double done = 0.0;
        for (std::size_t j = i; j < units_.size(); ++j)
            done += share_[j] * done_[j].load(std::memory_order_relaxed);
        return done;
    }

    std::vector<py::object> units_;  // by position: the base unit solved ahead, or none
    std::vector<std::optional<engine::Game<NativeNumber>>> games_;
    std::vector<std::array<double, odds_components>> values_;
    std::unique_ptr<std::atomic<double>[]> done_;  // by position: the share of its solve done
    std::vector<double> share_;                    // by position: its share of the search
    // Last, so that its workers are stopped and joined before the rest goes.
    std::optional<engine::SideBySide> solves_;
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
    return table_odds_with(arguments, progress.part(begins, ends));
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
    "and its odds (Varnel_Odds); with no eligible base unit, the first one and None.",
    "the whole search"};

PyMethodDef Varnel_Best_Base_Unit_entry() { return method<Varnel_Best_Base_Unit>(); }

}  // namespace varnel
