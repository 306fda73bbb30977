#include "engine/kernel_convolution.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/zeroed.hpp"

namespace varnel::engine {

namespace {

// Rows of a direct convolution between ticks.
constexpr std::uint32_t rows_per_tick = 64;
// The transforms of a long list are the power of two at least this many times the
// kernel's span: long enough that most of each block is new values, short enough to
// stay in the processor's caches. A short list takes one transform of its whole length.
constexpr std::size_t block_per_kernel = 8;
// What the pair of transforms of a block of length n costs, per n log2 n, in products of
// a direct convolution, as measured here.
constexpr double transform_products = 8.0;

}  // namespace

KernelConvolution::KernelConvolution(std::vector<double> kernel)
    : kernel_(std::move(kernel)),
      nonzero_(static_cast<double>(
          std::count_if(kernel_.begin(), kernel_.end(), [](double c) { return c != 0.0; }))) {}

std::size_t KernelConvolution::block_length(std::size_t count) const {
    return std::min(transform_length(block_per_kernel * kernel_.size()),
                    transform_length(count + kernel_.size() - 1));
}

double KernelConvolution::direct_cost(std::size_t count) const {
    return static_cast<double>(count) * nonzero_;
}

double KernelConvolution::transform_cost(std::size_t count) const {
    const std::size_t length = block_length(count);
    const auto n = static_cast<double>(length);
    // Blocks of the values new to each, two to a transform.
    const double fresh = n - static_cast<double>(kernel_.size()) + 1.0;
    const double pairs = std::ceil(static_cast<double>(count) / fresh / 2.0);
    return pairs * transform_products * n * std::log2(std::max(n, 2.0));
}

double KernelConvolution::cost(std::size_t count) const {
    return std::min(direct_cost(count), transform_cost(count));
}

std::vector<double> KernelConvolution::of(const std::vector<double>& values, const Ticker& tick) {
    return direct_cost(values.size()) <= transform_cost(values.size()) ? directly(values, tick)
                                                                        : by_blocks(values, tick);
}

std::vector<double> KernelConvolution::directly(const std::vector<double>& values,
                                                const Ticker& tick) const {
    // The kernel's points in the outer loop, each row over the values.
    std::vector<double> sum = zeroed<double>(values.size() + kernel_.size() - 1, tick);
    TickEvery pace(tick, rows_per_tick);
    for (std::size_t x = 0; x < kernel_.size(); ++x) {
        const double chance = kernel_[x];
        if (chance != 0.0) {
            double* row = sum.data() + x;
            for (std::size_t y = 0; y < values.size(); ++y) row[y] += chance * values[y];
        }
        pace.step();
    }
    return sum;
}

const KernelConvolution::Blocks& KernelConvolution::blocks_of(std::size_t length,
                                                             const Ticker& tick) {
    for (const Blocks& blocks : made_)
        if (blocks.forward.length() == length) return blocks;
    Blocks blocks{FourierPlan(length, false, tick), FourierPlan(length, true, tick),
                  std::vector<std::complex<double>>(length)};
    for (std::size_t x = 0; x < kernel_.size(); ++x) blocks.kernel[x] = kernel_[x];
    blocks.forward.transform(blocks.kernel, tick);
    made_.push_back(std::move(blocks));
    return made_.back();
}

std::vector<double> KernelConvolution::by_blocks(const std::vector<double>& values,
                                                 const Ticker& tick) {
    const std::size_t n = block_length(values.size()), span = kernel_.size(),
                      fresh = n - span + 1;
    const Blocks& blocks = blocks_of(n, tick);
    std::vector<double> sum = zeroed<double>(values.size() + span - 1, tick);
    std::vector<std::complex<double>> z(n);
    // Two blocks at a time: the values from `first`, and the next block's from `second`.
    for (std::size_t first = 0; first < values.size(); first += 2 * fresh) {
        const std::size_t second = first + fresh;
        const std::size_t first_count = std::min(fresh, values.size() - first);
        const std::size_t second_count =
            second < values.size() ? std::min(fresh, values.size() - second) : 0;
        std::fill(z.begin(), z.end(), std::complex<double>());
        for (std::size_t x = 0; x < first_count; ++x) z[x].real(values[first + x]);
        for (std::size_t x = 0; x < second_count; ++x) z[x].imag(values[second + x]);
        blocks.forward.transform(z, tick);
        for (std::size_t k = 0; k < n; ++k) z[k] = times(z[k], blocks.kernel[k]);
        blocks.inverse.transform(z, tick);
        for (std::size_t x = 0; x < first_count + span - 1; ++x) sum[first + x] += z[x].real();
        for (std::size_t x = 0; second_count > 0 && x < second_count + span - 1; ++x)
            sum[second + x] += z[x].imag();
    }
    return sum;
}

}  // namespace varnel::engine
