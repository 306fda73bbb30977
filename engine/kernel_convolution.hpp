// Convolutions of many lists with one fixed list, the kernel (one session's distribution,
// in the steps of a walk over a night). Each is made directly, exact to the rounding of
// each product, where that is cheap; otherwise by overlap-add: the list cut into blocks,
// two blocks at a time in one transform (one as its real part, the other as its
// imaginary part, since the kernel is real), each product with the kernel's transform,
// made once per length, transformed back and added where its block lands. A point's
// rounding is then of the order of 1e-16 of the largest value of its pair of blocks.
#pragma once

#include <complex>
#include <vector>

#include "engine/fourier.hpp"
#include "engine/ticker.hpp"

namespace varnel::engine {

class KernelConvolution {
public:
    explicit KernelConvolution(std::vector<double> kernel);

    std::size_t size() const { return kernel_.size(); }
    // `values` convolved with the kernel: point m is the sum of values[x] * kernel[m - x]
    // (`values` not empty).
    std::vector<double> of(const std::vector<double>& values, const Ticker& tick);
    // What it costs for a list of `count` values, in products of a direct convolution.
    double cost(std::size_t count) const;

private:
    // The transforms of one length, with the kernel's own.
    struct Blocks {
        FourierPlan forward, inverse;
        std::vector<std::complex<double>> kernel;
    };

    // The length of the transforms for a list of `count` values.
    std::size_t block_length(std::size_t count) const;
    double direct_cost(std::size_t count) const;
    double transform_cost(std::size_t count) const;
    const Blocks& blocks_of(std::size_t length, const Ticker& tick);
    std::vector<double> directly(const std::vector<double>& values, const Ticker& tick) const;
    std::vector<double> by_blocks(const std::vector<double>& values, const Ticker& tick);

    std::vector<double> kernel_;
    double nonzero_;  // the kernel's points that are not 0
    std::vector<Blocks> made_;
};

}  // namespace varnel::engine
