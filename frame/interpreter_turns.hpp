// Turns for the interpreter in long native loops.
//
// Between instructions the interpreter's own loop checks whether anything asks for
// its attention: another thread that has waited a switch interval for the lock, a
// signal, a pending call, an exception sent to the thread. A native loop that may run
// long without running any Python code (a host's wheel of plain C code, a session that
// never ends, an exact solve) gives it the same chance: about every half millisecond it
// calls a Python function that does nothing, whose first instruction makes exactly
// those checks. Nothing else is done to the lock: handing it back and taking it again
// would count as a switch, and a waiting thread would then never ask for its turn.
#pragma once

#include <chrono>
#include <cstdint>

#include "frame/python.hpp"

namespace varnel {

// The one clock of the interpreter's turns and of the progress reports, and how often a
// long native loop gives the interpreter its turn.
using Clock = std::chrono::steady_clock;
inline constexpr std::chrono::microseconds turn_interval{500};

// Makes the function that does nothing; once per process, when the module is first
// imported: 0, or -1 with the error set.
int prepare_interpreter_turns() noexcept;

// The turns of one loop: take() once a step, and the interpreter gets its turn every
// so many steps, as many as take about half a millisecond; or, for a loop that ticks
// far more often than its steps, the turn whenever it is due. An exception the turn
// raises (KeyboardInterrupt for Ctrl+C) is thrown.
class InterpreterTurns {
public:
    void take() {
        if (--countdown_ == 0) turn();
    }
    // Whether a turn interval has passed since the last turn (or the start).
    bool turn_due() const { return Clock::now() - last_ >= turn_interval; }
    // The turn at once.
    void take_turn() { turn(); }

private:
    void turn();

    std::uint32_t batch_ = 16, countdown_ = 16;
    Clock::time_point last_ = Clock::now();
};

}  // namespace varnel
