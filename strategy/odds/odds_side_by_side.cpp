/*
 * Solves several games on worker threads and turns each result into a Python answer when the
 * interpreter's thread asks for it. The constructor queues the games that are present, and each
 * solve writes its values and its share done into the slots of its own index. A game's values are
 * read only after the wait for its index has ended, so they need no lock, while the shares are
 * atomic because they are read during the solve.
 */
#include "odds/odds_side_by_side.hpp"

#include <algorithm>
#include <numeric>
#include <utility>

#include "frame/released_lock.hpp"
#include "odds/exact_solve.hpp"
#include "odds/solve_progress.hpp"

namespace varnel {

namespace {

// At most this many solves near the size limit at once, for their memory.
constexpr double solves_at_once = 2.0;
// The estimated work of solves (in states solved) that takes about three milliseconds
// here.
constexpr double work_worth_threads = 250e3;

}  // namespace

bool OddsSideBySide::worth_threads(const std::vector<double>& work) {
    if (work.empty()) return false;
    const double largest = *std::max_element(work.begin(), work.end());
    // The largest solve takes its full time on one thread or many, so only the rest can be saved.
    // Work of {400e3, 200e3} leaves 200e3 and gives false; {400e3, 150e3, 100e3} leaves 250e3 and
    // gives true.
    return std::accumulate(work.begin(), work.end(), 0.0) - largest >= work_worth_threads;
}

OddsSideBySide::OddsSideBySide(Games games, const std::vector<double>& work)
    : games_(std::move(games)),
      values_(games_.size()),
      done_(std::make_unique<std::atomic<double>[]>(games_.size())) {
    std::vector<double> weight(games_.size(), 0.0);
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < games_.size(); ++i) {
        if (!games_[i]) continue;
        // The cap keeps one game's weight to at most half the budget of two full-size solves,
        // however far its estimate goes beyond the limit.
        weight[i] = std::min(exact::estimated_size(*games_[i]).positions, exact::max_positions);
        order.push_back(i);
    }
    // With no game present solves_ stays empty, and odds() dereferences it: ask solves(i) first.
    if (order.empty()) return;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return work[a] > work[b]; });
    // This comes last because a worker may call solve() at once, which uses games_, values_ and
    // done_.
    solves_.emplace(std::move(order), std::move(weight), solves_at_once * exact::max_positions,
                    [this](std::size_t i, const std::atomic<bool>& stop) { solve(i, stop); });
}

py::object OddsSideBySide::odds(std::size_t i, const char* function,
                                const std::function<void()>& waiting) {
    {
        ReleasedLock released;
        while (!solves_->wait_for(i, turn_interval)) {
            // The interpreter's lock is not held here, so waiting() must not touch Python objects.
            waiting();
            released.take_turn();
        }
    }
    if (const std::exception_ptr failed = solves_->failure(i)) {
        try {
            std::rethrow_exception(failed);
        } catch (...) {
            // Refused as a solve of the game on the calling thread refuses it.
            exact::check_bounded(function, *games_[i]);
            exact::raise_engine_failure(function);
        }
    }
    return odds_answer(values_[i], games_[i]->start_balance);
}

void OddsSideBySide::solve(std::size_t i, const std::atomic<bool>& stop) {
    std::atomic<double>& done = done_[i];
    const engine::Ticker staged = exact::solve_progress(
        *games_[i], [&done](double share) { done.store(share, std::memory_order_relaxed); },
        odds_components);
    const engine::Ticker tick = [&stop, &staged](engine::Tick share) {
        // Throwing from the tick is how a running solve is left early when its stop flag is set.
        if (stop.load(std::memory_order_relaxed)) throw engine::Stopped{};
        staged(share);
    };
    values_[i] = exact::solve_game<NativeNumber, odds_components>(*games_[i], odds_valuation(), tick);
    // The staged shares leave the final 1 to be set here, once the values are stored.
    done.store(1.0, std::memory_order_relaxed);
}

}  // namespace varnel
