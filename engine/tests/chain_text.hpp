// The text form of a chain that the checkers read: the won classes' count and chances,
// the lost classes' likewise; the level count, the start, whether losses may raise the
// balance and whether the levels' reach bounds the balances; then each level: its
// position count, its stake and its reach, and each position: its rank and net result,
// whether it is live, its end label, and for a live one each won class's step (below,
// fresh, rank), then each lost class's (next).
#pragma once

#include <istream>

#include "engine/chain.hpp"

namespace varnel::engine::tests {

// The next chain of the stream, or false at its end.
bool read_chain(std::istream& in, Chain& chain);

// A ticker that does nothing.
inline void no_tick(Tick) {}

}  // namespace varnel::engine::tests
