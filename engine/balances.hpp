// The balances a chain's positions stand on: each distinct balance a session can hold
// gets an id when first found, and once all are found, a rank that orders them as the
// session's comparisons do. Each kind of money keeps its balances its own way: the
// engine's native money in native_balances.hpp, the host's own in the modules.
#pragma once

#include <cstdint>

#include "engine/chain.hpp"

namespace varnel::engine {

using BalanceId = std::int32_t;

// The balances of a kind of money, as its `type`: what the builder asks of them is an id
// of each balance (`id`), its value back (`value`), whether it is ordered against a peak
// (`ordered`), its net result (`net`: the balance less the game's start balance, as a
// double), whether every net result and stake is within a rounding of its double
// (`exact_doubles`, `exact_double`), a stake's double (`double_of`), the ranks of all
// (`ranks`), and how many ids from 0 are those of a grid that the size estimate bounds
// (`grid_ids`).
template <class Money>
struct BalancesFor;

template <class Money>
using BalancesOf = typename BalancesFor<Money>::type;

}  // namespace varnel::engine
