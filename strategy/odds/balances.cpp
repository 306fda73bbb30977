#include "odds/balances.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "frame/operations.hpp"

namespace varnel::odds {

namespace {

std::uint64_t mixed(std::uint64_t bits) {
    bits ^= bits >> 33;
    bits *= 0xff51afd7ed558ccdULL;
    bits ^= bits >> 33;
    bits *= 0xc4ceb9fe1a85ec53ULL;
    return bits ^ (bits >> 33);
}

// Comparisons between turns of a sort: a few microseconds of work.
constexpr std::uint32_t comparisons_per_tick = 4096;

// Ranks from ids in ascending order: equal ranks where `ascends(a, b)` does not hold.
template <class Ascends>
std::vector<Rank> ranks_of_order(const std::vector<BalanceId>& order, std::size_t ids,
                                 Ascends&& ascends, const Ticker& tick) {
    std::vector<Rank> rank(ids, -1);
    Rank r = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if ((i & 4095) == 4095) tick(0.0);
        if (i > 0 && ascends(order[i - 1], order[i])) ++r;
        rank[order[i]] = r;
    }
    return rank;
}

// Asks `less(a, b)`, with a tick every so many questions.
template <class Less>
class TickingLess {
public:
    TickingLess(Less& less, const Ticker& tick) : less_(less), tick_(tick) {}

    bool operator()(BalanceId a, BalanceId b) {
        if (++asked_ == comparisons_per_tick) {
            asked_ = 0;
            tick_(0.0);
        }
        return less_(a, b);
    }

private:
    Less& less_;
    const Ticker& tick_;
    std::uint32_t asked_ = 0;
};

// Two ascending runs as one, the first's ids first among those that compare neither way.
template <class Less>
void merge_into(const BalanceId* a, const BalanceId* a_end, const BalanceId* b,
                const BalanceId* b_end, BalanceId* out, TickingLess<Less>& less) {
    while (a < a_end && b < b_end) *out++ = less(*b, *a) ? *b++ : *a++;
    out = std::copy(a, a_end, out);
    std::copy(b, b_end, out);
}

// A bottom-up merge sort that asks only `less(a, b)` and stays within its ranges whatever
// the answers are (a host's comparisons need not be a strict order).
template <class Less>
void merge_sort(std::vector<BalanceId>& ids, TickingLess<Less>& less) {
    std::vector<BalanceId> merged(ids.size());
    for (std::size_t width = 1; width < ids.size(); width *= 2) {
        for (std::size_t first = 0; first < ids.size(); first += 2 * width) {
            const std::size_t middle = std::min(first + width, ids.size());
            const std::size_t end = std::min(first + 2 * width, ids.size());
            merge_into(ids.data() + first, ids.data() + middle, ids.data() + middle,
                       ids.data() + end, merged.data() + first, less);
        }
        ids.swap(merged);
    }
}

// Ascending runs as one ascending order.
template <class Less>
std::vector<BalanceId> merged_runs(std::vector<std::vector<BalanceId>> runs,
                                   TickingLess<Less>& less) {
    if (runs.empty()) return {};
    while (runs.size() > 1) {
        std::vector<BalanceId>& a = runs[runs.size() - 2];
        const std::vector<BalanceId>& b = runs.back();
        std::vector<BalanceId> merged(a.size() + b.size());
        merge_into(a.data(), a.data() + a.size(), b.data(), b.data() + b.size(), merged.data(), less);
        a.swap(merged);
        runs.pop_back();
    }
    return std::move(runs.front());
}

// A type that the process has loaded, by its module and name; none when the module is
// not imported (a value of the type needs it).
py::object loaded_type(const char* module, const char* name) {
    PyObject* loaded = PyImport_GetModule(py::str(module).ptr());
    if (loaded == nullptr) {
        if (PyErr_Occurred()) throw_python_error();
        return {};
    }
    const py::object owner = py::object::steal(loaded);
    PyObject* type = PyObject_GetAttrString(owner.ptr(), name);
    if (type == nullptr) PyErr_Clear();
    return py::object::steal(type);
}

// float() of a value of another type: its stored double for a float or int subclass,
// else its own conversion; NaN where that fails.
double other_as_double(py::handle value) {
    if (PyFloat_Check(value.ptr())) return PyFloat_AS_DOUBLE(value.ptr());
    const double converted =
        PyLong_Check(value.ptr()) ? PyLong_AsDouble(value.ptr()) : PyFloat_AsDouble(value.ptr());
    if (converted == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        return std::nan("");
    }
    return converted;
}

}  // namespace

