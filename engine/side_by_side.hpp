// Independent pieces of work run side by side on worker threads, as many as the machine
// has cores (at most the pieces), each piece started in a given order. A piece's
// answer does not depend on how many ran beside it: each is computed by itself.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace varnel::engine {

// Thrown by a piece that sees the work stopped.
struct Stopped {};

class SideBySide {
public:
    // A piece of work by its index; it should throw Stopped soon after `stop` is set.
    using Piece = std::function<void(std::size_t index, const std::atomic<bool>& stop)>;

    // Runs the pieces in `order` (indices into `weight`), each once. A piece starts
    // only while the weights of those running, with its own, stay within `capacity`
    // (a piece with none running beside it starts whatever its weight), so that the
    // memory of the pieces at once stays bounded.
    SideBySide(std::vector<std::size_t> order, std::vector<double> weight, double capacity,
               Piece piece);
    // Stops the work and waits for the pieces that run.
    ~SideBySide();
    SideBySide(const SideBySide&) = delete;
    SideBySide& operator=(const SideBySide&) = delete;

    // Whether piece i is done, waiting for it at most `timeout`.
    bool wait_for(std::size_t i, std::chrono::microseconds timeout);
    // What piece i threw, once it is done: none when it ended well.
    std::exception_ptr failure(std::size_t i) const;
    // Pieces not started are never started; those that run see `stop` set.
    void stop() noexcept;
    std::size_t threads() const noexcept { return workers_.size(); }

    // The worker threads the machine runs at once, or fewer: as many as the environment
    // variable VARNEL_WORKERS says, when it holds a whole number from 1 up.
    static std::size_t cores() noexcept;

private:
    void work();

    std::vector<std::size_t> order_;
    std::vector<double> weight_;
    double capacity_;
    Piece piece_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_ = 0;     // in order_: the next piece to start
    std::size_t running_ = 0;  // pieces running
    double load_ = 0.0;        // their weights
    std::vector<char> done_;   // by index
    std::vector<std::exception_ptr> failure_;  // by index
    std::atomic<bool> stop_{false};
    std::vector<std::thread> workers_;
};

}  // namespace varnel::engine
