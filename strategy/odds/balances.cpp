#include "odds/balances.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/balance_order.hpp"
#include "frame/names.hpp"
#include "frame/number_reading.hpp"
#include "frame/operations.hpp"

namespace varnel::exact {

using namespace engine::balance_order;

namespace {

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

// ---------------------------------------------------------------------------------
// Host balances

HostBalances::HostBalances(HostNumber start) : start_(std::move(start)) {}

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
    const double net = net_double(balance, start_, exact_types_);
    const auto id = static_cast<BalanceId>(values_.size());
    values_.push_back(balance);
    nets_.push_back(net);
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

}  // namespace varnel::exact
