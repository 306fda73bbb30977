#include "odds/builder.hpp"

#include <bit>
#include <cmath>

#include "frame/names.hpp"

namespace varnel {

namespace names {
const Name sorted{"sorted"}, range{"range"};
}  // namespace names

namespace odds {

std::vector<OutcomeClass> outcome_classes(bool zero_apart) {
    std::vector<OutcomeClass> classes;
    for (long number = 0; number < pockets; ++number) {
        const Outcome& wins = outcome_table[number];
        const bool zero = zero_apart && number == 0;
        auto same = [&](const OutcomeClass& known) {
            return known.zero == zero && known.wins.even == wins.even &&
                   known.wins.low == wins.low && known.wins.dozen == wins.dozen;
        };
        auto found = std::find_if(classes.begin(), classes.end(), same);
        if (found == classes.end())
            classes.push_back({wins, zero, 1});
        else
            ++found->count;
    }
    return classes;
}

namespace {

std::uint64_t mixed(std::uint64_t bits) {
    bits ^= bits >> 33;
    bits *= 0xff51afd7ed558ccdULL;
    bits ^= bits >> 33;
    bits *= 0xc4ceb9fe1a85ec53ULL;
    return bits ^ (bits >> 33);
}

}  // namespace

NativeBalances::NativeBalances(double lowest, double highest, long long step) {
    // A grid of more than 2^26 points costs more than it saves.
    const double points = (highest - lowest) * 100.0 / static_cast<double>(step) + 1.0;
    if (!(step > 0 && points >= 1.0 && points < 67108864.0 && std::fabs(lowest) < 1e13)) return;
    step_ = step;
    first_cents_ =
        static_cast<long long>(std::floor(lowest * 100.0 / static_cast<double>(step))) * step;
    grid_ = static_cast<long long>(points) + 1;
    values_.resize(static_cast<std::size_t>(grid_));
    found_.resize(static_cast<std::size_t>(grid_), 0);
}

std::int32_t NativeBalances::id(const NativeNumber& balance) {
    // Values, not their encodings, are the states: 0.0 and -0.0 play alike.
    const double value = balance.value == 0.0 ? 0.0 : balance.value;
    const double cents = std::nearbyint(value * 100.0);
    if (std::fabs(cents) < 4e15 && cents / 100.0 == value) {
        const long long offset = static_cast<long long>(cents) - first_cents_;
        if (offset >= 0 && offset % step_ == 0 && offset / step_ < grid_) {
            const auto id = static_cast<std::int32_t>(offset / step_);
            if (!found_[id]) {
                found_[id] = 1;
                values_[id] = balance;
            }
            return id;
        }
    }
    return off_grid(std::bit_cast<std::uint64_t>(value), balance);
}

std::int32_t NativeBalances::off_grid(std::uint64_t bits, const NativeNumber& balance) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = mixed(bits) & mask;
    for (;; slot = (slot + 1) & mask) {
        const std::int32_t id = slots_[slot];
        if (id < 0) break;
        if (bits_[id - grid_] == bits) return id;
    }
    const auto id = static_cast<std::int32_t>(values_.size());
    bits_.push_back(bits);
    values_.push_back(balance);
    found_.push_back(1);
    slots_[slot] = id;
    if (bits_.size() * 2 > slots_.size()) grow();
    return id;
}

// Twice the slots, every id placed anew.
void NativeBalances::grow() {
    slots_.assign(slots_.size() * 2, -1);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t k = 0; k < bits_.size(); ++k) {
        std::size_t slot = mixed(bits_[k]) & mask;
        while (slots_[slot] >= 0) slot = (slot + 1) & mask;
        slots_[slot] = static_cast<std::int32_t>(grid_ + static_cast<long long>(k));
    }
}

std::vector<std::int32_t> NativeBalances::ranks() const {
    std::vector<std::int32_t> order, rank(values_.size(), -1);
    for (std::size_t i = 0; i < values_.size(); ++i)
        if (found_[i]) order.push_back(static_cast<std::int32_t>(i));
    // NaN, which compares with nothing, goes last.
    std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
        const double x = values_[a].value, y = values_[b].value;
        return x < y || (!std::isnan(x) && std::isnan(y));
    });
    for (std::size_t r = 0; r < order.size(); ++r) rank[order[r]] = static_cast<std::int32_t>(r);
    return rank;
}

std::int32_t HostBalances::id(const HostNumber& balance) {
    PyObject* known = PyDict_GetItemWithError(ids_.ptr(), balance.ptr());
    if (known != nullptr) return static_cast<std::int32_t>(PyLong_AsLong(known));
    if (PyErr_Occurred()) throw_python_error();
    const auto id = static_cast<std::int32_t>(values_.size());
    ids_.set(balance, id);
    values_.push_back(balance);
    return id;
}

double HostBalances::as_double(std::int32_t id) const { return varnel::as_double(values_[id]); }

std::vector<std::int32_t> HostBalances::ranks() const {
    py::list values;
    for (const HostNumber& value : values_) values.append(value.object());
    // sorted(range(n), key=values.__getitem__): the values' own comparisons order them.
    const py::object order = builtin(names::sorted)(builtin(names::range)(values.size()),
                                                    py::arg("key") = values.attr("__getitem__"));
    std::vector<std::int32_t> rank(values_.size());
    std::int32_t r = 0;
    for (const py::handle id : order) {
        const std::size_t index = PyLong_AsSize_t(id.ptr());
        if (index == static_cast<std::size_t>(-1) && PyErr_Occurred()) throw_python_error();
        rank[index] = r++;
    }
    return rank;
}

}  // namespace odds
}  // namespace varnel
