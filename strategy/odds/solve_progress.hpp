// The share of a game's solve done, as the host's progress is told it, read from the
// engine's ticks. The build of the chain and its ordering tick without knowing how far
// they have come: their part is the count of their ticks against the count that a chain
// of the estimated size takes. The backward solve ticks with its share of the states
// solved. Each stage has its share of the whole, about its estimated time.
#pragma once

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

// A ticker that tells `report` the share of the game's solve done, from 0 to 1 (never
// 1 itself: only the end of the call says the work is done); none when there is no
// report, so that a solve without progress does nothing per tick.
template <class Money>
odds::Ticker solve_progress(const odds::Game<Money>& game, odds::Ticker report);

extern template odds::Ticker solve_progress(const odds::Game<NativeNumber>&, odds::Ticker);
extern template odds::Ticker solve_progress(const odds::Game<HostNumber>&, odds::Ticker);

}  // namespace varnel::exact
