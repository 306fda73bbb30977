// The balances of native money.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <tuple>

#include "engine/balances.hpp"
#include "engine/freed_apart.hpp"
#include "engine/native_money.hpp"

namespace varnel::engine {

// Native balances are nearly all whole multiples of a step of cents, read back as the
// nearest double: those are found by their index on that grid, and any other double
// (a stake taken unrounded, a refund added to an unrounded balance) by its bits. An int
// and a float of equal value play alike here (both are exact doubles, and no native
// operation tells them apart but round(), which leaves a whole float as it is).
class NativeBalances {
public:
    // The grid covers the balances from `lowest` to `highest`, `step` cents apart; the
    // net results are counted from `start`.
    NativeBalances(double lowest, double highest, long long step, double start);
    NativeBalances(NativeBalances&&) = default;
    NativeBalances& operator=(NativeBalances&&) = default;
    // A grid near the limits holds tens of MB: freed apart.
    ~NativeBalances() {
        const std::size_t bytes = values_.capacity() * sizeof(NativeNumber) + found_.capacity() +
                                  slots_.capacity() * sizeof(BalanceId) +
                                  bits_.capacity() * sizeof(std::uint64_t);
        free_apart(std::make_tuple(std::move(values_), std::move(found_), std::move(slots_),
                                   std::move(bits_)),
                   bytes);
    }

    BalanceId id(const NativeNumber& balance);
    const NativeNumber& value(BalanceId id) const { return values_[id]; }
    // The balance less the start, correctly rounded (both are exact doubles); 0 for the
    // start balance itself, an infinite one too.
    double net(BalanceId id) const {
        const double value = values_[id].value;
        return value == start_ ? 0.0 : value - start_;
    }
    // Whether the balance compares with itself, so that it is at or above a peak or
    // below it (not NaN).
    bool ordered(BalanceId id) const { return values_[id].value == values_[id].value; }
    // Whether every net result is within a rounding of its double.
    bool exact_doubles() const { return true; }
    // The same of another money value (a stake).
    static bool exact_double(const NativeNumber&) { return true; }
    static double double_of(const NativeNumber& value) { return value.value; }
    // The ids of the grid: the first so many.
    std::size_t grid_ids() const { return static_cast<std::size_t>(grid_); }
    // The rank of each id found (others unranked), ties for equal values.
    std::vector<Rank> ranks(const Ticker& tick) const;

private:
    BalanceId off_grid(std::uint64_t bits, const NativeNumber& balance);
    void grow();

    long long first_cents_ = 0, step_ = 1, grid_ = 0;  // the grid's first value, step, size
    double start_ = 0.0;
    std::vector<NativeNumber> values_;   // by id: the grid, then the doubles off it
    std::vector<std::uint8_t> found_;    // by id
    // Open addressing over the bits of the doubles off the grid: a slot holds an id, or
    // is empty.
    static constexpr BalanceId empty_slot = -1;
    std::vector<BalanceId> slots_ = std::vector<BalanceId>(1024, empty_slot);
    std::vector<std::uint64_t> bits_;    // by id, off the grid
};

template <>
struct BalancesFor<NativeNumber> {
    using type = NativeBalances;
};

}  // namespace varnel::engine
