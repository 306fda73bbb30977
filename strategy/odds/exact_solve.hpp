// What the exact odds share: the size of a game's chain, checked against the solve's
// limits before anything is built, the chain built with its balances, and its start
// solved, on native money or on the host's own.
#pragma once

#include <array>
#include <chrono>
#include <initializer_list>
#include <string>

#include "frame/interpreter_turns.hpp"
#include "frame/released_lock.hpp"
#include "odds/balances.hpp"
#include "odds/builder.hpp"
#include "odds/chain.hpp"
#include "rules/money.hpp"

namespace varnel::exact {

// The solve's limits, set so that a solve at either limit takes about ten seconds and
// well under 2 GB here: the states it solves (balance, stake and peak), and the
// positions (balance and stake) it holds.
inline constexpr double max_states = 400e6;
inline constexpr double max_positions = 4e6;
// The host's own money builds at the pace of its arithmetic, however many positions
// there are: a build that is not done in this time is refused as too large.
inline constexpr std::chrono::seconds host_build_time{8};

// The money values as doubles, for the estimate of the size only: an infinity for a
// value too large (beyond 1e15) or of a type whose value cannot be read safely.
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

// The size of a game's chain from its values, before anything is built.
ChainSize estimated_size(const GameSize& size);

// A count with its thousands grouped, as the refusals print it: 1234567 as "1,234,567".
std::string with_thousands(double count);

// The game's values as doubles, read without running the money's own code (a value of a
// type that cannot be read so counts as unbounded).
template <class Money>
GameSize game_size(const odds::Game<Money>& game);

// The size of the game's chain: one position when the session ends before its first
// spin (by the rules, on the game's own money), else the estimate of its values.
template <class Money>
ChainSize estimated_size(const odds::Game<Money>& game);

bool within_limits(const ChainSize& size);

// A game whose chain is beyond the limits: its size, as estimated or as found.
struct SizeBeyondLimits {
    ChainSize size;
};
// A build of the host's money that ran out of time after finding so many positions.
struct BuildOutOfTime {
    ChainSize size;
    std::size_t found;
};

// Inside a catch block: the failure of the exact odds being handled (a size beyond the
// limits, money values the chain cannot stand for, a session that may never end) as
// the function's ValueError; any other exception goes on as it is. The one place where
// the engine's failures become the interpreter's errors.
[[noreturn]] void raise_engine_failure(const char* function);

// The ValueErrors it raises of a game too large to solve, naming its size and the
// limits, and of a build of the host's money that ran out of time after finding so many
// positions.
[[noreturn]] void refuse_size(const char* function, const ChainSize& size);
[[noreturn]] void refuse_build_time(const char* function, const ChainSize& size,
                                    std::size_t found);

// The ticker of a build and solve on the interpreter's thread, holding its lock: it
// gives the interpreter its turns, and hands the share done on to `report` when there
// is one.
odds::Ticker interpreter_ticker(InterpreterTurns& turns, odds::Ticker report = {});
// The same with the lock released: the share done goes to `report`, and the lock is
// taken back at the interpreter's turns.
odds::Ticker released_ticker(ReleasedLock& released, odds::Ticker report = {});

// Runs `work(tick)`, the exact odds' work on a game of this money, ticking into
// `report`: on native money with the interpreter's lock released (the work touches no
// Python object, and what it returns holds none), on the host's own with the lock held.
// Its failures become the function's ValueError.
template <class Money, class Work>
auto on_engine(const char* function, odds::Ticker report, Work&& work) {
    try {
        if constexpr (std::is_same_v<Money, NativeNumber>) {
            ReleasedLock released;
            return work(released_ticker(released, std::move(report)));
        } else {
            InterpreterTurns turns;
            return work(interpreter_ticker(turns, std::move(report)));
        }
    } catch (...) {
        raise_engine_failure(function);
    }
}

// A game's chain with the balances its positions hold (each position's balance_id is
// an id of `balances`, whose value is the session's own money).
template <class Money>
struct BuiltChain {
    odds::Chain chain;
    odds::BalancesOf<Money> balances;
};

// The game's chain, within the limits (else SizeBeyondLimits or BuildOutOfTime), or
// NoExactSolve or TiedPeaks for money values the chain cannot stand for.
template <class Money>
BuiltChain<Money> build_chain(const odds::Game<Money>& game, const odds::Ticker& tick);

// The value of the game's start: its chain built and solved (or EndlessSession).
template <class Money, int value_count>
std::array<double, value_count> solve_game(const odds::Game<Money>& game,
                                           const odds::Valuation<value_count>& valuation,
                                           const odds::Ticker& tick);

extern template BuiltChain<NativeNumber> build_chain(const odds::Game<NativeNumber>&,
                                                     const odds::Ticker&);
extern template BuiltChain<HostNumber> build_chain(const odds::Game<HostNumber>&,
                                                   const odds::Ticker&);
extern template std::array<double, 1> solve_game<NativeNumber, 1>(const odds::Game<NativeNumber>&,
                                                 const odds::Valuation<1>&, const odds::Ticker&);
extern template std::array<double, 1> solve_game<HostNumber, 1>(const odds::Game<HostNumber>&,
                                                 const odds::Valuation<1>&, const odds::Ticker&);
extern template std::array<double, 7> solve_game<NativeNumber, 7>(const odds::Game<NativeNumber>&,
                                                 const odds::Valuation<7>&, const odds::Ticker&);
extern template std::array<double, 7> solve_game<HostNumber, 7>(const odds::Game<HostNumber>&,
                                                 const odds::Valuation<7>&, const odds::Ticker&);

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
