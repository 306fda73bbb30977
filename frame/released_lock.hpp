// The interpreter's lock released around native work that touches no Python object, so
// that the host's other threads run meanwhile and other native work runs beside it. The
// work takes the lock back only for the interpreter's turns: then signal handlers run
// (Ctrl+C), and a progress that was noted meanwhile is reported to the host.
#pragma once

#include "frame/interpreter_turns.hpp"

namespace varnel {

class Progress;

class ReleasedLock {
public:
    // Releases the lock, which the calling thread holds.
    ReleasedLock() noexcept;
    // Takes the lock back, unless a turn failed with it held.
    ~ReleasedLock();
    ReleasedLock(const ReleasedLock&) = delete;
    ReleasedLock& operator=(const ReleasedLock&) = delete;

    // The interpreter's turn: the lock taken back, the turn given, the progress noted
    // since the last turn reported, the lock released again. What the turn or the report
    // raises is thrown with the lock held, and the lock then stays held.
    void take_turn();
    // Whether the next turn is due: a turn interval after the last, or, when taking the
    // lock back had to wait for another thread that runs Python code, as long again as
    // that wait, so that the work runs at least half of the time the two take turns.
    bool turn_due() const { return Clock::now() >= due_; }

    // The released lock of this thread, outside its turns; none while the lock is held.
    static ReleasedLock* current() noexcept;

    // A progress that noted a fraction while the lock was released, for the next turn.
    void note(Progress& progress) noexcept { noted_ = &progress; }

private:
    PyThreadState* state_;
    ReleasedLock* outer_;
    InterpreterTurns turns_;
    Progress* noted_ = nullptr;
    Clock::time_point due_ = Clock::now() + turn_interval;
};

}  // namespace varnel
