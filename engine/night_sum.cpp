#include "engine/night_sum.hpp"

#include <algorithm>
#include <bit>
#include <complex>
#include <utility>

#include "engine/fourier.hpp"
#include "engine/zeroed.hpp"

namespace varnel::engine {

namespace {

// Steps between ticks: points of a sum marked, copied or looked at, rows of a direct
// convolution, values raised to their power.
constexpr std::uint32_t points_per_tick = 65536;
constexpr std::uint32_t rows_per_tick = 64;
constexpr std::uint32_t powers_per_tick = 16384;


// Where a direct convolution costs no more multiplications than this, it is made: it is
// exact to the rounding of each product, in the far tails too.
constexpr double direct_limit = 8e6;
// Where adding two lists of runs pairs more runs than this, the possible sums are found
// by a transform instead.
constexpr double run_pairs_limit = 4e6;

// Consecutive possible points, first and last.
using Run = std::pair<std::uint64_t, std::uint64_t>;

std::vector<Run> runs_of(const std::vector<std::uint8_t>& possible, const Ticker& tick) {
    std::vector<Run> runs;
    in_stretches(possible.size(), points_per_tick, tick, [&](std::size_t from, std::size_t to) {
        for (std::size_t x = from; x < to; ++x) {
            if (!possible[x]) continue;
            if (!runs.empty() && runs.back().second + 1 == x)
                runs.back().second = x;
            else
                runs.push_back({x, x});
        }
    });
    return runs;
}

// Every sum of a point of one run of `a` and one of `b`: a pair of runs covers the
// points from the sum of their firsts to the sum of their lasts. Each cover is counted
// where it begins and taken off past its end, so that the points covered are those whose
// running count is above 0, with no sort of the covers.
std::vector<std::uint8_t> added_by_runs(const std::vector<Run>& a, const std::vector<Run>& b,
                                        std::size_t points, const Ticker& tick) {
    std::vector<std::int32_t> begun = zeroed<std::int32_t>(points + 1, tick);
    for (const Run& x : a) {
        for (const Run& y : b) {
            ++begun[x.first + y.first];
            --begun[x.second + y.second + 1];
        }
        tick(Tick::unknown());
    }
    std::vector<std::uint8_t> possible = zeroed<std::uint8_t>(points, tick);
    std::int64_t covering = 0;
    TickEvery pace(tick, points_per_tick);
    for (std::size_t x = 0; x < points; ++x) {
        covering += begun[x];
        possible[x] = covering > 0;
        pace.step();
    }
    return possible;
}

// The possible sums of two draws, from a transform of the two lists of 0s and 1s: a
// sum's count of ways is a whole number no larger than either list's length, which the
// transform's rounding (far below a half at these lengths) cannot blur.
std::vector<std::uint8_t> added_by_transform(const std::vector<std::uint8_t>& a,
                                             const std::vector<std::uint8_t>& b,
                                             const Ticker& tick) {
    const std::size_t points = a.size() + b.size() - 1, n = transform_length(points);
    // Both lists in one transform: a as the real part, b as the imaginary one.
    std::vector<std::complex<double>> z = zeroed<std::complex<double>>(n, tick);
    in_stretches(a.size(), points_per_tick, tick, [&](std::size_t from, std::size_t to) {
        for (std::size_t x = from; x < to; ++x) z[x].real(a[x]);
    });
    in_stretches(b.size(), points_per_tick, tick, [&](std::size_t from, std::size_t to) {
        for (std::size_t x = from; x < to; ++x) z[x].imag(b[x]);
    });
    fourier_transform(z, false, tick);
    std::vector<std::complex<double>> product = zeroed<std::complex<double>>(n, tick);
    in_stretches(n, points_per_tick, tick, [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
            const std::complex<double> mirror = std::conj(z[(n - k) % n]);
            const std::complex<double> of_a = (z[k] + mirror) * 0.5;
            const std::complex<double> of_b = (z[k] - mirror) * std::complex<double>(0.0, -0.5);
            product[k] = times(of_a, of_b);
        }
    });
    fourier_transform(product, true, tick);
    std::vector<std::uint8_t> sums = zeroed<std::uint8_t>(points, tick);
    in_stretches(points, points_per_tick, tick, [&](std::size_t from, std::size_t to) {
        for (std::size_t x = from; x < to; ++x) sums[x] = product[x].real() > 0.5;
    });
    return sums;
}

// a convolved with b, each product made.
std::vector<double> convolved(const std::vector<double>& a, const std::vector<double>& b,
                              const Ticker& tick) {
    std::vector<double> sum = zeroed<double>(a.size() + b.size() - 1, tick);
    TickEvery pace(tick, rows_per_tick);
    for (std::size_t x = 0; x < a.size(); ++x) {
        const double chance = a[x];
        if (chance != 0.0)
            for (std::size_t y = 0; y < b.size(); ++y) sum[x + y] += chance * b[y];
        pace.step();
    }
    return sum;
}

// The multiplications of the direct convolutions by squaring: the draws taken in the
// bits of `sessions` from the highest, the sum so far squared at each bit, and one
// draw more where the bit is set.
template <class Step>
void by_squaring(std::uint32_t sessions, Step&& step) {
    for (int bit = std::bit_width(sessions) - 2; bit >= 0; --bit) {
        step(true);
        if ((sessions >> bit) & 1U) step(false);
    }
}

double direct_cost(std::size_t one, std::uint32_t sessions) {
    double size = static_cast<double>(one), cost = 0.0;
    by_squaring(sessions, [&](bool square) {
        const double other = square ? size : static_cast<double>(one);
        cost += size * other;
        size += other - 1.0;
    });
    return cost;
}

std::vector<double> direct_sum(const std::vector<double>& one, std::uint32_t sessions,
                               const Ticker& tick) {
    std::vector<double> sum = one;
    by_squaring(sessions,
                [&](bool square) { sum = convolved(sum, square ? sum : one, tick); });
    return sum;
}

// z to the power n, by squaring.
std::complex<double> power(std::complex<double> z, std::uint32_t n) {
    std::complex<double> result = 1.0;
    for (; n > 0; n >>= 1) {
        if (n & 1U) result = times(result, z);
        z = times(z, z);
    }
    return result;
}

// The sum's chances from one transform: the transform of the sum of independent draws is
// the product of theirs, here one draw's to the power `sessions`. Each transformed
// value is at most 1 in size, so the power multiplies its rounding by at most
// `sessions`.
std::vector<double> transformed_sum(const std::vector<double>& one, std::uint32_t sessions,
                                    std::size_t points, const Ticker& tick) {
    std::vector<std::complex<double>> z =
        zeroed<std::complex<double>>(transform_length(points), tick);
    in_stretches(one.size(), points_per_tick, tick, [&](std::size_t from, std::size_t to) {
        for (std::size_t x = from; x < to; ++x) z[x] = one[x];
    });
    fourier_transform(z, false, tick);
    TickEvery pace(tick, powers_per_tick);
    for (std::size_t k = 0; k < z.size(); ++k) {
        z[k] = power(z[k], sessions);
        pace.step();
    }
    fourier_transform(z, true, tick);
    std::vector<double> sum = zeroed<double>(points, tick);
    in_stretches(points, points_per_tick, tick, [&](std::size_t from, std::size_t to) {
        for (std::size_t x = from; x < to; ++x) sum[x] = z[x].real();
    });
    return sum;
}

}  // namespace

