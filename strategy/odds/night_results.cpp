#include "odds/night_results.hpp"

#include <cmath>

#include "frame/names.hpp"

namespace varnel {
namespace names {
const Name Ahead{"Ahead"}, Even{"Even"}, Behind{"Behind"}, expected_result{"expected_result"},
    percentiles{"percentiles"}, distribution{"distribution"};
}  // namespace names
}  // namespace varnel

namespace varnel::night {

namespace {

// Points of the night's results between ticks: looked at for the percentiles, listed.
constexpr std::uint32_t percentile_points_per_tick = 4096;
constexpr std::uint32_t listed_points_per_tick = 1024;

// The host's values of a night's results, unless they are of the interpreter's int or
// float type: then the floats of their exact ratios, as for native money (the float
// arithmetic of a balance beyond 2^53 would round them).
std::optional<std::pair<HostNumber, HostNumber>> host_values(const HostNumber& first,
                                                             const HostNumber& step) {
    if (PyFloat_CheckExact(first.ptr()) || PyLong_CheckExact(first.ptr())) return std::nullopt;
    return std::pair{first, step};
}

}  // namespace

GridValues::GridValues(const py::object& first, const py::object& step,
                       const py::object& denominator,
                       std::optional<std::pair<HostNumber, HostNumber>> host)
    : first_(first), step_(step), denominator_(denominator) {
    if (host) {
        host_first_ = host->first;
        host_step_ = host->second;
    }
    first_double_ = PyLong_AsDouble(first_.ptr());
    step_double_ = PyLong_AsDouble(step_.ptr());
    denominator_double_ = PyLong_AsDouble(denominator_.ptr());
    if (PyErr_Occurred()) throw_python_error();
    int overflow = 0;
    first_whole_ = PyLong_AsLongLongAndOverflow(first_.ptr(), &overflow);
    step_whole_ = overflow ? 0 : PyLong_AsLongLongAndOverflow(step_.ptr(), &overflow);
    fits_ = !overflow && std::fabs(first_double_) < 4e15 && step_double_ < 4e15 &&
            denominator_double_ < 9e15;
}

py::object GridValues::exact(std::size_t m) const {
    return first_ + step_ * whole(static_cast<long long>(m));
}

// The net result of point m: a float from the exact ratio for native money, the host's
// own arithmetic otherwise.
py::object GridValues::at(std::size_t m) const {
    if (host_first_) return (*host_first_ + *host_step_ * HostNumber(whole(static_cast<long long>(m)))).object();
    if (fits_) {
        const long long total = first_whole_ + static_cast<long long>(m) * step_whole_;
        if (std::fabs(static_cast<double>(total)) < 9e15)
            return py::float_(static_cast<double>(total) / denominator_double_);
    }
    return exact(m) / denominator_;
}

double GridValues::as_double(std::size_t m) const {
    return (first_double_ + static_cast<double>(m) * step_double_) / denominator_double_;
}

std::pair<std::size_t, std::size_t> GridValues::zero_points(std::size_t points) const {
    // The net result of point m is (first + m * step) / denominator, step > 0: it is 0
    // at m = -first / step, where that is whole.
    const py::object minus = whole(0) - first_;
    const py::object first_at_zero = ceil_divide(minus, step_);
    const bool exact = is_zero(minus - floor_divide(minus, step_) * step_);
    auto clamp = [&](const py::object& m) {
        if (compare(m, whole(0), Py_LE)) return std::size_t{0};
        if (compare(m, whole(static_cast<long long>(points)), Py_GE)) return points;
        return static_cast<std::size_t>(as_long_long(m));
    };
    const std::size_t at_zero = clamp(first_at_zero);
    return {at_zero, exact ? clamp(first_at_zero + whole(1)) : at_zero};
}

template <class Money>
GridValues sum_values(const NetGrid<Money>& grid, std::uint32_t sessions) {
    const py::object first = grid.lowest * whole(sessions);
    if constexpr (std::is_same_v<Money, HostNumber>)
        return GridValues(first, grid.step, grid.denominator,
                          host_values(grid.lowest_net * HostNumber(whole(sessions)), grid.step_net));
    else
        return GridValues(first, grid.step, grid.denominator);
}

template <class Money>
GridValues walk_values(const NetGrid<Money>& grid, const WalkGrid& walk, std::int64_t first) {
    const py::object first_value = walk.step * whole(first);
    if constexpr (std::is_same_v<Money, HostNumber>) {
        // One step of the walk as the host's money: the session grid's step over the walk
        // steps in it.
        const py::object spread = floor_divide(grid.step, walk.step);
        const HostNumber step = compare(spread, whole(1), Py_EQ)
                                    ? grid.step_net
                                    : grid.step_net / HostNumber(py::object(spread));
        return GridValues(first_value, walk.step, grid.denominator,
                          host_values(step * HostNumber(whole(first)), step));
    } else {
        return GridValues(first_value, walk.step, grid.denominator);
    }
}

template GridValues sum_values(const NetGrid<NativeNumber>&, std::uint32_t);
template GridValues sum_values(const NetGrid<HostNumber>&, std::uint32_t);
template GridValues walk_values(const NetGrid<NativeNumber>&, const WalkGrid&, std::int64_t);
template GridValues walk_values(const NetGrid<HostNumber>&, const WalkGrid&, std::int64_t);

namespace {

// Each of the percentiles 5, 25, 50, 75 and 95: the smallest net result r with
// P(net <= r) >= q / 100. The running sum is held to that share less a rounding's worth,
// so that a share the chances reach exactly is not missed by the last bit.
py::dict percentiles(const engine::GridDistribution& night, const GridValues& results,
                     const engine::Ticker& tick) {
    static constexpr int quantiles[] = {5, 25, 50, 75, 95};
    py::dict found;
    std::size_t next = 0, last = 0;
    double below = 0.0;
    engine::TickEvery pace(tick, percentile_points_per_tick);
    for (std::size_t m = 0; m < night.size() && next < std::size(quantiles); ++m) {
        pace.step();
        if (!night.possible[m]) continue;
        below += night.chance[m];
        last = m;
        while (next < std::size(quantiles) && below >= quantiles[next] / 100.0 - 1e-12)
            found.set(quantiles[next++], results.at(m));
    }
    // Chances that fall short of the whole by their rounding: the highest result.
    for (; next < std::size(quantiles); ++next) found.set(quantiles[next], results.at(last));
    return found;
}

}  // namespace

py::dict night_summary(const engine::GridDistribution& night, const GridValues& results,
                       const engine::Ticker& tick) {
    const auto [zero, above] = results.zero_points(night.size());
    double behind = 0.0, even = 0.0, ahead = 0.0, expected = 0.0;
    py::list distribution;
    engine::TickEvery pace(tick, listed_points_per_tick);
    for (std::size_t m = 0; m < night.size(); ++m) {
        pace.step([&] { return static_cast<double>(m) / static_cast<double>(night.size()); });
        if (!night.possible[m]) continue;
        const double chance = night.chance[m];
        (m < zero ? behind : m < above ? even : ahead) += chance;
        expected += chance * results.as_double(m);
        distribution.append(py::make_tuple(results.at(m), chance * 100.0));
    }
    py::dict summary;
    summary.set(py::handle(names::Ahead), ahead * 100.0);
    summary.set(py::handle(names::Even), even * 100.0);
    summary.set(py::handle(names::Behind), behind * 100.0);
    summary.set(py::handle(names::expected_result), expected);
    summary.set(py::handle(names::percentiles), percentiles(night, results, tick));
    summary.set(py::handle(names::distribution), distribution);
    return summary;
}

}  // namespace varnel::night
