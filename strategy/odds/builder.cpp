#include "odds/builder.hpp"

#include <algorithm>
#include <cmath>

namespace varnel::odds {

OutcomeClasses outcome_classes(bool zero_apart) {
    OutcomeClasses classes;
    for (long number = 0; number < pockets; ++number) {
        const Outcome& wins = outcome_table[number];
        const bool zero = zero_apart && number == 0;
        std::vector<OutcomeClass>& kind = wins.hits >= 2 ? classes.won : classes.lost;
        auto same = [&](const OutcomeClass& known) {
            return known.zero == zero && known.wins.even == wins.even &&
                   known.wins.low == wins.low && known.wins.dozen == wins.dozen;
        };
        auto found = std::find_if(kind.begin(), kind.end(), same);
        if (found == kind.end())
            kind.push_back({wins, zero, 1});
        else
            ++found->count;
    }
    return classes;
}

namespace {

// Explored positions between turns: a few microseconds of native work, one Python
// operation or so per position of the host's money.
constexpr std::uint64_t positions_per_turn = 16;

std::vector<double> weights_of(const std::vector<OutcomeClass>& classes) {
    std::vector<double> weights;
    for (const OutcomeClass& outcome : classes) weights.push_back(outcome.count / 37.0);
    return weights;
}

}  // namespace

template <class Money>
ChainBuilder<Money>::ChainBuilder(const Game<Money>& game, BalancesOf<Money>& balances,
                                  BuildLimits limits, const Ticker& tick)
    : game_(game),
      classes_(outcome_classes(game.la_partage)),
      limits_(limits),
      tick_(tick),
      balances_(balances) {}

template <class Money>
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

template <class Money>
void ChainBuilder<Money>::take_turn() {
    if (++explored_ % positions_per_turn != 0) return;
    tick_(0.0);
    if (limits_.deadline && std::chrono::steady_clock::now() > *limits_.deadline)
        throw BuildTooLong{positions_};
}

template <class Money>
SpinMoney<Money> ChainBuilder<Money>::money_at(BalanceId balance, std::size_t level) const {
    const Money& value = balances_.value(balance);
    return {value, value, stakes_[level]};
}

// The position of a balance at a level, found anew or known.
template <class Money>
Position ChainBuilder<Money>::position(BalanceId balance, std::size_t level) {
    if (level >= found_.size()) found_.resize(level + 1);
    FoundLevel& found = found_[level];
    const auto id = static_cast<std::size_t>(balance);
    if (id >= found.index.size())
        found.index.resize(std::max<std::size_t>(id + 1, found.index.size() * 2), -1);
    if (found.index[id] >= 0) return found.index[id];
    if (++positions_ > limits_.max_positions) throw TooManyPositions{positions_};
    const auto x = static_cast<Position>(found.balance.size());
    found.index[id] = x;
    found.balance.push_back(balance);
    const SpinMoney<Money> money = money_at(balance, level);
    const bool live = plays_on(game_, money);
    found.live.push_back(live);
    found.label.push_back(live ? 0
                               : static_cast<std::uint8_t>(end_label(
                                     money, game_.initial_balance, game_.goal, game_.max_loss)));
    found.won.resize(found.won.size() + classes_.won.size());
    found.lost.resize(found.lost.size() + classes_.lost.size());
    if (live) pending_.push_back({level, x});
    return x;
}

// One spin of each class from a live position, by the session rules.
template <class Money>
void ChainBuilder<Money>::explore(std::size_t level, Position x) {
    const BalanceId from = found_[level].balance[x];
    const auto won = classes_.won.size(), lost = classes_.lost.size();
    for (std::size_t c = 0; c < won; ++c) {
        const FoundWon step = won_step(classes_.won[c], from, level);
        found_[level].won[static_cast<std::size_t>(x) * won + c] = step;
    }
    for (std::size_t c = 0; c < lost; ++c) {
        const LostStep step = lost_step(classes_.lost[c], from, level);
        found_[level].lost[static_cast<std::size_t>(x) * lost + c] = step;
    }
}

// A won spin leaves its balance as it is whatever the peak; at or above the peak it is
// a fresh start (level 0), below it the stake is repeated (this level). Which applies
// is the peak's to say, at the solve, by the balance's rank.
template <class Money>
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
template <class Money>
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

// Each level's positions in ascending order of rank: the balance ids taken in that
// order (a counting sort of the ranks), each level keeping those it holds.
template <class Money>
std::vector<std::vector<Position>> ChainBuilder<Money>::orders_by_rank(
    const std::vector<Rank>& rank) {
    std::vector<std::size_t> first(rank.size() + 1, 0);
    for (const Rank r : rank)
        if (r >= 0) ++first[static_cast<std::size_t>(r) + 1];
    for (std::size_t r = 1; r < first.size(); ++r) first[r] += first[r - 1];
    std::vector<BalanceId> by_rank(first.back());
    for (std::size_t id = 0; id < rank.size(); ++id)
        if (rank[id] >= 0) by_rank[first[static_cast<std::size_t>(rank[id])]++] = static_cast<BalanceId>(id);
    std::vector<std::vector<Position>> order(found_.size());
    for (std::size_t k = 0; k < found_.size(); ++k) {
        const std::vector<Position>& index = found_[k].index;
        order[k].reserve(found_[k].balance.size());
        for (std::size_t i = 0; i < by_rank.size(); ++i) {
            if ((i & 16383) == 16383) tick_(0.0);
            const auto id = static_cast<std::size_t>(by_rank[i]);
            if (id < index.size() && index[id] >= 0) order[k].push_back(index[id]);
        }
    }
    return order;
}

// The chain with every level's positions in ascending order of rank. Each level found
// is released once its ranked copy is made.
template <class Money>
Chain ChainBuilder<Money>::ranked(Position start) {
    const std::vector<Rank> rank = balances_.ranks(tick_);
    const std::vector<std::vector<Position>> order = orders_by_rank(rank);
    std::vector<std::vector<Position>> new_index(found_.size());
    for (std::size_t k = 0; k < found_.size(); ++k) {
        new_index[k].resize(order[k].size());
        for (std::size_t x = 0; x < order[k].size(); ++x)
            new_index[k][order[k][x]] = static_cast<Position>(x);
    }
    Chain chain;
    chain.won_weight = weights_of(classes_.won);
    chain.lost_weight = weights_of(classes_.lost);
    chain.start = new_index[0][start];
    chain.reach_bounds = true;
    chain.levels.resize(found_.size());
    std::vector<double> drops;
    for (std::size_t k = 0; k < found_.size(); ++k) {
        chain.levels[k].stake = balances_.double_of(stakes_[k]);
        drops.push_back(rank_level(chain, k, order[k], new_index, rank));
        found_[k] = FoundLevel{};
    }
    set_reaches(chain, drops);
    return chain;
}

// How far below its peak a balance at each level can be. With the money's own doubles
// exact (within a rounding), a lost spin takes at most its stake, plus a cent a level
// for the rounding of a stake taken or a credit. Otherwise the levels' largest drops
// as the chain has them, with a margin for the doubles' rounding: the bound then rests
// on the chain alone, whatever the money's arithmetic.
template <class Money>
void ChainBuilder<Money>::set_reaches(Chain& chain, const std::vector<double>& drops) const {
    bool exact = balances_.exact_doubles();
    for (const Money& stake : stakes_) exact = exact && balances_.exact_double(stake);
    double largest = 0.0;
    for (const Level& level : chain.levels)
        for (const double balance : level.balance) largest = std::max(largest, std::fabs(balance));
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
// ranks, or are not all finite, the balances bound no peak's region.
template <class Money>
double ChainBuilder<Money>::rank_level(Chain& chain, std::size_t k, const std::vector<Position>& order,
                                       const std::vector<std::vector<Position>>& new_index,
                                       const std::vector<Rank>& rank) {
    const FoundLevel& found = found_[k];
    Level& level = chain.levels[k];
    const std::size_t won = classes_.won.size(), lost = classes_.lost.size();
    level.won.resize(order.size() * won);
    level.lost.resize(order.size() * lost);
    double largest_drop = 0.0;
    for (std::size_t x = 0; x < order.size(); ++x) {
        if ((x & 4095) == 4095) tick_(0.0);
        const auto old = static_cast<std::size_t>(order[x]);
        const BalanceId balance = found.balance[old];
        const double value = balances_.as_double(balance);
        if (!std::isfinite(value) || !(level.balance.empty() || level.balance.back() <= value))
            chain.reach_bounds = false;
        level.rank.push_back(rank[balance]);
        level.balance.push_back(value);
        level.balance_id.push_back(balance);
        level.live.push_back(found.live[old]);
        level.label.push_back(found.label[old]);
        if (!found.live[old]) continue;
        for (std::size_t c = 0; c < won; ++c) {
            const FoundWon& step = found.won[old * won + c];
            level.won[x * won + c] = {new_index[k][step.below], new_index[0][step.fresh],
                                      rank[step.balance]};
        }
        for (std::size_t c = 0; c < lost; ++c) {
            const Position next = found.lost[old * lost + c].next;
            const BalanceId after = found_[k + 1].balance[next];
            if (rank[after] > rank[balance]) chain.losses_may_raise = true;
            largest_drop = std::max(largest_drop, value - balances_.as_double(after));
            level.lost[x * lost + c] = {new_index[k + 1][next]};
        }
    }
    return largest_drop;
}

template class ChainBuilder<NativeNumber>;
template class ChainBuilder<HostNumber>;

}  // namespace varnel::odds
