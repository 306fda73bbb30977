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
//
// Free of the interpreter, so that it can be checked on its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

namespace varnel::odds {

// A position: its index within its level, whose positions are in ascending order of
// balance.
using Position = std::int32_t;

// A balance's order class: balances compare as their ranks do. Equal ranks are equal
// balances, which are one position unless their types play apart (an int and a float
// beyond 2^53): then each is a position of its own.
using Rank = std::int32_t;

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
inline constexpr int end_label_count = 4;

struct Level {
    double stake = 0.0;  // of every spin played at this level
    // How far below its peak a balance at this level can be: a lost spin takes at most
    // its stake, and the stakes below this level were each lost once on the way here.
    double reach = 0.0;
    std::vector<Rank> rank;                  // per position, ascending
    std::vector<double> balance;             // per position
    std::vector<std::int32_t> balance_id;    // per position: the game's id of its balance
    std::vector<std::uint8_t> live;          // per position: 1 where another spin is played
    std::vector<std::uint8_t> label;         // per position that ended: how it ended
    std::vector<WonStep> won;    // per position, one per won class (live positions only)
    std::vector<LostStep> lost;  // per position, one per lost class (live positions only)

    std::size_t size() const { return rank.size(); }
};

struct Chain {
    std::vector<double> won_weight, lost_weight;  // each class's chance
    std::vector<Level> levels;
    Position start = 0;  // at level 0
    // Whether some lost spin leaves a higher balance than it started from; then a
    // peak's positions are not bounded by the peak, and every position is solved.
    bool losses_may_raise = false;
    // Whether the levels' reach bounds the balances of a peak's region from below (the
    // balances are exact doubles).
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
    Values per_final_balance{};                   // times the final balance
    Values per_spin{};                            // added by every spin
    Values per_stake{};                           // times every spin's stake
};

// Called now and then by a long pass, every thousand states or so, with the share of
// the pass done; it may throw to stop the pass.
using Ticker = std::function<void(double done)>;

// The solve ran into a state it cannot leave: a session there never ends.
struct EndlessSession : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Fresh starts of equal balances (of types that play apart) whose regions lead to each
// other: the peaks have no solving order.
struct TiedPeaks : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// How many states (a position under a peak) the passes visit: the size of the solve.
std::uint64_t solve_count(const Chain& chain, const Ticker& tick);

// The value of the start.
template <int value_count>
std::array<double, value_count> solve(const Chain& chain, const Valuation<value_count>& valuation,
                                      const Ticker& tick);

extern template std::array<double, 1> solve<1>(const Chain&, const Valuation<1>&, const Ticker&);
extern template std::array<double, 7> solve<7>(const Chain&, const Valuation<7>&, const Ticker&);

// The chance that a session from the start ends at each position: per level, per
// position (0 where another spin is played).
std::vector<std::vector<double>> ending_chances(const Chain& chain, const Ticker& tick);

}  // namespace varnel::odds
