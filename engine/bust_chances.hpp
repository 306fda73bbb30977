// The chance that a night stopped at its loss stop goes bust, for every bankroll at once.
// A bankroll is the money brought for the night, the loss stop: with d the bankroll plus
// the night's net result, a session starts only while d is at least the session's loss
// limit (the bust line); a night that cannot start its next session has gone bust. With
// k sessions left, the chance of going bust from d is 0 when k is 0, 1 below the bust
// line, and else the chance over one session's results x of going bust from d + x with
// k - 1 left: one pass backward over the sessions, each a convolution of the chances of
// the last with one session's results, gives the chance for every d, every bankroll.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/night_walk.hpp"

namespace varnel::engine {

// Bankrolls on the grid of the session's results, in its steps.
struct BustLine {
    std::int64_t line;   // the least bankroll a session starts with
    std::int64_t never;  // the least bankroll that never goes bust in the night: line + (sessions - 1) * the most one session can lose
};

BustLine bust_line(const SessionResults& session, std::uint32_t sessions, std::int64_t line);

// The bankrolls' chances from the bust line up to `highest` (at least the line): point
// i is the bankroll line + i.
struct BustChances {
    std::vector<double> bust;      // of going bust, from 0 to 1
    std::vector<double> sessions;  // the expected number of sessions played
};

// What the pass holds and costs: the longest list of chances of one step, and the
// products of its convolutions.
struct BustSize {
    double points, products;
};

BustSize bust_size(const SessionResults& session, std::uint32_t sessions, const BustLine& line,
                   std::int64_t highest);

// The chances of a night of `sessions` (at least 1), within the night's limits (else
// NightBeyondLimits). It ticks with its share done.
BustChances bust_chances(const SessionResults& session, std::uint32_t sessions,
                         const BustLine& line, std::int64_t highest, const Ticker& tick);

}  // namespace varnel::engine
