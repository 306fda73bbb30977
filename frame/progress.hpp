// The progress of a long call, reported to the host's callable: `progress(fraction)`
// with a float from 0 to 1 that never goes down, at most about every tenth of a second,
// and exactly 1.0 once the call has done its work. Whatever the callable raises is
// thrown and ends the call, as every host error does: a host that runs the call in a
// worker thread cancels it by raising from its callback.
//
// A call made of parts gives each its own share of the whole (`part`): the part reports
// its own fraction done, from 0 to 1, and the host sees it within that share.
#pragma once

#include <chrono>
#include <functional>

#include "frame/interpreter_turns.hpp"
#include "frame/python.hpp"

namespace varnel {

class Progress {
public:
    // What a part of the work is told: the share of it done, from 0 to 1.
    using Report = std::function<void(double done)>;

    // `callback` is the host's callable, or None (or nothing) for a call that reports
    // nothing.
    explicit Progress(py::handle callback) noexcept;

    bool reports() const noexcept { return static_cast<bool>(callback_); }

    // The fraction of the whole done, reported when a tenth of a second has passed
    // since the last report (or the start). While this thread has released the
    // interpreter's lock, the fraction is noted, and reported so at its next turn.
    void report(double fraction);

    // The fraction noted while the lock was released, reported as report() reports it.
    void report_noted();

    // The part of the work between `begin` and `end` of the whole; an empty ticker when
    // nothing is reported, so that a call without a callable does nothing per tick.
    Report part(double begin, double end);

    // The whole done: 1.0, reported whenever the last report was.
    void finish();

private:
    static constexpr Clock::duration interval = std::chrono::milliseconds(100);

    void call(double fraction);

    py::handle callback_;
    double reported_ = 0.0;
    double noted_ = 0.0;
    bool has_noted_ = false;
    Clock::time_point next_;
};

}  // namespace varnel
