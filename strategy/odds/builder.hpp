// Builds the chain of a session's game: every position (balance, stake level) that a
// session can reach, each with where each outcome class of a fair wheel takes it.
// The positions are found by playing one spin from each, with the session rules
// themselves (session_rules.hpp) on the session's own money: the states are the very
// values the rules compute, float rounding included.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "rules/money.hpp"
#include "odds/chain.hpp"
#include "rules/session_rules.hpp"
#include "rules/spots.hpp"

namespace varnel::odds {

// The outcome classes of the wheel: numbers that win the same spots, with their count.
struct OutcomeClass {
    Outcome wins;
    bool zero;  // refunded at a La Partage table
    int count;
};

// The classes of the layout 1 to 18, even, first and second dozen. With `zero_apart`
// zero is a class of its own; otherwise it is one of the numbers that win nothing.
std::vector<OutcomeClass> outcome_classes(bool zero_apart);

// The game one chain stands for.
template <class Money>
struct Game {
    SessionRules rules;
    Money base_unit, initial_balance, goal, max_loss;
    std::optional<Money> max_color;  // the table limit, for the live session's game
    bool la_partage = false;
    Money start_balance;  // the balance and peak a session starts with
};

// Balances, each given an id when first found, and ranked by value once all are found.
// Native balances are nearly all whole multiples of a step of cents, read back as the
// nearest double: those are found by their index on that grid, and any other double
// (a stake taken unrounded, a refund added to an unrounded balance) by its bits.
class NativeBalances {
public:
    // The grid covers the balances from `lowest` to `highest`, `step` cents apart.
    NativeBalances(double lowest, double highest, long long step);

    std::int32_t id(const NativeNumber& balance);
    const NativeNumber& value(std::int32_t id) const { return values_[id]; }
    double as_double(std::int32_t id) const { return values_[id].value; }
    std::size_t size() const { return values_.size(); }
    std::vector<std::int32_t> ranks() const;  // rank of each id found

private:
    std::int32_t off_grid(std::uint64_t bits, const NativeNumber& balance);
    void grow();

    long long first_cents_ = 0, step_ = 1, grid_ = 0;  // the grid's first value, step, size
    std::vector<NativeNumber> values_;   // by id: the grid, then the doubles off it
    std::vector<std::uint8_t> found_;    // by id
    // Open addressing over the bits of the doubles off the grid: a slot holds an id, or -1.
    std::vector<std::int32_t> slots_ = std::vector<std::int32_t>(1024, -1);
    std::vector<std::uint64_t> bits_;    // by id, off the grid
};

class HostBalances {
public:
    std::int32_t id(const HostNumber& balance);
    const HostNumber& value(std::int32_t id) const { return values_[id]; }
    double as_double(std::int32_t id) const;
    std::size_t size() const { return values_.size(); }
    std::vector<std::int32_t> ranks() const;  // by the values' own comparisons

private:
    py::dict ids_;
    std::vector<HostNumber> values_;
};

template <class Money>
using BalancesOf =
    std::conditional_t<std::is_same_v<Money, NativeNumber>, NativeBalances, HostBalances>;

// Thrown when the chain grows past the positions a solve can hold.
struct TooManyPositions {
    std::size_t found;
};

// Thrown when the money values make a game the chain cannot stand for.
struct NoExactSolve {
    const char* why;
};

template <class Money, int N>
class ChainBuilder {
public:
    // The value of a session that ended at this balance and stake.
    using EndedValue =
        std::function<std::array<double, N>(const SpinMoney<Money>&, double balance)>;
    // What a spin at a stake adds to the values.
    using Reward = std::function<std::array<double, N>(const Money& stake)>;

    ChainBuilder(const Game<Money>& game, BalancesOf<Money> balances, EndedValue ended,
                 Reward reward, std::size_t max_positions, std::function<void()> turn)
        : game_(game),
          classes_(outcome_classes(game.la_partage)),
          ended_value_(std::move(ended)),
          reward_(std::move(reward)),
          max_positions_(max_positions),
          turn_(std::move(turn)),
          balances_(std::move(balances)) {}

