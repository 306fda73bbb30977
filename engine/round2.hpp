// round(x, 2) on a double, bit for bit as the interpreter computes it for a float: the
// exact stored value is rounded to the nearest multiple of 0.01, ties to even, and the
// decimal result is read back as the nearest double. Checked on its own against the
// interpreter's round() over many values.
#pragma once

#include <charconv>
#include <cmath>

namespace varnel::engine {

namespace round2_detail {

inline constexpr double two_pow_52 = 4503599627370496.0;
inline constexpr double two_pow_53 = 9007199254740992.0;

// Decides by the exact decimal expansion: to_chars with a precision rounds the stored
// value correctly (ties to even), from_chars reads the result back correctly rounded.
inline double round2_by_decimal(double x) noexcept {
    char buffer[64];  // below 2^53: a sign, at most 16 digits, the point and 2 decimals
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, 2);
    double result = x;
    std::from_chars(buffer, written.ptr, result, std::chars_format::fixed);
    return result;
}

}  // namespace round2_detail

inline double round2(double x) noexcept {
    using namespace round2_detail;
    const double magnitude = std::fabs(x);
    // Infinities and NaN round to themselves; from 2^53 on every double is an integer,
    // already a multiple of 0.01.
    if (!(magnitude < two_pow_53)) return x;
    // magnitude * 100 is the correctly rounded product, and the halves k + 0.5 below
    // 2^52 are doubles: unless the product is exactly such a half, its nearest integer
    // is that of the exact product (rounding is monotonic), and k / 100 is then the
    // nearest double to the decimal result. Adding and taking away 2^52 gives the
    // nearest integer of a value below 2^52 without a library call.
    // A multiple of 0.25 (whole and half units, quarters) is a multiple of 0.01: it is
    // its own rounding, and telling so is quicker than rounding it.
    const double quarters = magnitude * 4.0;
    if (quarters < two_pow_52 && (quarters + two_pow_52) - two_pow_52 == quarters) return x;
    const double scaled = magnitude * 100.0;
    if (scaled < two_pow_52) {
        const double nearest = (scaled + two_pow_52) - two_pow_52;
        if (std::fabs(scaled - nearest) != 0.5) return std::copysign(nearest / 100.0, x);
    }
    return round2_by_decimal(x);
}

}  // namespace varnel::engine
