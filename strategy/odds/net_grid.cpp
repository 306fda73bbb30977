#include "odds/net_grid.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <utility>

#include "engine/night_limits.hpp"
#include "engine/night_sum.hpp"
#include "frame/names.hpp"
#include "frame/operations.hpp"
#include "odds/exact_solve.hpp"

namespace varnel::night {

py::object whole(long long n) { return py::int_(n); }
py::object floor_divide(py::handle a, py::handle b) {
    return steal_or_throw(PyNumber_FloorDivide(a.ptr(), b.ptr()));
}
py::object ceil_divide(py::handle a, py::handle b) {
    return whole(0) - floor_divide(whole(0) - py::borrow(a), b);
}
namespace {
py::object remainder(py::handle a, py::handle b) {
    return steal_or_throw(PyNumber_Remainder(a.ptr(), b.ptr()));
}
}  // namespace
bool is_zero(py::handle n) { return !truth(n); }
py::object gcd(py::object a, py::object b) {
    if (compare(a, whole(0), Py_LT)) a = whole(0) - a;
    while (!is_zero(b)) a = std::exchange(b, remainder(a, b));
    return a;
}
long long as_long_long(py::handle n) {
    const long long value = PyLong_AsLongLong(n.ptr());
    if (value == -1 && PyErr_Occurred()) throw_python_error();
    return value;
}

namespace {

// A native balance in whole cents. The live session rounds its balances to cents but
// one: a La Partage refund is added to the balance without rounding it again, which can
// leave a float balance a few units of its last digit off its cent (20.900000000000002).
// Such a balance counts as that cent; one farther off, or beyond the cents a double
// holds, has none.
bool as_cents(double value, long long& cents) {
    const double scaled = std::nearbyint(value * 100.0);
    if (!(std::fabs(scaled) < 9e15)) return false;
    const double off = std::fabs(scaled / 100.0 - value);
    if (off > 8.0 * std::numeric_limits<double>::epsilon() * std::fabs(value)) return false;
    cents = static_cast<long long>(scaled);
    return true;
}

Ratio ratio_of(py::handle number) {
    const auto [numerator, denominator] = unpack_pair(number.attr(names::as_integer_ratio)());
    return {numerator, denominator};
}

Ratio over_common_denominator(const Ratio& a, const Ratio& b, bool subtract) {
    const py::object denominator = a.denominator * b.denominator;
    const py::object numerator = subtract ? a.numerator * b.denominator - b.numerator * a.denominator
                                          : a.numerator * b.denominator + b.numerator * a.denominator;
    const py::object common = gcd(numerator, denominator);
    if (is_zero(common)) return {whole(0), whole(1)};
    return {floor_divide(numerator, common), floor_divide(denominator, common)};
}

// The net result as an exact ratio: whole cents where both native balances are, else
// the difference of their exact ratios.
Ratio net_ratio(const NativeNumber& final_balance, const NativeNumber& initial_balance) {
    long long final_cents, initial_cents;
    if (as_cents(final_balance.value, final_cents) && as_cents(initial_balance.value, initial_cents))
        return {whole(final_cents - initial_cents), whole(100)};
    return difference(exact_ratio(final_balance), exact_ratio(initial_balance));
}

Ratio net_ratio(const HostNumber& final_balance, const HostNumber& initial_balance) {
    return difference(exact_ratio(final_balance), exact_ratio(initial_balance));
}

}  // namespace

Ratio exact_ratio(const NativeNumber& value) {
    long long cents;
    if (as_cents(value.value, cents)) return {whole(cents), whole(100)};
    return ratio_of(py::float_(value.value));
}

Ratio exact_ratio(const HostNumber& value) { return ratio_of(value.object()); }

Ratio exact_ratio(py::handle value) {
    NativeNumber native;
    if (to_native(value.ptr(), native)) return exact_ratio(native);
    return ratio_of(value);
}

Ratio difference(const Ratio& a, const Ratio& b) { return over_common_denominator(a, b, true); }

namespace {

// Outcomes put on the grid between ticks.
constexpr std::uint32_t outcomes_per_tick = 256;

// The native grid: where every final balance and the start balance are whole cents (as
// the live session's balances are), each net result is a whole number of cents over 100,
// as the exact ratios make it, and the grid is made in whole numbers of 64 bits. The
// outcomes ascend, so that every net result less the lowest is at least 0; where one is
// not, or a balance has no cent, there is none.
std::optional<NetGrid<NativeNumber>> grid_in_cents(
    const std::vector<engine::SessionOutcome<NativeNumber>>& found, const NativeNumber& initial_balance,
    const engine::Ticker& tick) {
    long long initial_cents;
    if (!as_cents(initial_balance.value, initial_cents)) return std::nullopt;
    std::vector<long long> nets;
    nets.reserve(found.size());
    engine::TickEvery pace(tick, outcomes_per_tick);
    for (const auto& outcome : found) {
        long long cents;
        if (!as_cents(outcome.final_balance.value, cents)) return std::nullopt;
        nets.push_back(cents - initial_cents);
        pace.step();
    }
    const long long lowest = nets.front();
    long long step = 0;
    for (const long long net : nets) {
        if (net < lowest) return std::nullopt;
        step = std::gcd(step, net - lowest);
    }
    if (step == 0) step = 1;
    NetGrid<NativeNumber> grid{whole(lowest), whole(step), whole(100), 0.0, {}, {}, {}};
    grid.points = static_cast<double>((nets.back() - lowest) / step) + 1.0;
    grid.placed.reserve(found.size());
    for (std::size_t j = 0; j < found.size(); ++j) {
        grid.placed.emplace_back(whole((nets[j] - lowest) / step), found[j].chance);
        pace.step();
    }
    grid.lowest_net = found.front().final_balance - initial_balance;
    return grid;
}

}  // namespace

template <class Money>
NetGrid<Money> net_grid(const std::vector<engine::SessionOutcome<Money>>& found,
                        const Money& initial_balance, const engine::Ticker& tick) {
    // An infinite start balance ends each session at once, as won, its balance unchanged:
    // the net result is 0, where the balance less itself would be no number.
    const bool unplayed = exact::is_infinite(initial_balance);
    if constexpr (std::is_same_v<Money, NativeNumber>) {
        if (!unplayed)
            if (std::optional<NetGrid<NativeNumber>> grid = grid_in_cents(found, initial_balance, tick))
                return std::move(*grid);
    }
    engine::TickEvery pace(tick, outcomes_per_tick);
    std::vector<Ratio> ratios;
    py::object denominator = whole(1);
    for (const auto& outcome : found) {
        ratios.push_back(unplayed ? Ratio{whole(0), whole(1)}
                                  : net_ratio(outcome.final_balance, initial_balance));
        const py::object& d = ratios.back().denominator;
        denominator = floor_divide(denominator * d, gcd(denominator, d));
        pace.step();
    }
    // On the common denominator; the outcomes ascend, so the first is the lowest.
    std::vector<py::object> scaled;
    for (const Ratio& ratio : ratios) {
        scaled.push_back(ratio.numerator * floor_divide(denominator, ratio.denominator));
        pace.step();
    }
    NetGrid<Money> grid{scaled.front(), whole(0), denominator, 0.0, {}, {}, {}};
    for (const py::object& n : scaled) {
        grid.step = gcd(grid.step, n - grid.lowest);
        pace.step();
    }
    if (is_zero(grid.step)) grid.step = whole(1);
    const py::object span = floor_divide(scaled.back() - grid.lowest, grid.step);
    grid.points = PyLong_AsDouble(span.ptr()) + 1.0;
    if (grid.points == 0.0 && PyErr_Occurred()) throw_python_error();
    for (std::size_t j = 0; j < found.size(); ++j) {
        grid.placed.emplace_back(floor_divide(scaled[j] - grid.lowest, grid.step), found[j].chance);
        pace.step();
    }
    grid.lowest_net =
        unplayed ? engine::whole<Money>(0) : found.front().final_balance - initial_balance;
    if constexpr (std::is_same_v<Money, HostNumber>) {
        // One step as the host's money: the highest net result less the lowest, over the
        // steps between them (exact where the money's own division is).
        const double steps = grid.points - 1.0;
        grid.step_net = steps == 0.0 ? grid.lowest_net - grid.lowest_net
                                     : (found.back().final_balance - initial_balance -
                                        grid.lowest_net) /
                                           HostNumber(py::object(span));
    }
    return grid;
}

template <class Money>
engine::GridDistribution held(const NetGrid<Money>& grid) {
    engine::GridDistribution one;
    one.chance.assign(static_cast<std::size_t>(grid.points), 0.0);
    one.possible.assign(one.size(), 0);
    for (const auto& [point, chance] : grid.placed) {
        const auto at = static_cast<std::size_t>(as_long_long(point));
        one.chance[at] += chance;
        one.possible[at] = 1;
    }
    return one;
}

void check_sum_size(double one_points, std::uint32_t sessions) {
    const double points = static_cast<double>(
        engine::sum_points(static_cast<std::uint64_t>(std::min(one_points, 1e15)), sessions));
    if (points > engine::max_night_points)
        throw engine::NightBeyondLimits{engine::NightWork::sum, points, 0.0, one_points, sessions};
}

namespace {

double as_double(const py::object& n) {
    const double value = PyLong_AsDouble(n.ptr());
    if (value == -1.0 && PyErr_Occurred()) {
        if (!PyErr_ExceptionMatches(PyExc_OverflowError)) throw_python_error();
        PyErr_Clear();
        return compare(n, whole(0), Py_LT) ? -HUGE_VAL : HUGE_VAL;
    }
    return value;
}

}  // namespace

template <class Money>
WalkGrid walk_grid(const NetGrid<Money>& grid, std::uint32_t sessions, engine::NightWork work) {
    WalkGrid walk{gcd(grid.lowest, grid.step), {}};
    const py::object spread = floor_divide(grid.step, walk.step);
    const py::object lowest = floor_divide(grid.lowest, walk.step);
    const double points = (grid.points - 1.0) * as_double(spread) + 1.0;
    const double lowest_point = as_double(lowest);
    if (!(points <= engine::max_night_points) ||
        !(std::fabs(lowest_point) + points < static_cast<double>(walk_reach)))
        throw engine::NightBeyondLimits{work, points, 0.0, grid.points, sessions};
    const auto per_step = static_cast<std::size_t>(as_long_long(spread));
    walk.session.lowest = as_long_long(lowest);
    engine::GridDistribution& one = walk.session.one;
    one.chance.assign(static_cast<std::size_t>(points), 0.0);
    one.possible.assign(one.size(), 0);
    for (const auto& [point, chance] : grid.placed) {
        const auto at = static_cast<std::size_t>(as_long_long(point)) * per_step;
        one.chance[at] += chance;
        one.possible[at] = 1;
    }
    return walk;
}

std::int64_t first_point_at_least(const Ratio& value, const py::object& denominator,
                                  const WalkGrid& walk, std::int64_t low, std::int64_t high) {
    const py::object point =
        ceil_divide(value.numerator * denominator, value.denominator * walk.step);
    if (compare(point, whole(low), Py_LE)) return low;
    if (compare(point, whole(high), Py_GE)) return high;
    return as_long_long(point);
}

template NetGrid<NativeNumber> net_grid(const std::vector<engine::SessionOutcome<NativeNumber>>&,
                                        const NativeNumber&, const engine::Ticker&);
template NetGrid<HostNumber> net_grid(const std::vector<engine::SessionOutcome<HostNumber>>&,
                                      const HostNumber&, const engine::Ticker&);
template engine::GridDistribution held(const NetGrid<NativeNumber>&);
template engine::GridDistribution held(const NetGrid<HostNumber>&);
template WalkGrid walk_grid(const NetGrid<NativeNumber>&, std::uint32_t, engine::NightWork);
template WalkGrid walk_grid(const NetGrid<HostNumber>&, std::uint32_t, engine::NightWork);

}  // namespace varnel::night
