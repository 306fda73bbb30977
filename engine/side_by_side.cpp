/*
 * Runs weighted pieces on a fixed set of threads that share one mutex and one condition variable.
 * Each worker claims the next index of the order under the lock, runs the piece unlocked, then
 * records how it ended and wakes everyone waiting. Callers wait for a piece, then ask for its
 * failure.
 */
#include "engine/side_by_side.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "engine/thread_name.hpp"

namespace varnel::engine {

namespace {

// The cap of VARNEL_WORKERS: a whole number from 1 up, in decimal digits alone; any
// other value is no cap.
std::optional<std::size_t> workers_allowed() noexcept {
    const char* text = std::getenv("VARNEL_WORKERS");
    if (text == nullptr || *text == '\0') return std::nullopt;
    std::size_t workers = 0;
    const char* end = text + std::strlen(text);
    const auto [stop, failed] = std::from_chars(text, end, workers);
    // For "8x" the parse gives 8 but stops at the x, so there is no cap.
    if (failed != std::errc() || stop != end || workers == 0) return std::nullopt;
    return workers;
}

}  // namespace

SideBySide::SideBySide(std::vector<std::size_t> order, std::vector<double> weight, double capacity,
                       Piece piece)
    : order_(std::move(order)),
      weight_(std::move(weight)),
      capacity_(capacity),
      piece_(std::move(piece)),
      done_(weight_.size(), 0),
      failure_(weight_.size()) {
    const std::size_t threads = std::min(cores(), order_.size());
    workers_.reserve(threads);
    try {
        for (std::size_t t = 0; t < threads; ++t)
            name_thread(workers_.emplace_back([this] { work(); }), worker_thread_name);
    } catch (...) {
        // Threads the system would not start: those that did do all the work.
        if (workers_.empty()) throw;
    }
}

SideBySide::~SideBySide() {
    stop();
    for (std::thread& worker : workers_) worker.join();
}

std::size_t SideBySide::cores() noexcept {
    const std::size_t machine = std::max(1u, std::thread::hardware_concurrency());
    // The cap only lowers the count: on 8 cores, 4 gives 4 and 16 gives 8.
    return std::min(machine, workers_allowed().value_or(machine));
}

void SideBySide::stop() noexcept {
    {
        // The flag is atomic for the pieces that poll it, but is set under the lock so that a
        // worker between its test and its sleep cannot miss the wake-up.
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
}

bool SideBySide::wait_for(std::size_t i, std::chrono::microseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done_[i] != 0; });
}

std::exception_ptr SideBySide::failure(std::size_t i) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return failure_[i];
}

void SideBySide::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // With capacity 10 and load 7, a next piece of weight 4 waits, and so do lighter ones
        // after it; one of weight 12 starts once nothing runs.
        changed_.wait(lock, [&] {
            return stop_ || next_ == order_.size() || running_ == 0 ||
                   load_ + weight_[order_[next_]] <= capacity_;
        });
        if (stop_ || next_ == order_.size()) return;
        const std::size_t i = order_[next_++];
        ++running_;
        load_ += weight_[i];
        lock.unlock();
        std::exception_ptr failed;
        try {
            piece_(i, stop_);
        } catch (...) {
            failed = std::current_exception();
        }
        lock.lock();
        // Stored under the same lock as done_, so whoever sees the piece done also sees its
        // failure.
        failure_[i] = failed;
        done_[i] = 1;
        --running_;
        load_ -= weight_[i];
        changed_.notify_all();
    }
}

}  // namespace varnel::engine