ExactTypes::ExactTypes()
    : decimal(loaded_type("decimal", "Decimal")), fraction(loaded_type("fractions", "Fraction")) {}

bool ExactTypes::has(py::handle value) const {
    PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(value.ptr()));
    return type == reinterpret_cast<PyObject*>(&PyLong_Type) ||
           type == reinterpret_cast<PyObject*>(&PyBool_Type) ||
           type == reinterpret_cast<PyObject*>(&PyFloat_Type) ||
           (decimal && type == decimal.ptr()) || (fraction && type == fraction.ptr());
}

double overflowed(py::handle value) {
    return compare(value, py::int_(0), Py_LT) ? -HUGE_VAL : HUGE_VAL;
}

double exact_number_as_double(py::handle value) {
    if (PyFloat_CheckExact(value.ptr())) return PyFloat_AS_DOUBLE(value.ptr());
    const double converted = PyLong_Check(value.ptr()) ? PyLong_AsDouble(value.ptr())
                                                       : PyFloat_AsDouble(value.ptr());
    if (converted == -1.0 && PyErr_Occurred()) {
        if (!PyErr_ExceptionMatches(PyExc_OverflowError)) throw_python_error();
        PyErr_Clear();
        return overflowed(value);
    }
    return converted;
}

// ---------------------------------------------------------------------------------
// Native balances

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

BalanceId NativeBalances::id(const NativeNumber& balance) {
    // Values, not their encodings, are the states: 0.0 and -0.0 play alike.
    const double value = balance.value == 0.0 ? 0.0 : balance.value;
    const double cents = std::nearbyint(value * 100.0);
    if (std::fabs(cents) < 4e15 && cents / 100.0 == value) {
        const long long offset = static_cast<long long>(cents) - first_cents_;
        if (offset >= 0 && offset % step_ == 0 && offset / step_ < grid_) {
            const auto id = static_cast<BalanceId>(offset / step_);
            if (!found_[id]) {
                found_[id] = 1;
                values_[id] = balance;
            }
            return id;
        }
    }
    return off_grid(std::bit_cast<std::uint64_t>(value), balance);
}

BalanceId NativeBalances::off_grid(std::uint64_t bits, const NativeNumber& balance) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = mixed(bits) & mask;
    for (;; slot = (slot + 1) & mask) {
        const BalanceId id = slots_[slot];
        if (id < 0) break;
        if (bits_[id - grid_] == bits) return id;
    }
    const auto id = static_cast<BalanceId>(values_.size());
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
        slots_[slot] = static_cast<BalanceId>(grid_ + static_cast<long long>(k));
    }
}

// The grid's ids ascend with their values already; the doubles off it are sorted and
// merged in. NaN, which compares with nothing, goes last.
std::vector<Rank> NativeBalances::ranks(const Ticker& tick) const {
    auto less = [&](BalanceId a, BalanceId b) {
        const double x = values_[a].value, y = values_[b].value;
        return x < y || (!std::isnan(x) && std::isnan(y));
    };
    std::vector<BalanceId> grid, off;
    for (long long i = 0; i < grid_; ++i) {
        if ((i & 65535) == 65535) tick(0.0);
        if (found_[static_cast<std::size_t>(i)]) grid.push_back(static_cast<BalanceId>(i));
    }
    for (std::size_t i = static_cast<std::size_t>(grid_); i < values_.size(); ++i)
        off.push_back(static_cast<BalanceId>(i));
    TickingLess ticking(less, tick);
    merge_sort(off, ticking);
    std::vector<std::vector<BalanceId>> runs;
    runs.push_back(std::move(grid));
    runs.push_back(std::move(off));
    return ranks_of_order(merged_runs(std::move(runs), ticking), values_.size(), less, tick);
}

