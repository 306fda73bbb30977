// What a night's functions share: the number of sessions, the solve of one session
// within the night's progress, the night's grids and their failures as the function's
// errors, and the engine's ticks with their share done told to a part of the progress.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/session_outcomes.hpp"
#include "frame/progress.hpp"
#include "odds/exact_parameters.hpp"
#include "odds/exact_solve.hpp"
#include "odds/net_grid.hpp"
#include "odds/night_progress.hpp"
#include "odds/outcomes.hpp"

namespace varnel {

struct SessionsParameter {
    VARNEL_PARAMETER(sessions);
};

namespace names {
// The key of a night's expected sessions, which the bankroll's answer shares.
extern const Name expected_sessions;
}  // namespace names

namespace night {

// A night has from 1 to this many sessions.
inline constexpr long max_sessions = 1000;

// The number of sessions of a night: a whole number from 1 to the most a night holds.
inline std::uint32_t sessions_of(const char* function, const Parameter& sessions) {
    return static_cast<std::uint32_t>(whole_number(function, sessions, 1, max_sessions));
}

// The live game of the function's arguments, checked before any work.
template <class Money>
engine::Game<Money> checked_game(const char* function, const LiveGameParameters& arguments) {
    engine::Game<Money> game = outcomes::live_game<Money>(arguments);
    outcomes::check_live_game(function, game, arguments);
    return game;
}

// One session's outcomes, solved with the interpreter's lock released on native money,
// its progress told to `report`.
template <class Money>
std::vector<engine::SessionOutcome<Money>> session_of(const char* function,
                                                      const engine::Game<Money>& game,
                                                      Progress::Report report) {
    return exact::on_engine<Money>(
        function, exact::solve_progress(game, std::move(report)),
        [&](const engine::Ticker& tick) { return engine::session_outcomes(game, tick); });
}

// One session's net results on their grid: the session solved, its progress told to
// `progress` up to `solved`, then its outcomes put on the grid with the interpreter's
// turns given, the progress standing at `solved`.
template <class Money>
NetGrid<Money> session_grid(const char* function, const engine::Game<Money>& game,
                            Progress& progress, double solved) {
    const std::vector<engine::SessionOutcome<Money>> found =
        session_of(function, game, progress.part(0.0, solved));
    engine::Ticker told;
    if (Progress::Report at_solved = progress.part(solved, solved))
        told = [at_solved = std::move(at_solved)](engine::Tick) { at_solved(0.0); };
    InterpreterTurns turns;
    return net_grid(found, game.initial_balance, exact::interpreter_ticker(turns, std::move(told)));
}

// A ticker that tells `report` the share done of the ticks that know it; none when there
// is no report.
inline engine::Ticker share_progress(Progress::Report report) {
    if (!report) return {};
    return [report = std::move(report)](engine::Tick tick) {
        if (tick.known()) report(tick.done());
    };
}

// `made()`, whose failures of the engine (a night beyond its limits) become the
// function's errors.
template <class Made>
auto checked(const char* function, Made&& made) {
    try {
        return made();
    } catch (...) {
        exact::raise_engine_failure(function);
    }
}

}  // namespace night
}  // namespace varnel
