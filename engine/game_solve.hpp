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

// The engine's failures, beside EndlessSession and TiedPeaks (chain.hpp) and
// NoExactSolve (builder.hpp): a game whose chain is beyond the limits, its size as
// estimated or as found; a build that ran out of its time after finding so many
// positions.
struct SizeBeyondLimits {
    ChainSize size;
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
// NoExactSolve or TiedPeaks for money values the chain cannot stand for.
template <MoneyValue Money>
BuiltChain<Money> build_chain(const Game<Money>& game, const Ticker& tick) {
    const ChainSize estimate = estimated_size(game);
    if (!within_limits(estimate)) throw SizeBeyondLimits{estimate};
    BuiltChain<Money> built{{}, balances_for(game)};
    try {
        built.chain = ChainBuilder<Money>(game, built.balances, limits_for(game), tick).build();
    } catch (const TooManyPositions& error) {
        throw SizeBeyondLimits{
            {estimate.states, std::max(estimate.positions, static_cast<double>(error.found))}};
    } catch (const BuildTooLong& error) {
        throw BuildOutOfTime{estimate, error.found};
    }
    const ChainSize size{static_cast<double>(solve_count(built.chain, tick)),
                         static_cast<double>(positions_of(built.chain))};
    if (!within_limits(size)) throw SizeBeyondLimits{size};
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
