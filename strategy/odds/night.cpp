// Varnel_Night: the distribution of the net result of a night of live sessions played
// one after another, each starting with the money the last one left. A session's rules
// depend on its start balance only through its goal and its loss limit, so each plays
// the same game shifted by its start money: the night's net result after k sessions is
// the sum of k independent session results. Without stops that is one session's net
// results (on their exact integer grid) summed `sessions` times; with a stop, a walk over
// the net result session by session, the nights that reach a stop set aside there.
#include <cstdint>

#include "engine/night_sum.hpp"
#include "engine/night_walk.hpp"
#include "engine/session_outcomes.hpp"
#include "frame/module_function.hpp"
#include "frame/names.hpp"
#include "frame/number_reading.hpp"
#include "frame/progress.hpp"
#include "odds/exact_parameters.hpp"
#include "odds/night.hpp"
#include "odds/night_progress.hpp"
#include "odds/night_results.hpp"
#include "odds/outcomes.hpp"

namespace varnel {

// The stops of a night, money values (a number greater than 0, not NaN) or None.
struct NightStopsParameters {
    VARNEL_KEYWORD_ONLY(stop_win, positive_or_none);
    VARNEL_KEYWORD_ONLY(stop_loss, positive_or_none);
};
struct NightArguments : LiveGameParameters, SessionsParameter, NightStopsParameters,
                        ProgressParameter {};
extern const ModuleFunction<NightArguments> Varnel_Night;

namespace names {
const Name win_stop{"Win Stop"}, loss_stop{"Loss Stop"}, all_played{"All Played"},
    expected_sessions{"expected_sessions"};
}  // namespace names

namespace {

using namespace night;

// The keys of the ways a night ends, in the order of engine::NightEnd.
const Name* const night_end_keys[engine::night_end_count] = {&names::win_stop, &names::loss_stop,
                                                            &names::all_played};
// A walk's share of the night's progress after the session's solve; the rest is the
// summary of its results.
constexpr double walk_share = 0.8;

bool given(py::handle stop) { return !stop.is_none() && !read_number(stop).infinite; }

// The stops on the walk's grid, each only where it can end a night of these sessions.
template <class Money>
engine::NightStops stops_on_grid(const NightArguments& arguments, const engine::Game<Money>& game,
                                 const NetGrid<Money>& grid, const WalkGrid& walk,
                                 std::uint32_t sessions) {
    const engine::SessionResults& session = walk.session;
    engine::NightStops stops;
    if (given(arguments.stop_win)) {
        // The nights' net results stay at most `sessions` times the highest of one.
        const std::int64_t beyond = static_cast<std::int64_t>(sessions) *
                                        std::max<std::int64_t>(0, session.highest()) + 1;
        const std::int64_t at = first_point_at_least(exact_ratio(arguments.stop_win),
                                                     grid.denominator, walk, 1, beyond);
        if (at < beyond) stops.win_at = at;
    }
    if (given(arguments.stop_loss)) {
        // A session starts while net - max_loss >= -stop_loss, at or above max_loss -
        // stop_loss; before the last session the net result is no lower than `never`.
        const std::int64_t never =
            std::min<std::int64_t>(0, static_cast<std::int64_t>(sessions - 1) * session.lowest);
        const std::int64_t from = first_point_at_least(
            difference(exact_ratio(game.max_loss), exact_ratio(arguments.stop_loss)),
            grid.denominator, walk, never, 1);
        if (from > never) stops.play_from = from;
    }
    return stops;
}

// The night's answer with stops: its summary, the chance of each way it ended and the
// expected sessions played.
py::dict with_ends(py::dict summary, const std::array<double, engine::night_end_count>& ended,
                   double expected_sessions) {
    for (int way = 0; way < engine::night_end_count; ++way)
        summary.set(py::handle(*night_end_keys[way]), ended[way] * 100.0);
    summary.set(py::handle(names::expected_sessions), expected_sessions);
    return summary;
}

// A night that plays every session: the sum of their net results.
template <class Money>
py::dict summed_night(const NetGrid<Money>& grid, std::uint32_t sessions, Progress::Report report) {
    checked(Varnel_Night.name, [&] { check_sum_size(grid.points, sessions); });
    const engine::GridDistribution one = held(grid);
    // The sum and the summary share one count of their ticks.
    engine::Ticker summed = exact::night_sum_progress(engine::sum_points(one.size(), sessions),
                                                      sessions, std::move(report));
    const engine::Ticker ticks = [&summed](engine::Tick tick) {
        if (summed) summed(tick);
    };
    const engine::GridDistribution night = exact::on_engine<Money>(
        Varnel_Night.name, ticks,
        [&](const engine::Ticker& tick) { return engine::sum_of(one, sessions, tick); });
    InterpreterTurns turns;
    return night_summary(night, sum_values(grid, sessions), exact::interpreter_ticker(turns, ticks));
}

// A night that stops: the walk over its net results.
template <class Money>
py::dict walked_night(const NetGrid<Money>& grid, const WalkGrid& walk, std::uint32_t sessions,
                      const engine::NightStops& stops, Progress::Report walked,
                      Progress::Report summarised) {
    const engine::WalkedNight night = exact::on_engine<Money>(
        Varnel_Night.name, share_progress(std::move(walked)),
        [&](const engine::Ticker& tick) { return engine::walk_night(walk.session, sessions, stops, tick); });
    InterpreterTurns turns;
    py::dict summary = night_summary(night.results, walk_values(grid, walk, night.lowest),
                                     exact::interpreter_ticker(turns, share_progress(std::move(summarised))));
    return with_ends(std::move(summary), night.ended, night.expected_sessions);
}

template <class Money>
py::object night_of(const NightArguments& arguments, std::uint32_t sessions, Progress& progress) {
    const engine::Game<Money> game = checked_game<Money>(Varnel_Night.name, arguments);
    // One fraction over the whole night: the session's solve, then the sum or the walk,
    // and the summary.
    const double solved = progress.reports() ? exact::session_share(game, sessions) : 0.0;
    const NetGrid<Money> grid = session_grid(Varnel_Night.name, game, progress, solved);
    if (arguments.stop_win.is_none() && arguments.stop_loss.is_none())
        return summed_night(grid, sessions, progress.part(solved, 1.0));
    const WalkGrid walk = checked(Varnel_Night.name,
                                  [&] { return walk_grid(grid, sessions, engine::NightWork::walk); });
    const engine::NightStops stops = stops_on_grid(arguments, game, grid, walk, sessions);
    // Stops that no night of these sessions reaches: every night plays them all.
    if (!stops.win_at && !stops.play_from)
        return with_ends(summed_night(grid, sessions, progress.part(solved, 1.0)), {0.0, 0.0, 1.0},
                         static_cast<double>(sessions));
    const double walked = solved + (1.0 - solved) * walk_share;
    return walked_night(grid, walk, sessions, stops, progress.part(solved, walked),
                        progress.part(walked, 1.0));
}

py::object night_distribution(PyObject*, const NightArguments& arguments) {
    Progress progress(arguments.progress);
    const std::uint32_t sessions = sessions_of(Varnel_Night.name, arguments.sessions);
    py::object summary = exact::with_money(
        {arguments.base_unit, arguments.initial_balance, arguments.goal, arguments.max_loss,
         arguments.max_color},
        [&](auto kind) { return night_of<decltype(kind)>(arguments, sessions, progress); });
    progress.finish();
    return summary;
}

}  // namespace

constexpr ModuleFunction<NightArguments> Varnel_Night{
    "Varnel_Night", night_distribution,
    "Return the exact distribution of the net result of a night of up to `sessions` live\n"
    "sessions on a fair wheel, in the game of Varnel_Odds, each starting with the money the\n"
    "last one left: the chances in percent to be 'Ahead', 'Even' and 'Behind',\n"
    "expected_result, percentiles (5, 25, 50, 75, 95) and the distribution, a list of\n"
    "(net_result, chance) tuples in ascending order of net result.\n"
    "\n"
    "Each session is the game of :func:`Varnel_Odds` with the same arguments but\n"
    "``sessions`` and the stops, which mean the same, shifted by the money it starts with:\n"
    "its goal and loss limit count from its own start, so the night's net result after k\n"
    "sessions is the sum of k independent session results. The net results are exact sums\n"
    "on the money's own grid: whole cents for ``int`` and ``float`` money values, given as\n"
    "floats (``-149.0``, ``12.35``; a float balance a last digit off its cent counts as that\n"
    "cent), the money's own type for others (``Decimal('-82.00')``). How the sum is made, and\n"
    "how exact its chances are, is under :ref:`night`.\n"
    "\n"
    "With ``stop_win``, the night ends before a session once its net result is at least\n"
    "``+stop_win``; with ``stop_loss``, a session starts only while its loss limit cannot\n"
    "take the net result below ``-stop_loss`` (net - max_loss >= -stop_loss), so that\n"
    "``stop_loss`` is the money brought for the night (:ref:`night-stops`).\n"
    "\n"
    ":param sessions: an ``int`` from 1 to 1000, or any whole number that the interpreter\n"
    "    takes as one (by ``__index__``).\n"
    ":param stop_win: ``None`` or ``float(\"inf\")`` (no stop), or a money value greater\n"
    "    than 0.\n"
    ":param stop_loss: ``None`` or ``float(\"inf\")`` (no stop), or a money value greater\n"
    "    than 0.\n"
    ":returns: a ``dict``: ``\"Ahead\"``, ``\"Even\"`` and ``\"Behind\"``, the chances in percent\n"
    "    that the night's net result is above, at or below 0 (together 100);\n"
    "    ``\"expected_result\"``, a ``float``, the expected net result of the night (without\n"
    "    stops ``sessions`` times one session's); ``\"percentiles\"``, a ``dict`` from each q\n"
    "    of 5, 25, 50, 75 and 95 to the smallest net result r with a chance of at least q %\n"
    "    that the night ends at r or below; and ``\"distribution\"``, every net result that\n"
    "    can occur, once, with its chance in percent. With a stop given, over the nights as\n"
    "    they stopped, and besides ``\"Win Stop\"``, ``\"Loss Stop\"`` and ``\"All Played\"``,\n"
    "    the chances in percent of each way the night ended (together 100), and\n"
    "    ``\"expected_sessions\"``, the expected number of sessions played.\n"
    ":raises TypeError: where :func:`Varnel_Odds` raises it, for a ``sessions`` that is no\n"
    "    whole number, and for a stop that is neither a number nor ``None``.\n"
    ":raises ValueError: where :func:`Varnel_Odds` raises it, for a ``sessions`` outside 1 to\n"
    "    1000, and for a stop that is NaN or not greater than 0; each under this function's\n"
    "    name, naming the parameter.\n"
    ":raises SizeLimitError: where :func:`Varnel_Odds` raises it, and for a night beyond\n"
    "    the night's limits: a grid of more than 1,000,000 net results from its lowest to\n"
    "    its highest, or a walk with stops of more work than they allow.",
    "the whole night (the session's solve, then the sum or the walk of its sessions)"};

PyMethodDef Varnel_Night_entry() { return method<Varnel_Night>(); }

}  // namespace varnel
