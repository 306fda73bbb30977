// A session as a finite Markov chain, and its exact solve.
//
// A state is (balance, stake, peak). The stake is one of a few levels: the fresh
// stake (level 0), and each lost spin moves one level up. A position is a balance at a
// level; its outcomes on one spin do not depend on the peak, except that a won spin
// whose balance reaches the peak starts afresh at a new peak (that balance, at level 0)
// and one below it stays at its level. So the chain is solved peak by peak, from the
// highest down: within one peak, the value of every position is affine in the value
// of the peak's own fresh start, the one state a won spin can return to; that single
// unknown is then solved from the fresh start's own equation. No iteration is needed.
//
// Balances are given by their rank in ascending order of value, so that comparing
// two ranks is comparing the balances. A won spin normally raises the balance and a
// lost one moves up a level, so positions are solved in descending rank, level by
// level from the top; a won spin that lands on its own position (rounding can make
// that happen with stakes below a cent) is solved by division, and any other cycle
// that rounding makes is found and solved as a linear system of its own.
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

inline constexpr int max_classes = 7;

// Where one outcome class of the wheel takes a position.
struct Step {
    // Won: the position of the new balance at the same level, kept when the balance is
    // below the peak. Lost: the position at the next level.
    std::int32_t next;
    // Won: the position of the new balance at level 0, its fresh start when it reaches
    // the peak. Lost: -1.
    std::int32_t fresh;
    // Won: the rank of the new balance.
    std::int32_t rank;
};

template <int N>
struct Level {
    std::vector<std::int32_t> rank;  // each position's balance rank, ascending
    std::vector<double> balance;     // each position's balance (ascending with the rank)
    std::vector<std::uint8_t> live;  // 1 where another spin is played
    // Per position, one step per class (live positions only; others unused).
    std::vector<Step> steps;
    // Per position, its value once the session has ended there (ended positions only).
    std::vector<std::array<double, N>> ended;
    // What each spin from this level adds to the values (spins played, money staked).
    std::array<double, N> reward{};
    // How far below its peak a balance at this level can be: a lost spin takes at most
    // its stake, and the stakes below this level were each lost once on the way here.
    double reach = 0.0;
};

template <int N>
struct Chain {
    int classes = 0;
    std::array<double, max_classes> weight{};  // each class's chance
    std::vector<Level<N>> levels;
    std::int32_t start = 0;  // the start position, at level 0
    // Whether some lost spin leaves a higher balance than it started from; then a
    // peak's positions are not bounded by the peak, and every position is solved.
    bool losses_may_raise = false;
};

// The solve ran into a state it cannot leave: a session there never ends.
struct EndlessSession : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// How many position solves a chain needs (for the size limit).
template <int N>
std::uint64_t solve_count(const Chain<N>& chain);

// The value of the start position. `turn` is called between pieces of work, so that
// a caller can hand the interpreter its turns; it may throw to stop the solve.
template <int N>
std::array<double, N> solve(const Chain<N>& chain, const std::function<void()>& turn);

extern template std::uint64_t solve_count(const Chain<1>&);
extern template std::uint64_t solve_count(const Chain<7>&);
extern template std::array<double, 1> solve<1>(const Chain<1>&, const std::function<void()>&);
extern template std::array<double, 7> solve<7>(const Chain<7>&, const std::function<void()>&);

}  // namespace varnel::odds