// ---------------------------------------------------------------------------------
// Host balances

HostBalances::HostBalances() = default;

BalanceId HostBalances::id(const HostNumber& balance) {
    if (!exact_types_.has(balance)) return by_bisection(balance);
    PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(balance.ptr()));
    PyObject* ids = PyDict_GetItemWithError(by_type_.ptr(), type);
    if (ids == nullptr) {
        if (PyErr_Occurred()) throw_python_error();
        by_type_.set(py::handle(type), py::dict());
        ids = PyDict_GetItemWithError(by_type_.ptr(), type);
    }
    PyObject* known = PyDict_GetItemWithError(ids, balance.ptr());
    if (known != nullptr) return static_cast<BalanceId>(PyLong_AsLong(known));
    if (PyErr_Occurred()) throw_python_error();
    // NaN is never found again (it equals nothing), so each one is a balance of its own.
    const bool ordered = type != reinterpret_cast<PyObject*>(&PyFloat_Type) ||
                         !std::isnan(PyFloat_AS_DOUBLE(balance.ptr()));
    const BalanceId id = add(balance, true, ordered && equals(balance, balance));
    const py::object key = py::int_(id);
    if (PyDict_SetItem(ids, balance.ptr(), key.ptr()) < 0) throw_python_error();
    return id;
}

double HostBalances::double_of(const HostNumber& value) const {
    return exact_types_.has(value) ? exact_number_as_double(value) : other_as_double(value);
}

BalanceId HostBalances::add(const HostNumber& balance, bool exact, bool ordered) {
    const auto id = static_cast<BalanceId>(values_.size());
    values_.push_back(balance);
    doubles_.push_back(exact ? exact_number_as_double(balance) : other_as_double(balance));
    ordered_.push_back(ordered);
    all_exact_ = all_exact_ && exact;
    return id;
}

// A value of another type: found among the values of its type that compare neither way
// with it, by their `<`. One that is not at or above itself (as NaN) is never found.
BalanceId HostBalances::by_bisection(const HostNumber& balance) {
    PyTypeObject* type = Py_TYPE(balance.ptr());
    auto known = std::find_if(sorted_.begin(), sorted_.end(),
                              [&](const auto& entry) { return entry.first == type; });
    if (known == sorted_.end()) {
        sorted_.push_back({type, {}});
        known = sorted_.end() - 1;
    }
    if (!(balance >= balance)) return add(balance, false, false);
    std::vector<BalanceId>& ids = known->second;
    std::size_t low = 0, high = ids.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (values_[ids[middle]] < balance)
            low = middle + 1;
        else
            high = middle;
    }
    if (low < ids.size() && !(balance < values_[ids[low]])) return ids[low];
    const BalanceId id = add(balance, false, true);
    ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(low), id);
    return id;
}

// The values of the exact types sorted, merged with each other type's values, which are
// in order already.
std::vector<Rank> HostBalances::ranks(const Ticker& tick) const {
    auto less = [&](BalanceId a, BalanceId b) { return values_[a] < values_[b]; };
    TickingLess ticking(less, tick);
    std::vector<std::vector<BalanceId>> runs(1);
    std::vector<std::uint8_t> placed(values_.size(), 0);
    for (const auto& [type, ids] : sorted_) {
        runs.push_back(ids);
        for (const BalanceId id : ids) placed[id] = 1;
    }
    for (std::size_t id = 0; id < values_.size(); ++id)
        if (!placed[id]) runs[0].push_back(static_cast<BalanceId>(id));
    merge_sort(runs[0], ticking);
    return ranks_of_order(merged_runs(std::move(runs), ticking), values_.size(), less, tick);
}

}  // namespace varnel::odds
