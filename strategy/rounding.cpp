#include "rounding.hpp"

#include <charconv>
#include <cmath>

#include "names.hpp"

namespace varnel {

namespace {

constexpr double two_pow_52 = 4503599627370496.0;
constexpr double two_pow_53 = 9007199254740992.0;

// Decides by the exact decimal expansion: to_chars with a precision rounds the
// stored value correctly (ties to even), from_chars reads the result back
// correctly rounded.
double round2_by_decimal(double x) noexcept {
    char buffer[64];
    auto written = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, 2);
    double result = x;
    std::from_chars(buffer, written.ptr, result, std::chars_format::fixed);
    return result;
}

}  // namespace

double round2(double x) noexcept {
    if (!std::isfinite(x)) return x;
    // From 2^53 on every double is an integer, already a multiple of 0.01.
    if (std::fabs(x) >= two_pow_53) return x;
    // x * 100 is the correctly rounded product, and the halves k + 0.5 are doubles
    // below 2^52: unless the product is exactly such a half, its nearest integer is
    // that of the exact product, and n / 100 is then the nearest double to the
    // decimal result.
    const double scaled = x * 100.0;
    if (std::fabs(scaled) < two_pow_52) {
        const double nearest = std::nearbyint(scaled);
        if (std::fabs(scaled - nearest) != 0.5) return std::copysign(std::fabs(nearest) / 100.0, x);
    }
    return round2_by_decimal(x);
}

py::object round2(py::handle x) {
    if (PyFloat_CheckExact(x.ptr())) return py::float_(round2(PyFloat_AS_DOUBLE(x.ptr())));
    if (PyLong_CheckExact(x.ptr())) return py::reinterpret_borrow<py::object>(x);
    return builtin(names::round)(x, 2);
}

}  // namespace varnel
