// Varnel_Map: the odds of Varnel_Odds for every pair of a goal and a loss limit at one
// base unit, balance and table, as rows of a map, one for each goal. Each cell is the
// game of Varnel_Odds for its pair, solved as Varnel_Odds solves it: those of native
// money side by side on the engine's worker pool, those of the host's own money one
// after another on the interpreter's thread, with its lock held.
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "frame/module_function.hpp"
#include "frame/operations.hpp"
#include "frame/progress.hpp"
#include "odds/exact_parameters.hpp"
#include "odds/exact_solve.hpp"
#include "odds/odds_side_by_side.hpp"
#include "odds/outcomes.hpp"
#include "odds/solve_progress.hpp"
#include "odds/size_limit_error.hpp"
#include "odds/table_odds.hpp"

namespace varnel {

struct MapValues {
    VARNEL_PARAMETER(base_unit, money);
    VARNEL_PARAMETER(initial_balance, amount);
    VARNEL_PARAMETER(goals, sequence_of_numbers);  // of amounts
    VARNEL_PARAMETER(max_losses, sequence_of_numbers);  // of amounts
    VARNEL_PARAMETER(max_color, money);
    VARNEL_PARAMETER(la_partage);
};
struct MapArguments : MapValues, ProgressParameter {};
extern const ModuleFunction<MapArguments> Varnel_Map;

namespace {

using exact::ChainSize;

// The most cells a map holds; its cells together are held to the limits of one solve.
constexpr std::size_t max_cells = 10000;

// A map beyond its limits is refused as a game too large is, with the SizeLimitError.
[[noreturn]] void refuse(const std::string& why, std::initializer_list<exact::Count> sizes,
                         std::initializer_list<exact::Count> limits) {
    exact::raise_size_limit(std::string(Varnel_Map.name) + ": " + why, sizes, limits);
}

void refuse_too_many_cells(std::size_t goals, std::size_t losses) {
    // Counted in doubles: two lengths whose product overflows are still too many.
    const double cells = static_cast<double>(goals) * static_cast<double>(losses);
    if (cells <= static_cast<double>(max_cells)) return;
    refuse("a map of " + exact::with_thousands(static_cast<double>(goals)) + " goals by " +
           exact::with_thousands(static_cast<double>(losses)) + " loss limits makes " +
           exact::with_thousands(cells) + " cells to solve; the limit is " +
           exact::with_thousands(static_cast<double>(max_cells)) +
           " cells. Fewer goals or loss limits stay within it.",
           {{"cells", cells}}, {{"cells", static_cast<double>(max_cells)}});
}

void refuse_total_size(std::size_t cells, const ChainSize& total) {
    refuse("the " + exact::with_thousands(static_cast<double>(cells)) +
           " cells of this map make about " + exact::with_thousands(total.states) +
           " states (balance, stake and peak) to solve, with about " +
           exact::with_thousands(total.positions) +
           " positions (balance and stake) to hold, in all; the limits are " +
           exact::with_thousands(exact::max_states) + " states and " +
           exact::with_thousands(exact::max_positions) +
           " positions in all, as for one solve. Fewer cells, or a larger base unit, stay "
           "within them.",
           {{"states", total.states}, {"positions", total.positions}},
           {{"states", exact::max_states}, {"positions", exact::max_positions}});
}

// The cells of a map, in rows: cell `row * columns + column` is the game of the row's
// goal and the column's loss limit. Each is a game of native money when its five money
// values all are, as Varnel_Odds takes them, else of the host's own.
class MapCells {
public:
    MapCells(const MapArguments& arguments, const py::list& goals, const py::list& losses)
        : rows_(goals.size()), columns_(losses.size()) {
        const py::bool_ la_partage(truth(arguments.la_partage));
        const std::size_t count = rows_ * columns_;
        native_.resize(count);
        host_.resize(count);
        work_.resize(count);
        ChainSize total{0.0, 0.0};
        for (std::size_t i = 0; i < count; ++i) {
            OddsArguments cell{};
            cell.base_unit = arguments.base_unit;
            cell.initial_balance = arguments.initial_balance;
            cell.goal = goals[i / columns_];
            cell.max_loss = losses[i % columns_];
            cell.max_color = arguments.max_color;
            cell.la_partage = la_partage;
            const ChainSize size = add(i, cell);
            total.states += size.states;
            total.positions += size.positions;
        }
        if (!exact::within_limits(total)) refuse_total_size(count, total);
        double all = 0.0;
        for (const double work : work_) all += work;
        share_.resize(count);
        for (std::size_t i = 0; i < count; ++i) share_[i] = all > 0.0 ? work_[i] / all : 0.0;
    }