    Chain<N> build() {
        stakes_.push_back(fresh_stake(game_.base_unit));
        const std::int32_t start = position(balances_.id(game_.start_balance), 0);
        while (!pending_.empty()) {
            const auto [level, index] = pending_.back();
            pending_.pop_back();
            explore(level, index);
            if ((++explored_ & 1023) == 0) turn_();
        }
        return ranked(start);
    }

private:
    struct Found {
        std::vector<std::int32_t> balance;  // balance id of each position
        std::vector<std::int32_t> index;    // balance id -> position, or -1
        std::vector<std::uint8_t> live;
        std::vector<Step> steps;
        std::vector<std::array<double, N>> ended;
    };

    SpinMoney<Money> money_at(std::int32_t balance_id, std::int32_t level) const {
        const Money& balance = balances_.value(balance_id);
        return {balance, balance, stakes_[level]};
    }

    bool goes_on(const SpinMoney<Money>& money) const {
        return may_continue(money, game_.initial_balance, game_.goal, game_.max_loss) &&
               (!game_.max_color || within_table_limit(money, *game_.max_color));
    }

    // The position of a balance at a level, found anew or known.
    std::int32_t position(std::int32_t balance_id, std::int32_t level) {
        if (static_cast<std::size_t>(level) >= found_.size()) found_.resize(level + 1);
        Found& found = found_[level];
        if (static_cast<std::size_t>(balance_id) >= found.index.size())
            found.index.resize(std::max<std::size_t>(balance_id + 1, found.index.size() * 2), -1);
        std::int32_t& known = found.index[balance_id];
        if (known >= 0) return known;
        if (++positions_ > max_positions_) throw TooManyPositions{positions_};
        const auto index = static_cast<std::int32_t>(found.balance.size());
        known = index;
        found.balance.push_back(balance_id);
        const SpinMoney<Money> money = money_at(balance_id, level);
        const bool live = goes_on(money);
        found.live.push_back(live);
        found.ended.push_back(live ? std::array<double, N>{}
                                   : ended_value_(money, balances_.as_double(balance_id)));
        found.steps.resize(found.steps.size() + classes_.size());
        if (live) pending_.push_back({level, index});
        return index;
    }

    // One spin of each class from a live position, by the session rules. A won spin
    // leads to its balance both at this level (below the peak) and as a fresh start
    // (at or above it): which one applies is the peak's to say, at the solve.
    void explore(std::int32_t level, std::int32_t index) {
        const std::int32_t balance_id = found_[level].balance[index];
        for (std::size_t c = 0; c < classes_.size(); ++c) {
            const OutcomeClass& outcome = classes_[c];
            SpinMoney<Money> money = money_at(balance_id, level);
            take_stake(money, game_.rules);
            const int hits = credit_winning_spots(
                money, [&](Credit credit) { return outcome.wins.wins(credit); });
            Step step;
            if (hits >= 2) {
                const std::int32_t won = balances_.id(money.balance);
                const std::int32_t below = next_position(money, hits, highest_, level, false);
                const std::int32_t fresh = next_position(money, hits, lowest_, level, false);
                step = {below, fresh, won};
            } else {
                step = {next_position(money, hits, highest_, level, outcome.zero), -1, -1};
                if (balances_.value(found_[level + 1].balance[step.next]) >
                    balances_.value(balance_id))
                    losses_may_raise_ = true;
            }
            found_[level].steps[static_cast<std::size_t>(index) * classes_.size() + c] = step;
        }
    }

