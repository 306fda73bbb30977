// What the bindings of the exact odds share: the engine's work run on native money with
// the interpreter's lock released, on the host's own with it held, its failures turned
// into the interpreter's errors, and the money of the host's values.
#pragma once

#include <array>
#include <chrono>
#include <cmath>
#include <initializer_list>
#include <string>

#include "engine/game_solve.hpp"
#include "engine/night_limits.hpp"
#include "frame/interpreter_turns.hpp"
#include "frame/number_reading.hpp"
#include "frame/released_lock.hpp"
#include "odds/balances.hpp"
#include "rules/money.hpp"

namespace varnel::exact {

using engine::balance_step;
using engine::build_chain;
using engine::BuildOutOfTime;
using engine::BuiltChain;
using engine::ChainSize;
using engine::estimated_size;
using engine::GameSize;
using engine::max_positions;
using engine::max_states;
using engine::SizeBeyondLimits;
using engine::SizeCount;
using engine::solve_game;
using engine::within_limits;

// The host's own money builds at the pace of its arithmetic, however many positions
// there are: a build that is not done in this time is refused as too large.
inline constexpr std::chrono::seconds host_build_time{8};

// A count with its thousands grouped, as the refusals print it: 1234567 as "1,234,567".
std::string with_thousands(double count);

// Inside a catch block: the failure of the exact odds being handled (a size beyond the
// limits, money values the chain cannot stand for, a session that may never end) as
// the function's ValueError; any other exception goes on as it is. The one place where
// the engine's failures become the interpreter's errors.
[[noreturn]] void raise_engine_failure(const char* function);

// The SizeLimitErrors it raises of a game too large to solve, naming its size (as
// estimated, or as found) and the limits, and of a build of the host's money that ran out
// of time after finding so many positions.
[[noreturn]] void refuse_size(const char* function, const ChainSize& size,
                              SizeCount how = SizeCount::estimated);
[[noreturn]] void refuse_build_time(const char* function, const ChainSize& size,
                                    std::size_t found);
// The SizeLimitError of a night beyond the night's limits, naming its size and the
// limits.
[[noreturn]] void refuse_night(const char* function, const engine::NightBeyondLimits& night);

// A value that leaves a game unbounded: the parameter, and how its session plays on.
struct Unbounded {
    const char* parameter;
    const char* plays_on;
};
inline constexpr Unbounded infinite_goal{"goal", "toward an infinite goal"},
    infinite_loss_limit{"max_loss", "with an infinite loss limit"};

// The SizeLimitError of a game that plays on toward an infinite goal or with an infinite
// loss limit, naming that parameter.
[[noreturn]] void refuse_unbounded(const char* function, const Unbounded& unbounded);

inline bool is_infinite(const NativeNumber& value) { return std::isinf(value.value); }
inline bool is_infinite(const HostNumber& value) { return read_number(value).infinite; }

// Before any work: a game whose session plays on toward an infinite goal or loss limit
// is beyond every limit, and is refused as such.
template <class Money>
void check_bounded(const char* function, const engine::Game<Money>& game) {
    const Unbounded* infinite = is_infinite(game.goal)       ? &infinite_goal
                                : is_infinite(game.max_loss) ? &infinite_loss_limit
                                                             : nullptr;
    if (infinite != nullptr && !within_limits(estimated_size(game)))
        refuse_unbounded(function, *infinite);
}

// The ticker of a build and solve on the interpreter's thread, holding its lock: it
// gives the interpreter its turns, and hands the share done on to `report` when there
// is one.
engine::Ticker interpreter_ticker(InterpreterTurns& turns, engine::Ticker report = {});
// The same with the lock released: the share done goes to `report`, and the lock is
// taken back at the interpreter's turns.
engine::Ticker released_ticker(ReleasedLock& released, engine::Ticker report = {});

// Runs `work(tick)`, the exact odds' work on a game of this money, ticking into
// `report`: on native money with the interpreter's lock released (the work touches no
// Python object, and what it returns holds none), on the host's own with the lock held.
// Its failures become the function's ValueError.
template <class Money, class Work>
auto on_engine(const char* function, engine::Ticker report, Work&& work) {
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

// Whether every value is native money: an exact float or a small int.
inline bool native_money(std::initializer_list<py::handle> values) {
    NativeNumber ignored;
    for (const py::handle value : values)
        if (!to_native(value.ptr(), ignored)) return false;
    return true;
}

// Native money when every value is, else the host's own.
template <class Body>
py::object with_money(std::initializer_list<py::handle> values, Body&& body) {
    if (native_money(values)) return body(NativeNumber{});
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

namespace varnel {

// The engine's build on the host's own money: its balances, and a build bounded by its
// positions and by its time.
exact::HostBalances balances_for(const engine::Game<HostNumber>& game);
engine::BuildLimits limits_for(const engine::Game<HostNumber>& game);
// The game's values as doubles, read without running the money's own code (a value of a
// type that cannot be read so counts as unbounded).
engine::GameSize game_size(const engine::Game<HostNumber>& game);

}  // namespace varnel

namespace varnel::engine {

extern template class ChainBuilder<HostNumber>;
extern template BuiltChain<HostNumber> build_chain(const Game<HostNumber>&, const Ticker&);
extern template std::array<double, 1> solve_game<HostNumber, 1>(const Game<HostNumber>&,
                                                                const Valuation<1>&, const Ticker&);
extern template std::array<double, 7> solve_game<HostNumber, 7>(const Game<HostNumber>&,
                                                                const Valuation<7>&, const Ticker&);

}  // namespace varnel::engine
