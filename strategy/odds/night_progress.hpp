// The share of a night's work done, as the host's progress is told it: first the
// session's solve, read from the engine's ticks as a solve's progress is; then the sum
// of the sessions, counted by its ticks against the count a night of its size takes,
// and the summary of its results, point by point. Each has its share of the whole,
// about its estimated time.
#pragma once

#include <cstdint>

#include "odds/solve_progress.hpp"

namespace varnel::exact {

// The session's share of the whole night, estimated before anything is built from the
// game's values and the number of sessions: the work of its solve against the work of
// the night's net results, about as many as the sessions times one session's span of
// final balances in balance steps.
template <class Money>
double session_share(const engine::Game<Money>& game, std::uint32_t sessions);

extern template double session_share(const engine::Game<NativeNumber>&, std::uint32_t);
extern template double session_share(const engine::Game<HostNumber>&, std::uint32_t);

// A ticker that tells `report` the share done of the sum and the summary of a night of
// `points` net results (the summary ticks with its share of the points done).
engine::Ticker night_sum_progress(std::uint64_t points, std::uint32_t sessions,
                                  Progress::Report report);

}  // namespace varnel::exact
