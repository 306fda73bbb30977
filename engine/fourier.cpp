#include "engine/fourier.hpp"

#include <cmath>
#include <numbers>
#include <utility>

namespace varnel::engine {

namespace {

// Steps between ticks: places swapped, roots made, butterflies of a pass.
constexpr std::uint32_t swaps_per_tick = 65536;
constexpr std::uint32_t roots_per_tick = 8192;
constexpr std::size_t butterflies_per_tick = 16384;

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
    std::vector<std::complex<double>> roots(n / 2);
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

void fourier_transform(std::vector<std::complex<double>>& values, bool inverse,
                       const Ticker& tick) {
    const std::size_t n = values.size();
    if (n < 2) return;
    reverse_bit_order(values, tick);
    const std::vector<std::complex<double>> roots = roots_of_unity(n, inverse, tick);
    std::size_t work = 0;
    for (std::size_t half = 1; half < n; half <<= 1) {
        const std::size_t stride = n / (2 * half);
        for (std::size_t start = 0; start < n; start += 2 * half) {
            for (std::size_t j = 0; j < half; ++j) {
                const std::complex<double> odd = times(values[start + j + half], roots[j * stride]);
                values[start + j + half] = values[start + j] - odd;
                values[start + j] += odd;
            }
            work += half;
            if (work >= butterflies_per_tick) {
                work = 0;
                tick(Tick::unknown());
            }
        }
    }
    if (!inverse) return;
    const double scale = 1.0 / static_cast<double>(n);
    for (std::complex<double>& value : values) value *= scale;
}

}  // namespace varnel::engine
