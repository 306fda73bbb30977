// One session's net results on an exact integer grid: whole cents for native money,
// the common denominator of their exact ratios for the host's own, where every sum of
// net results is a whole number of grid steps. Each net result is the final balance less
// the start balance in exact arithmetic (a double would round a start balance beyond
// 2^53). A night that stops walks a grid of its own, the largest step of which the
// start (net result 0) and every sum of net results are whole multiples; money values
// are put on it exactly, by their ratios.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/night_limits.hpp"
#include "engine/night_walk.hpp"
#include "engine/session_outcomes.hpp"
#include "rules/money.hpp"

namespace varnel::night {

// Whole numbers of the interpreter, for the grid's exact arithmetic.
py::object whole(long long n);
py::object floor_divide(py::handle a, py::handle b);
// The least whole number at least a / b, for b > 0.
py::object ceil_divide(py::handle a, py::handle b);
bool is_zero(py::handle n);
py::object gcd(py::object a, py::object b);
long long as_long_long(py::handle n);

// A money value as an exact ratio of whole numbers.
struct Ratio {
    py::object numerator, denominator;
};

// A native money value as the grid counts it: its whole cents where it is within a few
// units of its last digit of a cent (as the live session's balances are), else the
// double's own binary ratio. A value of the host's own money by its as_integer_ratio().
Ratio exact_ratio(const NativeNumber& value);
Ratio exact_ratio(const HostNumber& value);
// Any money value of the caller's (a stop): as native money where it is native.
Ratio exact_ratio(py::handle value);

// One session's net results on the grid: point i is (lowest + i * step) / denominator.
// Its points are counted before they are held, so that a night too large is refused
// before anything of that size is made.
template <class Money>
struct NetGrid {
    py::object lowest, step, denominator;  // whole numbers
    double points;                         // from the lowest net result to the highest
    Money lowest_net, step_net;            // the same as the session's money (host money)
    // Each outcome's net result, in steps of the grid from its lowest, and its chance.
    std::vector<std::pair<py::object, double>> placed;
};

// One session's outcomes (at least one) on their grid, ticking as it goes.
template <class Money>
NetGrid<Money> net_grid(const std::vector<engine::SessionOutcome<Money>>& found,
                        const Money& initial_balance, const engine::Ticker& tick);

extern template NetGrid<NativeNumber> net_grid(const std::vector<engine::SessionOutcome<NativeNumber>>&,
                                               const NativeNumber&, const engine::Ticker&);
extern template NetGrid<HostNumber> net_grid(const std::vector<engine::SessionOutcome<HostNumber>>&,
                                             const HostNumber&, const engine::Ticker&);

// The chances of the grid's points (`points` of them), once the night has checked that
// it holds them.
template <class Money>
engine::GridDistribution held(const NetGrid<Money>& grid);

extern template engine::GridDistribution held(const NetGrid<NativeNumber>&);
extern template engine::GridDistribution held(const NetGrid<HostNumber>&);

// A night of `sessions` whose sum of sessions would hold more points than the night's
// limit is refused (engine::NightBeyondLimits).
void check_sum_size(double one_points, std::uint32_t sessions);

// The farthest from 0 a point of a walk's grid is counted, in its steps: the sums of a
// thousand sessions stay far within a whole number of 64 bits.
inline constexpr std::int64_t walk_reach = std::int64_t{1} << 52;

// The grid of a night that stops: its step, as a whole number over the session grid's
// denominator, the largest that divides the start (net result 0) and every net result of
// one session, and so every sum of them; and one session's net results on it. Refused
// as the work beyond the night's limits (engine::NightBeyondLimits) where one session's
// results would span more points than a night holds, or lie farther from 0 than the walk
// reaches.
struct WalkGrid {
    py::object step;
    engine::SessionResults session;
};

template <class Money>
WalkGrid walk_grid(const NetGrid<Money>& grid, std::uint32_t sessions, engine::NightWork work);

extern template WalkGrid walk_grid(const NetGrid<NativeNumber>&, std::uint32_t, engine::NightWork);
extern template WalkGrid walk_grid(const NetGrid<HostNumber>&, std::uint32_t, engine::NightWork);

// The first point of the walk's grid at or above a value (an exact ratio), held within
// `low` to `high`.
std::int64_t first_point_at_least(const Ratio& value, const py::object& denominator,
                                  const WalkGrid& walk, std::int64_t low, std::int64_t high);

// a - b, exactly.
Ratio difference(const Ratio& a, const Ratio& b);

}  // namespace varnel::night
