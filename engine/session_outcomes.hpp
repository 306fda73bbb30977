// The distribution of one session's final balance: the chain of its game, and the
// chance of ending at each of its positions by one forward pass from the start.
#pragma once

#include <vector>

#include "engine/game_solve.hpp"

namespace varnel::engine {

// One way a session can end: a final balance with its label, and its chance (not in
// percent).
template <MoneyValue Money>
struct SessionOutcome {
    Money final_balance;
    SessionEnd label;
    double chance;
};

// An ended position that a session reaches: its balance's rank, its label, its chance.
struct Ending {
    Rank rank;
    SessionEnd label;
    double chance;
    BalanceId balance;
};

// The reached ended positions of a chain, in ascending order of balance, then of label.
std::vector<Ending> reached_endings(const Chain& chain,
                                    const std::vector<std::vector<double>>& chances,
                                    const Ticker& tick);

// Endings made outcomes between ticks.
inline constexpr std::uint32_t outcomes_per_tick = 4096;

// Every final balance and label a session of the game can end with, once each, in
// ascending order of balance (then of label), with its chance; none of chance 0.
// Fails as build_chain and the forward pass do.
template <MoneyValue Money>
std::vector<SessionOutcome<Money>> session_outcomes(const Game<Money>& game, const Ticker& tick) {
    const BuiltChain<Money> built = build_chain(game, tick);
    const std::vector<Ending> endings =
        reached_endings(built.chain, ending_chances(built.chain, tick), tick);
    // Positions of one balance and label (at different stakes) are one outcome.
    std::vector<SessionOutcome<Money>> outcomes;
    TickEvery pace(tick, outcomes_per_tick);
    for (std::size_t i = 0; i < endings.size(); ++i) {
        pace.step();
        const Ending& ending = endings[i];
        if (i > 0 && ending.rank == endings[i - 1].rank && ending.label == endings[i - 1].label) {
            outcomes.back().chance += ending.chance;
            continue;
        }
        outcomes.push_back({built.balances.value(ending.balance), ending.label, ending.chance});
    }
    return outcomes;
}

extern template std::vector<SessionOutcome<NativeNumber>> session_outcomes(
    const Game<NativeNumber>&, const Ticker&);

}  // namespace varnel::engine
