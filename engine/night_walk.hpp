// A night that stops. The sessions of a night are played one after another, each
// starting with the money the last one left; a session's rules depend on its start
// balance only through its goal and its loss limit, so each session plays the same game
// shifted by its start money, and the night's net result after k sessions is the sum of
// k independent session results. Before each session the night ends at its win stop
// once its net result is at least the win stop, and at its loss stop once the session's
// loss limit could take it below the loss stop; otherwise one more session is played.
// After the last one the night ends at its win stop if its net result reached it, else
// with every session played. The walk follows the chance of each net result of the
// nights still playing, on an integer grid, session by session: the nights that stop
// are set aside with their net result, the others convolved with one session's results.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "engine/night_sum.hpp"

namespace varnel::engine {

// One session's net results on the grid: point i of `one` is the net result lowest + i,
// in steps of the grid (a night starts at 0).
struct SessionResults {
    GridDistribution one;
    std::int64_t lowest;

    std::int64_t highest() const { return lowest + static_cast<std::int64_t>(one.size()) - 1; }
};

// The stops of a night on the grid, each where it is given.
struct NightStops {
    // A night whose net result is at least this ends at its win stop.
    std::optional<std::int64_t> win_at;
    // A session starts only while the net result is at least this; a night below it ends
    // at its loss stop.
    std::optional<std::int64_t> play_from;
};

enum class NightEnd : std::uint8_t { win_stop, loss_stop, all_played };
inline constexpr int night_end_count = 3;

// What a walk holds and costs, known before it starts: the lowest and the highest net
// result a night can end with, and the products of its convolutions.
struct WalkSize {
    std::int64_t lowest, highest;
    double products;

    double points() const { return static_cast<double>(highest - lowest) + 1.0; }
};

WalkSize walk_size(const SessionResults& session, std::uint32_t sessions, const NightStops& stops);

// The nights, over how they ended: the chance of each net result (point m is the net
// result lowest + m; possible where some night ends there), of each way to end, and the
// expected number of sessions played.
struct WalkedNight {
    GridDistribution results;
    std::int64_t lowest;
    std::array<double, night_end_count> ended;
    double expected_sessions;
};

// The walk of a night of `sessions` (at least 1), within the night's limits (else
// NightBeyondLimits). It ticks with its share done.
WalkedNight walk_night(const SessionResults& session, std::uint32_t sessions,
                       const NightStops& stops, const Ticker& tick);

}  // namespace varnel::engine
