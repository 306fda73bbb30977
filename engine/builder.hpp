// Builds the chain of a session's game: every position (balance, stake level) that a
// session can reach, each with where each outcome class of a fair wheel takes it.
// The positions are found by playing one spin from each, with the session rules
// themselves (session_rules.hpp) on the session's own money, of any kind: the states
// are the very values the rules compute, float rounding included. The modules build
// over the host's money with the same template; the engine builds native money.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/balances.hpp"
#include "engine/chain.hpp"
#include "engine/money.hpp"
#include "engine/native_balances.hpp"
#include "engine/native_money.hpp"
#include "engine/position_index.hpp"
#include "engine/session_rules.hpp"
#include "engine/wheel.hpp"

namespace varnel::engine {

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
template <MoneyValue Money>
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

// Thrown as soon as the chain grows past the positions a solve can hold, or when its
// build (finding the positions or ranking them) runs past its time: `found` positions
// so far.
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

template <MoneyValue Money>
class ChainBuilder {
public:
    // The balances are the builder's to fill; they stay the caller's, so that a
    // position's balance can be read back as the session's own money.
    ChainBuilder(const Game<Money>& game, BalancesOf<Money>& balances, BuildLimits limits,
                 const Ticker& tick);
    ChainBuilder(const ChainBuilder&) = delete;
    ChainBuilder& operator=(const ChainBuilder&) = delete;
    // What the build found, hundreds of MB near the limits, is freed apart however the
    // build ends.
    ~ChainBuilder();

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
        FoundLevel(std::size_t won_classes, std::size_t lost_classes)
            : won(won_classes), lost(lost_classes) {}
        std::size_t bytes() const {
            return balance.capacity() * sizeof(BalanceId) +
                   end.capacity() * sizeof(std::optional<SessionEnd>) + won.bytes() + lost.bytes();
        }

        std::vector<BalanceId> balance;  // per position
        std::vector<std::optional<SessionEnd>> end;  // per position, as Level::end
        Steps<FoundWon> won;                         // per position and won class
        Steps<LostStep> lost;                        // per position and lost class
    };

    SpinMoney<Money> money_at(BalanceId balance, std::size_t level) const;
    Position position(BalanceId balance, std::size_t level);
    void explore(std::size_t level, Position x);
    FoundWon won_step(const OutcomeClass& outcome, BalanceId from, std::size_t level);
    LostStep lost_step(const OutcomeClass& outcome, BalanceId from, std::size_t level);
    void take_turn();
    void check_time() const;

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
    const Ticker timed_;  // tick_, then the check of the build's time
    BalancesOf<Money>& balances_;
    PositionIndex index_;  // the position of each balance at each level found

    std::vector<Money> stakes_;       // the stake of each level
    std::vector<FoundLevel> found_;   // per level
    std::vector<std::pair<std::size_t, Position>> pending_;  // level, position
    std::size_t positions_ = 0;
    std::uint64_t explored_ = 0;
};

// ---------------------------------------------------------------------------------

namespace builder_detail {

// Explored positions between turns: a few microseconds of native work, one Python
// operation or so per position of the host's money.
inline constexpr std::uint64_t positions_per_turn = 16;
// Steps between ticks: balances ordered, positions ranked.
inline constexpr std::uint32_t ordered_per_tick = 16384;
inline constexpr std::uint32_t ranked_per_tick = 4096;

std::vector<double> weights_of(const std::vector<OutcomeClass>& classes);

}  // namespace builder_detail

template <MoneyValue Money>
ChainBuilder<Money>::ChainBuilder(const Game<Money>& game, BalancesOf<Money>& balances,
                                  BuildLimits limits, const Ticker& tick)
    : game_(game),
      classes_(outcome_classes(game.la_partage)),
      limits_(limits),
      tick_(tick),
      timed_([this](Tick done) {
          tick_(done);
          check_time();
      }),
      balances_(balances),
      index_(balances.grid_ids()) {}

template <MoneyValue Money>
ChainBuilder<Money>::~ChainBuilder() {
    std::size_t bytes = index_.bytes() + pending_.capacity() * sizeof(pending_[0]);
    for (const FoundLevel& found : found_) bytes += found.bytes();
    free_apart(std::make_tuple(std::move(found_), std::move(index_), std::move(pending_)), bytes);
}

template <MoneyValue Money>
Chain ChainBuilder<Money>::build() {
    stakes_.push_back(fresh_stake(game_.base_unit));
    const Position start = position(balances_.id(game_.start_balance), 0);
    while (!pending_.empty()) {
        const auto [level, x] = pending_.back();
        pending_.pop_back();
        explore(level, x);
        take_turn();
    }
    return ranked(start);
}

template <MoneyValue Money>
void ChainBuilder<Money>::take_turn() {
    if (++explored_ % builder_detail::positions_per_turn != 0) return;
    timed_(Tick::counted(static_cast<double>(explored_)));
}

template <MoneyValue Money>
void ChainBuilder<Money>::check_time() const {
    if (limits_.deadline && std::chrono::steady_clock::now() > *limits_.deadline)
        throw BuildTooLong{positions_};
}

