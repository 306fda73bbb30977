#include "odds/night_progress.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace varnel::exact {

namespace {

// One net result of a night costs about as much time as this many states solved: its
// share of the sum's transforms and its entry in the list of results, an object of the
// interpreter.
constexpr double point_per_solved = 12.0;
// The sum's share of the work after the session's solve; the rest is the summary.
constexpr double sum_share = 0.5;
// The sum ticks about once for every so many net results of the night, per doubling of
// its sessions.
constexpr double points_per_sum_tick = 4096.0;
// A session's final balances span about this many times the distance from its loss
// floor to its goal (a last stake lost or won passes either).
constexpr double span_per_range = 1.5;

}  // namespace

template <class Money>
double session_share(const engine::Game<Money>& game, std::uint32_t sessions) {
    const GameSize size = game_size(game);
    const double one_points = (size.goal + size.max_loss) * span_per_range / balance_step(size);
    const double night_work = one_points * sessions * point_per_solved;
    const double session_work = estimated_work<Money>(estimated_size(size));
    const double share = session_work / (session_work + night_work);
    return std::isfinite(share) ? share : 0.5;
}

template double session_share(const engine::Game<NativeNumber>&, std::uint32_t);
template double session_share(const engine::Game<HostNumber>&, std::uint32_t);

engine::Ticker night_sum_progress(std::uint64_t points, std::uint32_t sessions,
                                  Progress::Report report) {
    const double doublings = std::max(1.0, std::log2(static_cast<double>(sessions)));
    return staged_progress(std::move(report),
                           std::max(1.0, static_cast<double>(points) * doublings / points_per_sum_tick),
                           sum_share);
}

}  // namespace varnel::exact
