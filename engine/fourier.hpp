// The discrete Fourier transform of a sequence whose length is a power of two, in place,
// by the iterative radix-2 algorithm. Its rounding error per point is of the order of
// the machine epsilon times the sequence's norm and the logarithm of its length.
#pragma once

#include <complex>
#include <vector>

#include "engine/ticker.hpp"

namespace varnel::engine {

// The transforms of one length and direction: their roots of unity made once, for as
// many transforms as use them.
class FourierPlan {
public:
    // For sequences of `length` values (a power of two); `inverse` for the inverse.
    FourierPlan(std::size_t length, bool inverse, const Ticker& tick);

    std::size_t length() const { return length_; }
    // The transform of `values` (or the inverse transform, divided by the length).
    void transform(std::vector<std::complex<double>>& values, const Ticker& tick) const;

private:
    std::size_t length_;
    bool inverse_;
    std::vector<std::complex<double>> twiddles_;  // the roots of each pass in turn
};

// The transform (or with `inverse` the inverse transform, divided by the length).
void fourier_transform(std::vector<std::complex<double>>& values, bool inverse,
                       const Ticker& tick);

// a * b, without the checks for infinities and NaNs of the library's product (the
// values here are finite).
inline std::complex<double> times(std::complex<double> a, std::complex<double> b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// The smallest power of two at least n (and at least 1).
std::size_t transform_length(std::size_t n);

}  // namespace varnel::engine