    // Where the progression takes a settled spin with the peak given: a fresh start
    // (level 0), the same stake (this level) or a doubled-up one (the next level).
    std::int32_t next_position(SpinMoney<Money> money, int hits, const Money& peak,
                               std::int32_t level, bool zero) {
        money.peak = peak;
        const bool refunded = game_.la_partage && zero;
        const Placement next =
            move_progression(money, game_.base_unit, hits, game_.rules, [&] { return refunded; });
        if ((next == Placement::double_up) != (hits < 2))
            throw NoExactSolve{"a won spin whose balance compares neither way with the peak"};
        std::int32_t next_level = level;
        if (next == Placement::base) next_level = 0;
        if (next == Placement::double_up) {
            next_level = level + 1;
            if (static_cast<std::size_t>(next_level) == stakes_.size())
                stakes_.push_back(money.bet_amount);
        }
        return position(balances_.id(money.balance), next_level);
    }

    // The chain with every level's positions in ascending order of balance. Each level
    // found is released once its ranked copy is made.
    Chain<N> ranked(std::int32_t start) {
        const std::vector<std::int32_t> rank = balances_.ranks();
        Chain<N> chain;
        chain.classes = static_cast<int>(classes_.size());
        for (std::size_t c = 0; c < classes_.size(); ++c)
            chain.weight[c] = classes_[c].count / 37.0;
        chain.losses_may_raise = losses_may_raise_;

        std::vector<std::vector<std::int32_t>> order(found_.size()), new_index(found_.size());
        for (std::size_t k = 0; k < found_.size(); ++k) {
            const std::vector<std::int32_t>& balance = found_[k].balance;
            order[k].resize(balance.size());
            for (std::size_t x = 0; x < balance.size(); ++x)
                order[k][x] = static_cast<std::int32_t>(x);
            std::sort(order[k].begin(), order[k].end(), [&](std::int32_t a, std::int32_t b) {
                return rank[balance[a]] < rank[balance[b]];
            });
            new_index[k].resize(balance.size());
            for (std::size_t x = 0; x < balance.size(); ++x)
                new_index[k][order[k][x]] = static_cast<std::int32_t>(x);
        }
        chain.start = new_index[0][start];
        chain.levels.resize(found_.size());
        for (std::size_t k = 0; k < found_.size(); ++k) {
            Found found = std::move(found_[k]);
            Level<N>& level = chain.levels[k];
            level.reward = reward_(stakes_[k]);
            level.steps.resize(found.steps.size());
            // A cent a level beyond the stakes: the rounding of a stake taken or a credit.
            level.reach =
                k == 0 ? 0.0 : chain.levels[k - 1].reach + as_double(stakes_[k - 1]) + 0.01;
            for (std::size_t x = 0; x < order[k].size(); ++x) {
                const std::int32_t old = order[k][x];
                level.rank.push_back(rank[found.balance[old]]);
                level.balance.push_back(balances_.as_double(found.balance[old]));
                level.live.push_back(found.live[old]);
                level.ended.push_back(found.ended[old]);
                if (!found.live[old]) continue;
                for (std::size_t c = 0; c < classes_.size(); ++c) {
                    Step step = found.steps[old * classes_.size() + c];
                    if (step.fresh >= 0) {
                        step.rank = rank[step.rank];
                        step.next = new_index[k][step.next];
                        step.fresh = new_index[0][step.fresh];
                    } else {
                        step.next = new_index[k + 1][step.next];
                    }
                    level.steps[x * classes_.size() + c] = step;
                }
            }
        }
        return chain;
    }

    const Game<Money>& game_;
    const std::vector<OutcomeClass> classes_;
    const EndedValue ended_value_;
    const Reward reward_;
    const std::size_t max_positions_;
    const std::function<void()> turn_;
    // A peak no balance reaches, and one every balance reaches.
    const Money highest_ = floating<Money>(HUGE_VAL), lowest_ = floating<Money>(-HUGE_VAL);

    BalancesOf<Money> balances_;
    std::vector<Money> stakes_;  // the stake of each level
    std::vector<Found> found_;   // per level
    std::vector<std::pair<std::int32_t, std::int32_t>> pending_;
    std::size_t positions_ = 0;
    std::uint64_t explored_ = 0;
    bool losses_may_raise_ = false;
};

}  // namespace varnel::odds