template <MoneyValue Money>
SpinMoney<Money> ChainBuilder<Money>::money_at(BalanceId balance, std::size_t level) const {
    const Money& value = balances_.value(balance);
    return {value, value, stakes_[level]};
}

// The position of a balance at a level, found anew or known.
template <MoneyValue Money>
Position ChainBuilder<Money>::position(BalanceId balance, std::size_t level) {
    while (level >= found_.size()) found_.emplace_back(classes_.won.size(), classes_.lost.size());
    FoundLevel& found = found_[level];
    Position& known = index_.at(level, balance);
    if (known != no_position) return known;
    if (++positions_ > limits_.max_positions) throw TooManyPositions{positions_};
    const auto x = static_cast<Position>(found.balance.size());
    known = x;
    found.balance.push_back(balance);
    const SpinMoney<Money> money = money_at(balance, level);
    const bool live = plays_on(game_, money);
    if (live)
        found.end.push_back(std::nullopt);
    else
        found.end.push_back(end_label(money, game_.initial_balance, game_.goal, game_.max_loss));
    found.won.resize(found.balance.size());
    found.lost.resize(found.balance.size());
    if (live) pending_.push_back({level, x});
    return x;
}

// One spin of each class from a live position, by the session rules.
template <MoneyValue Money>
void ChainBuilder<Money>::explore(std::size_t level, Position x) {
    const BalanceId from = found_[level].balance[x];
    const auto won = classes_.won.size(), lost = classes_.lost.size();
    for (std::size_t c = 0; c < won; ++c) {
        const FoundWon step = won_step(classes_.won[c], from, level);
        found_[level].won.at(static_cast<std::size_t>(x), c) = step;
    }
    for (std::size_t c = 0; c < lost; ++c) {
        const LostStep step = lost_step(classes_.lost[c], from, level);
        found_[level].lost.at(static_cast<std::size_t>(x), c) = step;
    }
}

// A won spin leaves its balance as it is whatever the peak; at or above the peak it is
// a fresh start (level 0), below it the stake is repeated (this level). Which applies
// is the peak's to say, at the solve, by the balance's rank.
template <MoneyValue Money>
auto ChainBuilder<Money>::won_step(const OutcomeClass& outcome, BalanceId from, std::size_t level)
    -> FoundWon {
    SpinMoney<Money> money = money_at(from, level);
    take_stake(money, game_.rules);
    credit_winning_spots(money, [&](Credit credit) { return outcome.wins.wins(credit); });
    const BalanceId balance = balances_.id(money.balance);
    if (!balances_.ordered(balance))
        throw NoExactSolve{"a won spin whose balance compares neither way with the peak"};
    const Position below = position(balance, level);
    return {below, position(balance, 0), balance};
}

// A lost spin doubles the stake up, after a quarter back on zero at a La Partage table;
// the peak plays no part in it.
template <MoneyValue Money>
LostStep ChainBuilder<Money>::lost_step(const OutcomeClass& outcome, BalanceId from,
                                        std::size_t level) {
    SpinMoney<Money> money = money_at(from, level);
    take_stake(money, game_.rules);
    const int hits =
        credit_winning_spots(money, [&](Credit credit) { return outcome.wins.wins(credit); });
    const bool refunded = game_.la_partage && outcome.zero;
    move_progression(money, game_.base_unit, hits, game_.rules, [&] { return refunded; });
    if (stakes_.size() == level + 1) stakes_.push_back(money.bet_amount);
    return {position(balances_.id(money.balance), level + 1)};
}

// Each level's positions in ascending order of rank: every position found, counted out
// by the rank of its balance, each level then taking its own in that order. Its work is
// the positions' and the ranks', however many levels there are.
template <MoneyValue Money>
std::vector<std::vector<Position>> ChainBuilder<Money>::orders_by_rank(
    const std::vector<Rank>& rank) {
    std::vector<std::size_t> first(rank.size() + 1, 0);
    for (const FoundLevel& found : found_)
        for (const BalanceId balance : found.balance) ++first[static_cast<std::size_t>(rank[balance]) + 1];
    for (std::size_t r = 1; r < first.size(); ++r) first[r] += first[r - 1];
    std::vector<std::pair<std::uint32_t, Position>> by_rank(first.back());
    TickEvery pace(timed_, builder_detail::ordered_per_tick);
    for (std::size_t k = 0; k < found_.size(); ++k) {
        const std::vector<BalanceId>& balances = found_[k].balance;
        for (std::size_t x = 0; x < balances.size(); ++x) {
            pace.step();
            by_rank[first[static_cast<std::size_t>(rank[balances[x]])]++] = {
                static_cast<std::uint32_t>(k), static_cast<Position>(x)};
        }
    }
    std::vector<std::vector<Position>> order(found_.size());
    for (std::size_t k = 0; k < found_.size(); ++k) order[k].reserve(found_[k].balance.size());
    for (const auto& [k, x] : by_rank) {
        pace.step();
        order[k].push_back(x);
    }
    return order;
}

