// Native money: the exact doubles that stand for the interpreter's floats and small
// ints, with the interpreter's arithmetic, comparisons and round(x, 2) on them.
#pragma once

#include <cmath>

#include "engine/money.hpp"
#include "engine/round2.hpp"

namespace varnel::engine {

// A value of the interpreter's int or float type, held as a double. An int is exact in
// a double while it is at most 2^50 in size (the native path leaves before one grows
// past that); `is_int` keeps the type the interpreter's value would have: an operation
// gives an int only from ints, and every true division gives a float.
struct NativeNumber {
    double value;
    bool is_int;
};

inline NativeNumber operator+(NativeNumber a, NativeNumber b) {
    return {a.value + b.value, a.is_int && b.is_int};
}
inline NativeNumber operator-(NativeNumber a, NativeNumber b) {
    return {a.value - b.value, a.is_int && b.is_int};
}
inline NativeNumber operator*(NativeNumber a, NativeNumber b) {
    return {a.value * b.value, a.is_int && b.is_int};
}
inline NativeNumber operator/(NativeNumber a, NativeNumber b) { return {a.value / b.value, false}; }
// An int and a float compare by their exact values, which the doubles hold.
inline bool operator!=(NativeNumber a, NativeNumber b) { return a.value != b.value; }
inline bool operator>=(NativeNumber a, NativeNumber b) { return a.value >= b.value; }
inline bool operator>(NativeNumber a, NativeNumber b) { return a.value > b.value; }
inline bool operator<(NativeNumber a, NativeNumber b) { return a.value < b.value; }
inline bool operator<=(NativeNumber a, NativeNumber b) { return a.value <= b.value; }
inline bool operator==(NativeNumber a, NativeNumber b) { return a.value == b.value; }

// round(x, 2): an int comes back as it is.
inline NativeNumber round2(NativeNumber x) {
    return x.is_int ? x : NativeNumber{round2(x.value), false};
}

template <>
inline NativeNumber whole<NativeNumber>(long n) {
    return {static_cast<double>(n), true};
}

static_assert(MoneyValue<NativeNumber>);

// Whole numbers stay native while every one a session holds is at most 2^50 in size:
// one spin then computes none beyond 6 * 2^50, below 2^53, so each sum, product and
// quotient of the interpreter's ints comes out exactly in a double.
inline constexpr double exact_whole_limit = 1125899906842624.0;  // 2^50

inline bool fits_native(NativeNumber x) {
    return !x.is_int || std::fabs(x.value) <= exact_whole_limit;
}

}  // namespace varnel::engine
