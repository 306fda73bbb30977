#include "engine/side_by_side.hpp"

#include <algorithm>

namespace varnel::engine {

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
        for (std::size_t t = 0; t < threads; ++t) workers_.emplace_back([this] { work(); });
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
    return std::max(1u, std::thread::hardware_concurrency());
}

void SideBySide::stop() noexcept {
    {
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
        failure_[i] = failed;
        done_[i] = 1;
        --running_;
        load_ -= weight_[i];
        changed_.notify_all();
    }
}

}  // namespace varnel::engine