// The chain with every level's positions in ascending order of rank. Each level found
// is released once its ranked copy is made.
template <MoneyValue Money>
Chain ChainBuilder<Money>::ranked(Position start) {
    timed_(Tick::begins(Stage::rank, static_cast<double>(positions_)));
    const std::vector<Rank> rank = balances_.ranks(timed_);
    const std::vector<std::vector<Position>> order = orders_by_rank(rank);
    std::vector<std::vector<Position>> new_index(found_.size());
    for (std::size_t k = 0; k < found_.size(); ++k) {
        new_index[k].resize(order[k].size());
        for (std::size_t x = 0; x < order[k].size(); ++x)
            new_index[k][order[k][x]] = static_cast<Position>(x);
    }
    Chain chain;
    chain.won_weight = builder_detail::weights_of(classes_.won);
    chain.lost_weight = builder_detail::weights_of(classes_.lost);
    chain.start = new_index[0][start];
    chain.reach_bounds = true;
    chain.levels.assign(found_.size(), Level(classes_.won.size(), classes_.lost.size()));
    std::vector<double> drops;
    for (std::size_t k = 0; k < found_.size(); ++k) {
        chain.levels[k].stake = balances_.double_of(stakes_[k]);
        drops.push_back(rank_level(chain, k, order[k], new_index, rank));
        found_[k] = FoundLevel(classes_.won.size(), classes_.lost.size());
    }
    set_reaches(chain, drops);
    return chain;
}

// How far below its peak a balance at each level can be. With the money's net results
// exact (within a rounding), a lost spin takes at most its stake, plus a cent a level
// for the rounding of a stake taken or a credit. Otherwise the levels' largest drops
// as the chain has them, with a margin for the doubles' rounding: the bound then rests
// on the chain alone, whatever the money's arithmetic.
template <MoneyValue Money>
void ChainBuilder<Money>::set_reaches(Chain& chain, const std::vector<double>& drops) const {
    bool exact = balances_.exact_doubles();
    for (const Money& stake : stakes_) exact = exact && balances_.exact_double(stake);
    double largest = 0.0;
    for (const Level& level : chain.levels)
        for (const double net : level.net) largest = std::max(largest, std::fabs(net));
    for (std::size_t k = 1; k < chain.levels.size(); ++k) {
        const Level& below = chain.levels[k - 1];
        chain.levels[k].reach = exact ? below.reach + below.stake + 0.01
                                      : below.reach + drops[k - 1] * (1.0 + 1e-9) + largest * 1e-9;
    }
    for (const Level& level : chain.levels)
        chain.reach_bounds = chain.reach_bounds && std::isfinite(level.reach);
}

// One level's positions in rank order, their steps pointed at the ranked positions; its
// largest drop of a lost spin comes back. Where some lost spin raises the balance, the
// solve takes every position for each peak; where the doubles do not ascend with the
// ranks, or are not all finite, the net results bound no peak's region.
template <MoneyValue Money>
double ChainBuilder<Money>::rank_level(Chain& chain, std::size_t k, const std::vector<Position>& order,
                                       const std::vector<std::vector<Position>>& new_index,
                                       const std::vector<Rank>& rank) {
    const FoundLevel& found = found_[k];
    Level& level = chain.levels[k];
    const std::size_t won = classes_.won.size(), lost = classes_.lost.size();
    level.won.resize(order.size());
    level.lost.resize(order.size());
    double largest_drop = 0.0;
    std::size_t ranked_before = 0;
    for (std::size_t j = 0; j < k; ++j) ranked_before += chain.levels[j].size();
    TickEvery pace(timed_, builder_detail::ranked_per_tick);
    for (std::size_t x = 0; x < order.size(); ++x) {
        pace.step_counted([&] { return static_cast<double>(ranked_before + x); });
        const auto old = static_cast<std::size_t>(order[x]);
        const BalanceId balance = found.balance[old];
        const double net = balances_.net(balance);
        if (!std::isfinite(net) || !(level.net.empty() || level.net.back() <= net))
            chain.reach_bounds = false;
        level.rank.push_back(rank[balance]);
        level.net.push_back(net);
        level.balance_id.push_back(balance);
        level.end.push_back(found.end[old]);
        if (found.end[old]) continue;
        for (std::size_t c = 0; c < won; ++c) {
            const FoundWon& step = found.won.at(old, c);
            level.won.at(x, c) = {new_index[k][step.below], new_index[0][step.fresh],
                                  rank[step.balance]};
        }
        for (std::size_t c = 0; c < lost; ++c) {
            const Position next = found.lost.at(old, c).next;
            const BalanceId after = found_[k + 1].balance[next];
            if (rank[after] > rank[balance]) chain.losses_may_raise = true;
            largest_drop = std::max(largest_drop, net - balances_.net(after));
            level.lost.at(x, c) = {new_index[k + 1][next]};
        }
    }
    return largest_drop;
}

extern template class ChainBuilder<NativeNumber>;

}  // namespace varnel::engine
