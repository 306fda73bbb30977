// Builds the chain of a session's game: every position (balance, stake level) that a
// session can reach, each with where each outcome class of a fair wheel takes it.
// The positions are found by playing one spin from each, with the session rules
// themselves (session_rules.hpp) on the session's own money: the states are the very
// values the rules compute, float rounding included.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "odds/balances.hpp"
#include "odds/chain.hpp"
#include "rules/money.hpp"
#include "rules/session_rules.hpp"
#include "rules/spots.hpp"

namespace varnel::odds {

// Numbers of the wheel that win the same spots, with their count.
struct OutcomeClass {
    Outcome wins;
    bool zero;  // refunded at a La Partage table
    int count;
};

// The classes of the layout 1 to 18, even, first and second dozen, by what a spin of
// theirs does whatever the money: won (two winning spots or more: the stake stays or
// starts afresh) or lost (the stake doubles up). With `zero_apart` zero is a lost class
// of its own; otherwise it is one of the numbers that win nothing.
struct OutcomeClasses {
    std::vector<OutcomeClass> won, lost;
};
OutcomeClasses outcome_classes(bool zero_apart);

// The game one chain stands for.
template <class Money>
struct Game {
    SessionRules rules;
    Money base_unit, initial_balance, goal, max_loss;
    std::optional<Money> max_color;  // the table limit, for the live session's game
    bool la_partage = false;
    Money start_balance;  // the balance and peak a session starts with
};

// Whether a session goes on from this money: its goal and loss limit, and the table's
// limit when the game has one.
template <class Money>
bool plays_on(const Game<Money>& game, const SpinMoney<Money>& money) {
    return may_continue(money, game.initial_balance, game.goal, game.max_loss) &&
           (!game.max_color || within_table_limit(money, *game.max_color));
}

// Thrown when the chain grows past the positions a solve can hold, or when its build
// runs past its time: `found` positions so far.
struct TooManyPositions {
    std::size_t found;
};
struct BuildTooLong {
    std::size_t found;
};

// Thrown when the money values make a game the chain cannot stand for.
struct NoExactSolve {
    const char* why;
};

// How far a build may go.
struct BuildLimits {
    std::size_t max_positions;
    // The time the build must be done by, if any.
    std::optional<std::chrono::steady_clock::time_point> deadline;
};

template <class Money>
class ChainBuilder {
public:
    // The balances are the builder's to fill; they stay the caller's, so that a
    // position's balance can be read back as the session's own money.
    ChainBuilder(const Game<Money>& game, BalancesOf<Money>& balances, BuildLimits limits,
                 const Ticker& tick);

    Chain build();

private:
    // Where a won spin from a position leads, before the positions are ranked: its
    // balance, at this level (below the peak) or as a fresh start (at or above it).
    struct FoundWon {
        Position below, fresh;
        BalanceId balance;
    };
    // A level's positions as they were found.
    struct FoundLevel {
        std::vector<BalanceId> balance;  // per position
        std::vector<Position> index;     // per balance id: its position, or -1
        std::vector<std::uint8_t> live, label;
        std::vector<FoundWon> won;       // per position and won class
        std::vector<LostStep> lost;      // per position and lost class
    };

    SpinMoney<Money> money_at(BalanceId balance, std::size_t level) const;
    Position position(BalanceId balance, std::size_t level);
    void explore(std::size_t level, Position x);
    FoundWon won_step(const OutcomeClass& outcome, BalanceId from, std::size_t level);
    LostStep lost_step(const OutcomeClass& outcome, BalanceId from, std::size_t level);
    void take_turn();

    Chain ranked(Position start);
    std::vector<std::vector<Position>> orders_by_rank(const std::vector<Rank>& rank);
    double rank_level(Chain& chain, std::size_t k, const std::vector<Position>& order,
                      const std::vector<std::vector<Position>>& new_index,
                      const std::vector<Rank>& rank);
    void set_reaches(Chain& chain, const std::vector<double>& drops) const;

    const Game<Money>& game_;
    const OutcomeClasses classes_;
    const BuildLimits limits_;
    const Ticker& tick_;
    BalancesOf<Money>& balances_;

    std::vector<Money> stakes_;       // the stake of each level
    std::vector<FoundLevel> found_;   // per level
    std::vector<std::pair<std::size_t, Position>> pending_;  // level, position
    std::size_t positions_ = 0;
    std::uint64_t explored_ = 0;
};

extern template class ChainBuilder<NativeNumber>;
extern template class ChainBuilder<HostNumber>;

}  // namespace varnel::odds
