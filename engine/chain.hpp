// A session as a finite Markov chain over its positions, and the passes over it: the
// backward solve of a value (a chance, an expectation) from the start, and the forward
// pass that gives the chance of every way a session can end.
//
// A position is a balance at a stake level: level 0 is the fresh stake, and each lost
// spin moves one level up. A session's state is a position and its peak balance. The
// peak matters only to a won spin: at or above the peak the session starts afresh at
// a new peak (that balance, at level 0); below it, it stays at its level. So the
// chain is taken peak by peak. The positions a session can reach under one peak,
// without a new fresh start, form that peak's region; within it, a position's value is
// affine in the value of the peak's own fresh start, the one state a won spin can
// return to. Peaks are solved from the highest down (a region leads only to fresh
// starts at or above its peak), each from its fresh start's own equation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "engine/freed_apart.hpp"
#include "engine/session_rules.hpp"
#include "engine/ticker.hpp"

namespace varnel::engine {

// A position: its index within its level, whose positions are in ascending order of
// balance.
using Position = std::int32_t;
// Where a look-up of a position finds none.
inline constexpr Position no_position = -1;

// A balance's order class: balances compare as their ranks do. Equal ranks are equal
// balances, which are one position unless their types play apart (an int and a float
// beyond 2^53): then each is a position of its own.
using Rank = std::int32_t;
// The rank of a balance id that no position holds.
inline constexpr Rank unranked = -1;

// A spin with two winning spots or more. Where it leads depends on the peak.
struct WonStep {
    Position below;  // at this level, the stake repeated: the balance is below the peak
    Position fresh;  // at level 0, a new peak: the balance is at or above the peak
    Rank rank;       // the balance's rank, compared with the peak's
};

// A spin with fewer than two winning spots: the doubled-up stake, at the next level.
struct LostStep {
    Position next;
};

// The ways a session ends, as indices of the end labels (won, lost, tied, table limit).
inline constexpr int end_label_count = session_end_count;

// Per position, one step for each outcome class of its kind.
template <class Step>
class Steps {
public:
    Steps() = default;
    explicit Steps(std::size_t classes) : classes_(classes) {}

    // Room for so many positions in all.
    void resize(std::size_t positions) { steps_.resize(positions * classes_); }
    // Where a spin of class c from position x leads.
    Step& at(std::size_t x, std::size_t c) { return steps_[x * classes_ + c]; }
    const Step& at(std::size_t x, std::size_t c) const { return steps_[x * classes_ + c]; }
    // Where each class's spin from position x leads, in the order of the classes.
    std::span<const Step> of(std::size_t x) const { return {steps_.data() + x * classes_, classes_}; }
    std::size_t classes() const { return classes_; }
    std::size_t bytes() const { return steps_.capacity() * sizeof(Step); }

private:
    std::size_t classes_ = 0;
    std::vector<Step> steps_;
};

struct Level {
    Level() = default;
    Level(std::size_t won_classes, std::size_t lost_classes) : won(won_classes), lost(lost_classes) {}

    double stake = 0.0;  // of every spin played at this level
    // How far below its peak a balance at this level can be: a lost spin takes at most
    // its stake, and the stakes below this level were each lost once on the way here.
    double reach = 0.0;
    std::vector<Rank> rank;                  // per position, ascending
    // Per position: the session's net result there, its balance less the start balance,
    // as a double (0 at the start balance itself, whatever that is). Nets keep every
    // figure of a balance far from 0 that a double of the balance would round away.
    std::vector<double> net;
    std::vector<std::int32_t> balance_id;    // per position: the game's id of its balance
    // Per position: how a session there ends, none where another spin is played.
    std::vector<std::optional<SessionEnd>> end;
    Steps<WonStep> won;    // per position and won class (live positions only)
    Steps<LostStep> lost;  // per position and lost class (live positions only)

    std::size_t size() const { return rank.size(); }
    // The memory its positions hold, about.
    std::size_t bytes() const {
        return rank.capacity() * (sizeof(Rank) + sizeof(double) + sizeof(std::int32_t) +
                                  sizeof(std::optional<SessionEnd>)) +
               won.bytes() + lost.bytes();
    }
    bool live(std::size_t x) const { return !end[x].has_value(); }
    // The label of an ended position, as an index of the end labels.
    int label(std::size_t x) const { return static_cast<int>(*end[x]); }
};

struct Chain {
    Chain() = default;
    Chain(Chain&&) = default;
    Chain& operator=(Chain&&) = default;
    Chain(const Chain&) = default;
    Chain& operator=(const Chain&) = default;
    // A large chain's levels are freed apart, so that the call that made it can end at
    // once, however it ends.
    ~Chain() {
        std::size_t bytes = 0;
        for (const Level& level : levels) bytes += level.bytes();
        free_apart(std::move(levels), bytes);
    }

    std::vector<double> won_weight, lost_weight;  // each class's chance
    std::vector<Level> levels;
    Position start = 0;  // at level 0
    // Whether some lost spin leaves a higher balance than it started from; then a
    // peak's positions are not bounded by the peak, and every position is solved.
    bool losses_may_raise = false;
    // Whether the levels' reach bounds the balances of a peak's region from below (the
    // net results are exact doubles, ascending with the ranks).
    bool reach_bounds = false;

    std::size_t won_classes() const { return won_weight.size(); }
    std::size_t lost_classes() const { return lost_weight.size(); }
};

// What a backward solve values: each value a session can add up, per ended position
// and per spin.
template <int value_count>
struct Valuation {
    using Values = std::array<double, value_count>;
    std::array<Values, end_label_count> ended{};  // by the label a session ended with
    Values per_net_result{};                      // times the final net result
    Values per_spin{};                            // added by every spin
    Values per_stake{};                           // times every spin's stake
};

// The solve ran into a state it cannot leave: a session there never ends.
struct EndlessSession : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Fresh starts of equal balances (of types that play apart) whose regions lead to each
// other: the peaks have no solving order.
struct TiedPeaks : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Thrown when a count of the states passes its limit: at least `counted` states.
struct TooManyStates {
    std::uint64_t counted;
};

// How many states (a position under a peak) the passes visit: the size of the solve,
// each level a pass takes under a peak counted as one at least. The count ends as soon
// as it passes `limit` (TooManyStates), so that it takes no longer than a solve within it.
std::uint64_t solve_count(const Chain& chain, const Ticker& tick, std::uint64_t limit);

// The value of the start.
template <int value_count>
std::array<double, value_count> solve(const Chain& chain, const Valuation<value_count>& valuation,
                                      const Ticker& tick);

extern template std::array<double, 1> solve<1>(const Chain&, const Valuation<1>&, const Ticker&);
extern template std::array<double, 7> solve<7>(const Chain&, const Valuation<7>&, const Ticker&);

// The chance that a session from the start ends at each position: per level, per
// position (0 where another spin is played).
std::vector<std::vector<double>> ending_chances(const Chain& chain, const Ticker& tick);

}  // namespace varnel::engine
