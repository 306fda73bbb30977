// What the exact odds share: the size of a game's chain, checked against the solve's
// limits before anything is built, and one game built and solved on native money or
// on the host's own.
#pragma once

#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>

#include "frame/interpreter_turns.hpp"
#include "rules/money.hpp"
#include "odds/builder.hpp"
#include "odds/chain.hpp"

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

template <int N>
std::size_t positions_of(const odds::Chain<N>& chain) {
    std::size_t count = 0;
    for (const odds::Level<N>& level : chain.levels) count += level.rank.size();
    return count;
}

// The value of the game's start: its chain built and solved, within the limits.
template <class Money, int N>
std::array<double, N> solve_game(const char* function, const odds::Game<Money>& game,
                                 typename odds::ChainBuilder<Money, N>::EndedValue ended,
                                 typename odds::ChainBuilder<Money, N>::Reward reward) {
    const GameSize size{as_double(game.base_unit), as_double(game.initial_balance),
                        as_double(game.goal), as_double(game.max_loss),
                        game.max_color ? as_double(*game.max_color) : HUGE_VAL};
    const ChainSize estimate = estimated_size(size);
    if (!within_limits(estimate)) refuse_size(function, estimate);

    InterpreterTurns turns;
    const std::function<void()> turn = [&] { turns.take(); };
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
