// The odds of games of native money solved side by side on the engine's worker pool,
// ahead of the interpreter's thread, which takes each game's odds when it comes to it:
// the same values as its solve on that thread, whatever the number of workers.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/builder.hpp"
#include "engine/side_by_side.hpp"
#include "odds/table_odds.hpp"
#include "rules/money.hpp"

namespace varnel {

class OddsSideBySide {
public:
    using Games = std::vector<std::optional<engine::Game<NativeNumber>>>;

    // Whether threads pay for themselves on solves of this estimated work (in states
    // solved, by game): once the solves beside the largest take a few milliseconds in
    // all. Below that, their start and their waits cost about what they save.
    static bool worth_threads(const std::vector<double>& work);

    // Starts the solves of the games given (none where a game is missing), the largest
    // by `work` first, so that the interpreter's thread is not left waiting for one at
    // the end; at most two near the size limit at once, for their memory.
    OddsSideBySide(Games games, const std::vector<double>& work);
    // Stops the solves and waits for those that run.
    ~OddsSideBySide() = default;

    bool solves(std::size_t i) const { return i < games_.size() && games_[i].has_value(); }

    // The odds of game i, as Varnel_Odds answers them, once its solve is done. Meanwhile
    // the interpreter's lock is released and taken back for its turns, with `waiting()`
    // called before each (to note the progress). A failure of the solve is the function's
    // error.
    py::object odds(std::size_t i, const char* function, const std::function<void()>& waiting);

    // The share of game i's solve done, from 0 to 1; read from any thread.
    double done(std::size_t i) const { return done_[i].load(std::memory_order_relaxed); }

private:
    // On a worker thread: touches no Python object.
    void solve(std::size_t i, const std::atomic<bool>& stop);

    Games games_;
    std::vector<std::array<double, odds_components>> values_;  // by game: its start's values
    std::unique_ptr<std::atomic<double>[]> done_;  // by game: the share of its solve done
    // Last, so that its workers are stopped and joined before the rest goes.
    std::optional<engine::SideBySide> solves_;
};

}  // namespace varnel