void keep_to_possible(std::vector<double>& chance, const std::vector<std::uint8_t>& possible,
                      const Ticker& tick) {
    in_stretches(chance.size(), points_per_tick, tick, [&](std::size_t from, std::size_t to) {
        for (std::size_t x = from; x < to; ++x)
            chance[x] = possible[x] ? std::max(chance[x], 0.0) : 0.0;
    });
}

// Both ways of adding the possible points of two draws, whichever is cheaper.
std::vector<std::uint8_t> possible_sum(const std::vector<std::uint8_t>& a,
                                       const std::vector<std::uint8_t>& b, const Ticker& tick) {
    const std::vector<Run> runs_a = runs_of(a, tick), runs_b = runs_of(b, tick);
    if (static_cast<double>(runs_a.size()) * static_cast<double>(runs_b.size()) >
        run_pairs_limit)
        return added_by_transform(a, b, tick);
    return added_by_runs(runs_a, runs_b, a.size() + b.size() - 1, tick);
}

std::vector<std::uint8_t> possible_sums(const std::vector<std::uint8_t>& one,
                                        std::uint32_t sessions, const Ticker& tick) {
    std::vector<std::uint8_t> sum = one;
    by_squaring(sessions,
                [&](bool square) { sum = possible_sum(sum, square ? sum : one, tick); });
    return sum;
}

GridDistribution sum_of(const GridDistribution& one, std::uint32_t sessions, const Ticker& tick) {
    if (sessions == 1) return one;
    GridDistribution sum;
    sum.possible = possible_sums(one.possible, sessions, tick);
    const std::size_t points = sum.possible.size();
    sum.chance = direct_cost(one.size(), sessions) <= direct_limit
                     ? direct_sum(one.chance, sessions, tick)
                     : transformed_sum(one.chance, sessions, points, tick);
    keep_to_possible(sum.chance, sum.possible, tick);
    return sum;
}

}  // namespace varnel::engine
