// The distribution of the sum of independent sessions' results, on an integer grid: each
// result a whole number of grid steps, so that every sum is exact. Which sums can occur
// at all is found exactly (runs of consecutive points, added run by run); their chances
// by a direct convolution where that is cheap, and otherwise by a fast Fourier transform
// of the whole sum, whose rounding is of the order of 1e-16 of the total per point.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ticker.hpp"

namespace varnel::engine {

// A distribution over the points 0, 1, 2, ... of an integer grid.
struct GridDistribution {
    std::vector<double> chance;          // per point
    std::vector<std::uint8_t> possible;  // per point: 1 where the point can occur at all

    std::size_t size() const { return chance.size(); }
};

// The points the sum of `sessions` draws of a distribution spanning `one_points` points
// spans.
inline std::uint64_t sum_points(std::uint64_t one_points, std::uint64_t sessions) {
    return one_points == 0 ? 0 : (one_points - 1) * sessions + 1;
}

// The sum of `sessions` independent draws of `one` (sessions >= 1): its point m is the
// sum m. A point that cannot occur has chance 0; one that can has a chance of at least 0.
GridDistribution sum_of(const GridDistribution& one, std::uint32_t sessions, const Ticker& tick);

// The sums that can occur, exactly: a point is possible when it is a sum of possible
// points of the draws.
std::vector<std::uint8_t> possible_sums(const std::vector<std::uint8_t>& one,
                                        std::uint32_t sessions, const Ticker& tick);

// Each chance made 0 where its point cannot occur, and at least 0 where it can: a
// transform's rounding can leave a point a little below 0, or an impossible one off it.
void keep_to_possible(std::vector<double>& chance, const std::vector<std::uint8_t>& possible,
                      const Ticker& tick);

// The possible sums of one draw of each: point m is possible when it is x + y of a
// possible point x of `a` and y of `b` (neither empty).
std::vector<std::uint8_t> possible_sum(const std::vector<std::uint8_t>& a,
                                       const std::vector<std::uint8_t>& b, const Ticker& tick);

}  // namespace varnel::engine
