/*
 * Throttles progress reports and passes them to the host's callable. While this thread has the
 * lock released, report only notes the fraction; otherwise, once the interval is up, it goes
 * through call.
 */
#include "frame/progress.hpp"

#include <algorithm>
#include <cmath>

#include "frame/released_lock.hpp"

namespace varnel {

Progress::Progress(py::handle callback) noexcept
    : callback_(callback && !callback.is_none() ? callback : py::handle()),
      next_(Clock::now() + interval) {}

void Progress::report(double fraction) {
    if (!callback_) return;
    if (ReleasedLock* released = ReleasedLock::current()) {
        noted_ = fraction;
        has_noted_ = true;
        released->note(*this);
        return;
    }
    const Clock::time_point now = Clock::now();
    if (now < next_) return;
    next_ = now + interval;
    // Below the end until the end: only finish() says the work is done.
    call(std::clamp(std::isnan(fraction) ? 0.0 : fraction, 0.0, std::nextafter(1.0, 0.0)));
}

void Progress::report_noted() {
    if (!has_noted_) return;
    has_noted_ = false;
    report(noted_);
}

Progress::Report Progress::part(double begin, double end) {
    if (!callback_) return {};
    // part(0.5, 0.75) told 0.5 reports 0.5 + 0.25 * 0.5 = 0.625. The lambda holds this, so the
    // Progress must outlive it.
    return [this, begin, end](double done) { report(begin + (end - begin) * done); };
}

void Progress::finish() {
    if (callback_) call(1.0);
}

void Progress::call(double fraction) {
    // Keeping the maximum stops a lower fraction from showing as a step back.
    reported_ = std::max(reported_, fraction);
    callback_(reported_);
}

}  // namespace varnel
