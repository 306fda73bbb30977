// A game's chain built within the solve's limits and its start solved, on money of any
// kind: each kind gives the balances its chain stands on (`balances_for`) and how far
// its build may go (`limits_for`).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

#include "engine/balances.hpp"
#include "engine/builder.hpp"
#include "engine/chain.hpp"
#include "engine/chain_size.hpp"
#include "engine/native_balances.hpp"

namespace varnel::engine {

// How the figures of a size beyond the limits were come by: estimated from the money
// values before anything was built, or found by the build and the count of the states
// (so many at least: each stops as soon as it passes a limit).
enum class SizeCount { estimated, found };

// The engine's failures, beside EndlessSession and TiedPeaks (chain.hpp) and
// NoExactSolve (builder.hpp): a game whose chain is beyond the limits, its size as
// estimated or as found; a build that ran out of its time after finding so many
// positions (each at least one state: `size` is at least that many of both).
struct SizeBeyondLimits {
    ChainSize size;
    SizeCount count = SizeCount::estimated;
};
struct BuildOutOfTime {
    ChainSize size;
    std::size_t found;
};

// A game's chain with the balances its positions hold (each position's balance_id is
// an id of `balances`, whose value is the session's own money).
template <MoneyValue Money>
struct BuiltChain {
    Chain chain;
    BalancesOf<Money> balances;
};

// The balances of a game of native money: on the grid of its balance step, between
// the loss floor and the highest balance a spin below the goal can reach.
NativeBalances balances_for(const Game<NativeNumber>& game);
// A build of native money is bounded by its positions alone.
BuildLimits limits_for(const Game<NativeNumber>& game);

inline std::size_t positions_of(const Chain& chain) {
    std::size_t count = 0;
    for (const Level& level : chain.levels) count += level.size();
    return count;
}

// The game's chain, within the limits (else SizeBeyondLimits or BuildOutOfTime), or
// NoExactSolve or TiedPeaks for money values the chain cannot stand for. The estimate
// refuses before anything is built; whatever it said, the build refuses as soon as the
// positions it finds pass their limit, and the count of the states as soon as they
// pass theirs, so that no money's arithmetic takes more memory or time than a solve
// within the limits.
template <MoneyValue Money>
BuiltChain<Money> build_chain(const Game<Money>& game, const Ticker& tick) {
    const ChainSize estimate = estimated_size(game);
    if (!within_limits(estimate)) throw SizeBeyondLimits{estimate};
    BuiltChain<Money> built{{}, balances_for(game)};
    try {
        built.chain = ChainBuilder<Money>(game, built.balances, limits_for(game), tick).build();
    } catch (const TooManyPositions& error) {
        const auto found = static_cast<double>(error.found);
        throw SizeBeyondLimits{{found, found}, SizeCount::found};
    } catch (const BuildTooLong& error) {
        const auto found = static_cast<double>(error.found);
        throw BuildOutOfTime{{found, found}, error.found};
    }
    const auto positions = static_cast<double>(positions_of(built.chain));
    tick(Tick::begins(Stage::regions, positions));
    try {
        solve_count(built.chain, tick, static_cast<std::uint64_t>(max_states));
    } catch (const TooManyStates& error) {
        throw SizeBeyondLimits{{static_cast<double>(error.counted), positions}, SizeCount::found};
    }
    return built;
}

// The value of the game's start: its chain built and solved (or EndlessSession).
template <MoneyValue Money, int value_count>
std::array<double, value_count> solve_game(const Game<Money>& game,
                                           const Valuation<value_count>& valuation,
                                           const Ticker& tick) {
    const BuiltChain<Money> built = build_chain(game, tick);
    return solve(built.chain, valuation, tick);
}

extern template BuiltChain<NativeNumber> build_chain(const Game<NativeNumber>&, const Ticker&);
extern template std::array<double, 1> solve_game<NativeNumber, 1>(const Game<NativeNumber>&,
                                                                  const Valuation<1>&,
                                                                  const Ticker&);
extern template std::array<double, 7> solve_game<NativeNumber, 7>(const Game<NativeNumber>&,
                                                                  const Valuation<7>&,
                                                                  const Ticker&);

}  // namespace varnel::engine
