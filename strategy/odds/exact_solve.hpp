// What the exact odds share: the size of a game's chain, checked against the solve's
// limits before anything is built, and one game built and solved on native money or
// on the host's own.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>

#include "frame/interpreter_turns.hpp"
#include "rules/money.hpp"
#include "odds/builder.hpp"
#include "odds/chain.hpp"

namespace varnel::odds {

// What a game's solve tells of its progress: the share of it done, from 0 to 1.
using Ticker = std::function<void(double done)>;

}  // namespace varnel::odds

namespace varnel::exact {

// The solve's limits, set so that a solve at either limit takes about ten seconds and
// well under 2 GB here: the states it solves (balance, stake and peak), and the
// positions (balance and stake) it holds.
inline constexpr double max_states = 400e6;
inline constexpr double max_positions = 4e6;

// The money values as doubles, for the estimate of the size only.
struct GameSize {
    double base_unit, initial_balance, goal, max_loss, max_color;
};

// About how large a game's chain is.
struct ChainSize {
    double states;     // solved: a position with a peak
    double positions;  // held: a balance at a stake level
};

// The balance step of a game: a cent, or the whole-cent unit that every stake's
// quarter and the start balance are multiples of.
double balance_step(const GameSize& size);

// The size of a game's chain, before anything is built.
ChainSize estimated_size(const GameSize& size);

bool within_limits(const ChainSize& size);

// The ValueError of a game too large to solve, naming its size and the limits.
[[noreturn]] void refuse_size(const char* function, const ChainSize& size);

// The balances of a game: native ones on the grid of its balance step, between the
// loss floor and the highest balance a spin below the goal can reach.
template <class Money>
odds::BalancesOf<Money> balances_for(const GameSize& size) {
    if constexpr (std::is_same_v<Money, NativeNumber>) {
        const double floor = size.initial_balance - size.max_loss,
                     target = size.initial_balance + size.goal;
        const double step = balance_step(size);
        return odds::NativeBalances(floor - step, target + (target - floor) + step,
                                    std::llround(step * 100.0));
    } else {
        return {};
    }
}

// How far a game's solve has come, told by the turns its two passes take: the build
// takes one every 1024 positions it explores, the solve about one every 4096 states it
// solves. Each pass has its share of the whole, and stays below its end until done.
class PassProgress {
public:
    explicit PassProgress(const odds::Ticker& tick) : tick_(tick) {}

    // A pass of about `steps` steps, from `begin` to `end` of the whole.
    void start(double begin, double end, double steps, double steps_per_turn) {
        begin_ = begin;
        width_ = end - begin;
        turns_expected_ = std::max(1.0, steps / steps_per_turn);
        turns_ = 0;
        if (tick_) tick_(begin_);
    }

    void turn_taken() {
        if (!tick_) return;
        ++turns_;
        tick_(begin_ + width_ * std::min(0.99, turns_ / turns_expected_));
    }

private:
    const odds::Ticker& tick_;
    double begin_ = 0.0, width_ = 1.0, turns_expected_ = 1.0, turns_ = 0.0;
};

// A position explored costs about as much as this many states solved: the build plays
// each spin by the money rules, on native money or through the interpreter's own
// arithmetic, where the solve only adds up what it found.
template <class Money>
inline constexpr double explored_per_solved = std::is_same_v<Money, NativeNumber> ? 30.0 : 400.0;

// The work of a whole solve, in states solved.
template <class Money = NativeNumber>
double estimated_work(const ChainSize& size) {
    return size.positions * explored_per_solved<Money> + size.states;
}

// The build's share of the whole.
template <class Money>
double build_share(const ChainSize& size) {
    return size.positions * explored_per_solved<Money> / estimated_work<Money>(size);
}

template <int N>
std::size_t positions_of(const odds::Chain<N>& chain) {
    std::size_t count = 0;
    for (const odds::Level<N>& level : chain.levels) count += level.rank.size();
    return count;
}

// The value of the game's start: its chain built and solved, within the limits.
// `tick`, when set, is told the share of the whole done as the passes go.
template <class Money, int N>
std::array<double, N> solve_game(const char* function, const odds::Game<Money>& game,
                                 typename odds::ChainBuilder<Money, N>::EndedValue ended,
                                 typename odds::ChainBuilder<Money, N>::Reward reward,
                                 const odds::Ticker& tick) {
    const GameSize size{as_double(game.base_unit), as_double(game.initial_balance),
                        as_double(game.goal), as_double(game.max_loss),
                        game.max_color ? as_double(*game.max_color) : HUGE_VAL};
    const ChainSize estimate = estimated_size(size);
    if (!within_limits(estimate)) refuse_size(function, estimate);

    InterpreterTurns turns;
    PassProgress progress(tick);
    const std::function<void()> turn = [&] {
        turns.take();
        progress.turn_taken();
    };
    const double solve_begins = build_share<Money>(estimate);
    progress.start(0.0, solve_begins, estimate.positions, 1024.0);
    odds::Chain<N> chain;
    try {
        chain = odds::ChainBuilder<Money, N>(game, balances_for<Money>(size), std::move(ended),
                                             std::move(reward),
                                             static_cast<std::size_t>(max_positions), turn)
                    .build();
    } catch (const odds::TooManyPositions& error) {
        refuse_size(function, {estimate.states,
                               std::max(estimate.positions, static_cast<double>(error.found))});
    } catch (const odds::NoExactSolve& error) {
        PyErr_Format(PyExc_ValueError, "%s: no exact solve for these money values: %s", function,
                     error.why);
        throw_python_error();
    }
    const ChainSize built{static_cast<double>(odds::solve_count(chain)),
                          static_cast<double>(positions_of(chain))};
    if (!within_limits(built)) refuse_size(function, built);
    progress.start(solve_begins, 1.0, built.states, 4096.0);
    try {
        return odds::solve(chain, turn);
    } catch (const odds::EndlessSession& error) {
        PyErr_Format(PyExc_ValueError, "%s: a session with these money values may never end (%s)",
                     function, error.what());
        throw_python_error();
    }
}

// Native money when every value is an exact float or a small int, else the host's own.
template <class Body>
py::object with_money(std::initializer_list<py::handle> values, Body&& body) {
    bool native = true;
    for (const py::handle value : values) {
        NativeNumber ignored;
        native = native && to_native(value.ptr(), ignored);
    }
    if (native) return body(NativeNumber{});
    return body(HostNumber{});
}

template <class Money>
Money money_of(py::handle value) {
    if constexpr (std::is_same_v<Money, NativeNumber>) {
        NativeNumber number{};
        to_native(value.ptr(), number);
        return number;
    } else {
        return HostNumber(value);
    }
}

}  // namespace varnel::exact
