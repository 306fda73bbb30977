#include "engine/fourier.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

#include "engine/zeroed.hpp"

namespace varnel::engine {

namespace {

// Steps between ticks: places swapped (or roots ordered, values scaled), roots made,
// butterflies of a pass.
constexpr std::uint32_t swaps_per_tick = 65536;
constexpr std::uint32_t roots_per_tick = 8192;
constexpr std::size_t butterflies_per_tick = 16384;
// Passes of half-blocks shorter than this take one root at a time.
constexpr std::size_t short_half = 8;

// Puts each value at the place of its index's bits reversed.
void reverse_bit_order(std::vector<std::complex<double>>& values, const Ticker& tick) {
    const std::size_t n = values.size();
    TickEvery pace(tick, swaps_per_tick);
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(values[i], values[j]);
        pace.step();
    }
}

// The roots of unity exp(-+2 pi i k / n) for k < n / 2, each from its own angle, so
// that none carries the rounding of a product of others.
std::vector<std::complex<double>> roots_of_unity(std::size_t n, bool inverse,
                                                 const Ticker& tick) {
    std::vector<std::complex<double>> roots = zeroed<std::complex<double>>(n / 2, tick);
    const double sign = inverse ? 1.0 : -1.0;
    TickEvery pace(tick, roots_per_tick);
    for (std::size_t k = 0; k < roots.size(); ++k) {
        const double angle = sign * 2.0 * std::numbers::pi * static_cast<double>(k) /
                             static_cast<double>(n);
        roots[k] = {std::cos(angle), std::sin(angle)};
        pace.step();
    }
    return roots;
}

}  // namespace

std::size_t transform_length(std::size_t n) {
    std::size_t length = 1;
    while (length < n) length <<= 1;
    return length;
}

FourierPlan::FourierPlan(std::size_t length, bool inverse, const Ticker& tick)
    : length_(length), inverse_(inverse) {
    const std::vector<std::complex<double>> roots = roots_of_unity(length, inverse, tick);
    // The roots each pass takes, in the order it takes them: the pass of half-blocks of
    // `half` values takes every (length / 2 half)-th root.
    twiddles_.reserve(length > 0 ? length - 1 : 0);
    TickEvery pace(tick, swaps_per_tick);
    for (std::size_t half = 1; half < length; half <<= 1)
        for (std::size_t j = 0; j < half; ++j) {
            twiddles_.push_back(roots[j * (length / (2 * half))]);
            pace.step();
        }
}

void FourierPlan::transform(std::vector<std::complex<double>>& values, const Ticker& tick) const {
    const std::size_t n = length_;
    if (values.size() != n) throw std::invalid_argument("a transform of another length");
    if (n < 2) return;
    reverse_bit_order(values, tick);
    std::size_t work = 0;
    for (std::size_t half = 1; half < n; half <<= 1) {
        const std::complex<double>* twiddle = twiddles_.data() + (half - 1);
        // Each butterfly of a pass is independent of the others: for short half-blocks,
        // one root at a time over every block, else one block at a time.
        auto butterfly = [&values, half](std::size_t at, std::complex<double> root) {
            const std::complex<double> odd = times(values[at + half], root);
            values[at + half] = values[at] - odd;
            values[at] += odd;
        };
        if (half < short_half) {
            // Stretches of the values of as many butterflies as a tick's worth.
            for (std::size_t from = 0; from < n; from += 2 * butterflies_per_tick) {
                const std::size_t to = std::min(n, from + 2 * butterflies_per_tick);
                for (std::size_t j = 0; j < half; ++j)
                    for (std::size_t start = from; start < to; start += 2 * half)
                        butterfly(start + j, twiddle[j]);
                tick(Tick::unknown());
            }
            continue;
        }
        for (std::size_t start = 0; start < n; start += 2 * half) {
            for (std::size_t j = 0; j < half; ++j) butterfly(start + j, twiddle[j]);
            work += half;
            if (work >= butterflies_per_tick) {
                work = 0;
                tick(Tick::unknown());
            }
        }
    }
    if (!inverse_) return;
    const double scale = 1.0 / static_cast<double>(n);
    in_stretches(n, swaps_per_tick, tick, [&](std::size_t from, std::size_t to) {
        for (std::size_t x = from; x < to; ++x) values[x] *= scale;
    });
}

void fourier_transform(std::vector<std::complex<double>>& values, bool inverse,
                       const Ticker& tick) {
    if (values.size() < 2) return;
    FourierPlan(values.size(), inverse, tick).transform(values, tick);
}

}  // namespace varnel::engine
