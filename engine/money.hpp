// Money as the session rules compute with it, of any kind: the rules, the chain's
// builder and its solves are templates over a money type that has the operations the
// interpreter's numbers have, and round(x, 2). The engine gives the native one
// (native_money.hpp); the modules bring the host's own.
#pragma once

#include <concepts>

namespace varnel::engine {

// A whole number as money of a kind: for native money a native int.
template <class Money>
Money whole(long n);

template <class Money>
concept MoneyValue = std::copyable<Money> && requires(const Money a, const Money b) {
    { a + b } -> std::convertible_to<Money>;
    { a - b } -> std::convertible_to<Money>;
    { a * b } -> std::convertible_to<Money>;
    { a / b } -> std::convertible_to<Money>;
    { a < b } -> std::convertible_to<bool>;
    { a <= b } -> std::convertible_to<bool>;
    { a > b } -> std::convertible_to<bool>;
    { a >= b } -> std::convertible_to<bool>;
    { a == b } -> std::convertible_to<bool>;
    { a != b } -> std::convertible_to<bool>;
    { round2(a) } -> std::convertible_to<Money>;
    { whole<Money>(1) } -> std::convertible_to<Money>;
};

}  // namespace varnel::engine
