/*
 * Releases the interpreter's lock for a scope and retakes it for turns, with a thread-local
 * pointer telling other code on the thread which release is in force.
 */
#include "frame/released_lock.hpp"

#include "frame/progress.hpp"

#include <algorithm>

namespace varnel {

namespace {

thread_local ReleasedLock* released_here = nullptr;

}  // namespace

ReleasedLock::ReleasedLock() noexcept : state_(nullptr), outer_(released_here) {
    state_ = PyEval_SaveThread();
    released_here = this;
}

ReleasedLock::~ReleasedLock() {
    // Null means take_turn threw with the lock already held.
    if (state_ != nullptr) PyEval_RestoreThread(state_);
    released_here = outer_;
}

ReleasedLock* ReleasedLock::current() noexcept { return released_here; }

void ReleasedLock::take_turn() {
    // Should the turn or the report throw, the lock stays held: nothing releases it again.
    released_here = outer_;
    const Clock::time_point asked = Clock::now();
    PyEval_RestoreThread(state_);
    state_ = nullptr;
    const Clock::duration waited = Clock::now() - asked;
    turns_.take_turn();
    // released_here no longer names this object, so without an outer release report() can call the
    // host instead of noting the fraction again.
    if (Progress* noted = noted_) {
        noted_ = nullptr;
        noted->report_noted();
    }
    state_ = PyEval_SaveThread();
    released_here = this;
    due_ = Clock::now() + std::max<Clock::duration>(turn_interval, waited);
}

}  // namespace varnel
