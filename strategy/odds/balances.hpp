// The balances of the host's own money.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "engine/balances.hpp"
#include "odds/exact_values.hpp"
#include "rules/money.hpp"

namespace varnel::exact {

using engine::BalanceId;
using engine::Rank;
using engine::Ticker;

// The host's balances. A balance is a state of its own type: an int and a float that
// compare equal (beyond 2^53, say) go on differently, as do a float and a float
// subclass with operations of its own, so they are distinct balances of one rank.
// Values of the interpreter's exact number types (int, float, Decimal, Fraction, whose
// equal values of one type play alike) are found by a dict of their type. Any other
// type is trusted with nothing but its `<`: its values are kept in that order and
// found by bisection, with no hashing, so that a hash that is missing, constant or by
// identity costs nothing more than the comparisons.
class HostBalances {
public:
    // The net results are counted from the game's start balance.
    explicit HostBalances(HostNumber start);

    BalanceId id(const HostNumber& balance);
    const HostNumber& value(BalanceId id) const { return values_[id]; }
    // The balance less the start, for the expectations and the extents (net_double).
    double net(BalanceId id) const { return nets_[id]; }
    bool ordered(BalanceId id) const { return ordered_[id] != 0; }
    // Whether every balance is of an exact number type, whose arithmetic is known and
    // whose net result is within a rounding of its double.
    bool exact_doubles() const { return all_exact_; }
    // The same of another money value (a stake).
    bool exact_double(const HostNumber& value) const { return exact_types_.has(value); }
    double double_of(const HostNumber& value) const;
    // No grid: the host's balances are as many as its arithmetic makes.
    static std::size_t grid_ids() { return 0; }
    // By the values' own `<`; values that compare neither way get one rank.
    std::vector<Rank> ranks(const Ticker& tick) const;

private:
    BalanceId add(const HostNumber& balance, bool exact, bool ordered);
    BalanceId by_bisection(const HostNumber& balance);

    ExactTypes exact_types_;
    HostNumber start_;
    py::dict by_type_;  // exact type -> {value: id}
    // Other types: per type (by its object), the ids in ascending order of value.
    std::vector<std::pair<PyTypeObject*, std::vector<BalanceId>>> sorted_;
    std::vector<HostNumber> values_;
    std::vector<double> nets_;
    std::vector<std::uint8_t> ordered_;
    bool all_exact_ = true;
};


}  // namespace varnel::exact

namespace varnel::engine {

template <>
struct BalancesFor<HostNumber> {
    using type = exact::HostBalances;
};

}  // namespace varnel::engine