    // The rows of the map's odds, the progress told one fraction over the whole map.
    py::object solved(Progress& progress) {
        std::vector<double> native_work;
        for (std::size_t i = 0; i < native_.size(); ++i)
            if (native_[i]) native_work.push_back(work_[i]);
        if (OddsSideBySide::worth_threads(native_work)) side_by_side_.emplace(native_, work_);
        py::list map;
        for (std::size_t row = 0; row < rows_; ++row) {
            py::list odds;
            for (std::size_t column = 0; column < columns_; ++column)
                odds.append(cell_odds(row * columns_ + column, progress));
            map.append(odds);
        }
        return map;
    }

private:
    // Builds the game of cell i, rounding its values as Varnel_Odds does, and sizes it;
    // a game beyond the limits is refused as Varnel_Odds refuses it.
    ChainSize add(std::size_t i, const OddsArguments& cell) {
        ChainSize size;
        if (exact::native_money({cell.base_unit, cell.initial_balance, cell.goal, cell.max_loss,
                                 cell.max_color})) {
            native_[i] = outcomes::live_game<NativeNumber>(cell);
            outcomes::check_live_game(Varnel_Map.name, *native_[i], cell);
            size = exact::estimated_size(*native_[i]);
            work_[i] = exact::estimated_work<NativeNumber>(size);
        } else {
            host_[i] = outcomes::live_game<HostNumber>(cell);
            outcomes::check_live_game(Varnel_Map.name, *host_[i], cell);
            size = exact::estimated_size(*host_[i]);
            work_[i] = exact::estimated_work<HostNumber>(size);
        }
        if (!exact::within_limits(size)) exact::refuse_size(Varnel_Map.name, size);
        return size;
    }

    // The share of the whole map done: the cells solved on this thread, and those of the
    // worker pool as far as they have come.
    double fraction_done() const {
        double done = solved_here_;
        if (side_by_side_)
            for (std::size_t i = 0; i < share_.size(); ++i)
                if (side_by_side_->solves(i)) done += share_[i] * side_by_side_->done(i);
        return done;
    }

    py::object cell_odds(std::size_t i, Progress& progress) {
        if (side_by_side_ && side_by_side_->solves(i))
            return side_by_side_->odds(i, Varnel_Map.name, [&] {
                if (progress.reports()) progress.report(fraction_done());
            });
        Progress::Report report;
        if (progress.reports())
            report = [this, i, &progress](double done) {
                progress.report(fraction_done() + share_[i] * done);
            };
        py::object odds = native_[i] ? solved_here(*native_[i], report) : solved_here(*host_[i], report);
        solved_here_ += share_[i];
        return odds;
    }

    // A cell's odds solved on this thread, as Varnel_Odds solves them: on native money
    // with the interpreter's lock released, on the host's own with it held.
    template <class Money>
    static py::object solved_here(const engine::Game<Money>& game, const Progress::Report& report) {
        return odds_answer(
            exact::on_engine<Money>(Varnel_Map.name, exact::solve_progress(game, report, odds_components),
                                    [&](const engine::Ticker& tick) {
                                        return exact::solve_game<Money, odds_components>(
                                            game, odds_valuation(), tick);
                                    }),
            game.start_balance);
    }

    std::size_t rows_, columns_;
    OddsSideBySide::Games native_;  // by cell: its game, when of native money
    std::vector<std::optional<engine::Game<HostNumber>>> host_;  // the others
    std::vector<double> work_;   // by cell: its estimated work, in states solved
    std::vector<double> share_;  // by cell: its share of the whole map
    double solved_here_ = 0.0;   // the shares of the cells solved on this thread
    // Last, so that its workers are stopped and joined before the games go.
    std::optional<OddsSideBySide> side_by_side_;
};

py::object settings_map(PyObject*, const MapArguments& arguments) {
    Progress progress(arguments.progress);
    const py::list goals = numbers(Varnel_Map.name, arguments.goals, Accepts::amount);
    const py::list losses = numbers(Varnel_Map.name, arguments.max_losses, Accepts::amount);
    refuse_too_many_cells(goals.size(), losses.size());
    MapCells cells(arguments, goals, losses);
    py::object map = cells.solved(progress);
    progress.finish();
    return map;
}

}  // namespace

constexpr ModuleFunction<MapArguments> Varnel_Map{
    "Varnel_Map", settings_map,
    "Return the exact odds of Varnel_Odds for every pair of a goal from `goals` and a loss\n"
    "limit from `max_losses`: a list of rows, one per goal in order, each a list of the odds\n"
    "dicts, one per loss limit in order.\n"
    "\n"
    "Cell ``[i][j]`` is the very answer of :func:`Varnel_Odds` for ``goals[i]`` and\n"
    "``max_losses[j]`` with the other arguments, to the last bit. The cells of ``int`` and\n"
    "``float`` money are solved side by side on worker threads, as many as the machine has\n"
    "cores or as the environment variable ``VARNEL_WORKERS`` allows; those of the host's own\n"
    "money one after another on the calling thread (:ref:`settings-map`).\n"
    "\n"
    ":param goals: a sequence of money values (not a ``str`` or ``bytes``), read once.\n"
    ":param max_losses: a sequence of money values, read once.\n"
    ":returns: a ``list`` of ``list`` of ``dict``: ``[]`` for no goal, an empty row for each\n"
    "    goal for no loss limit.\n"
    ":raises TypeError: where :func:`Varnel_Odds` raises it, for a ``goals`` or\n"
    "    ``max_losses`` that is not a sequence, and for an item of them that is not a number,\n"
    "    named by its index (``goals[1]``).\n"
    ":raises ValueError: where :func:`Varnel_Odds` raises it, under this function's name, and\n"
    "    for a goal or loss limit that is NaN or negative, named by its index; before any work.\n"
    ":raises SizeLimitError: where :func:`Varnel_Odds` raises it for a cell (the first in the\n"
    "    order of the rows), under this function's name, for a map of more than 10,000 cells,\n"
    "    and for cells that together pass the size limits of one solve; before any work.",
    "the whole map"};

PyMethodDef Varnel_Map_entry() { return method<Varnel_Map>(); }

}  // namespace varnel
