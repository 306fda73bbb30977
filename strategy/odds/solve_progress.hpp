// The share of a game's solve done, as the host's progress is told it, read from the
// engine's ticks. Each stage (the exploration, the ranking, the regions, the pass over
// the states) has its share of what is left when it begins, by a model of its cost in
// the counts known by then: the estimated size at first, the positions found once the
// exploration ends, the states once they are counted. The exploration counts the
// positions it has explored, against those a build of the estimated size explores; the
// ranking counts the positions ranked; the regions tick without knowing how far they
// have come, each tick counted against the ticks a chain of that size takes; the pass
// tells its share of the states done.
#pragma once

#include "frame/progress.hpp"
#include "odds/exact_solve.hpp"

namespace varnel::exact {

// A position built costs about as much time as this many states solved: the build plays
// each spin by the money rules, on native money or through the interpreter's own
// arithmetic (a float subclass's Python methods cost more still), where the solve only
// adds up what it found.
template <class Money>
inline constexpr double built_per_solved = std::is_same_v<Money, NativeNumber> ? 40.0 : 800.0;

// The work of a whole solve of a chain of this size, in states solved.
template <class Money = NativeNumber>
double estimated_work(const ChainSize& size) {
    return size.positions * built_per_solved<Money> + size.states;
}

// A ticker over two stages of work: the first ticks without knowing how far it has come,
// each tick counted against `counted_ticks` (up to most of its share, however many more
// there are), and has `counted_share` of the whole; the second, from its first tick that
// knows its share, ticks with its share done. None when there is no report.
engine::Ticker staged_progress(Progress::Report report, double counted_ticks, double counted_share);

// A ticker that tells `report` the share of the game's solve done, from 0 to 1 (never
// 1 itself: only the end of the call says the work is done), for a pass of
// `value_count` values; none when there is no report, so that a solve without progress
// does nothing per tick.
template <class Money>
engine::Ticker solve_progress(const engine::Game<Money>& game, Progress::Report report,
                              int value_count = 1);

extern template engine::Ticker solve_progress(const engine::Game<NativeNumber>&, Progress::Report,
                                              int);
extern template engine::Ticker solve_progress(const engine::Game<HostNumber>&, Progress::Report,
                                              int);

}  // namespace varnel::exact
