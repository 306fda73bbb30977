// A night's net results as the host receives them, and what its distribution says: the
// chance to be ahead, even and behind, the expected net result, the percentiles and
// every net result with its chance.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "engine/night_sum.hpp"
#include "frame/names.hpp"
#include "odds/net_grid.hpp"

namespace varnel {
namespace names {
// The keys of a night's summary.
extern const Name Ahead, Even, Behind, expected_result, percentiles, distribution;
}  // namespace names
}  // namespace varnel

namespace varnel::night {

// The values of a night's points: point m is the net result (first + m * step) /
// denominator, of the money's type: a float for native money, and for the host's int
// and float values, from the exact ratio; the host's own arithmetic for its other types.
class GridValues {
public:
    GridValues(const py::object& first, const py::object& step, const py::object& denominator,
               std::optional<std::pair<HostNumber, HostNumber>> host = std::nullopt);

    py::object at(std::size_t m) const;
    double as_double(std::size_t m) const;
    // The first point whose net result is at least 0, and the first above 0.
    std::pair<std::size_t, std::size_t> zero_points(std::size_t points) const;

private:
    py::object exact(std::size_t m) const;

    py::object first_, step_, denominator_;
    double first_double_, step_double_, denominator_double_;
    long long first_whole_ = 0, step_whole_ = 0;
    bool fits_ = false;
    std::optional<HostNumber> host_first_, host_step_;
};

// The points of a night of `sessions` that plays them all, on the session's grid.
template <class Money>
GridValues sum_values(const NetGrid<Money>& grid, std::uint32_t sessions);
// The points of a walk's grid from `first` (a point of the walk) on.
template <class Money>
GridValues walk_values(const NetGrid<Money>& grid, const WalkGrid& walk, std::int64_t first);

extern template GridValues sum_values(const NetGrid<NativeNumber>&, std::uint32_t);
extern template GridValues sum_values(const NetGrid<HostNumber>&, std::uint32_t);
extern template GridValues walk_values(const NetGrid<NativeNumber>&, const WalkGrid&, std::int64_t);
extern template GridValues walk_values(const NetGrid<HostNumber>&, const WalkGrid&, std::int64_t);

// The night's summary: "Ahead", "Even", "Behind", "expected_result", "percentiles" and
// "distribution", the listed points ticking with their share done.
py::dict night_summary(const engine::GridDistribution& night, const GridValues& results,
                       const engine::Ticker& tick);

}  // namespace varnel::night
