// The limits of a night's work, and the failure of a night beyond them. A night at
// either limit takes about a second and well under 1 GB here.
#pragma once

#include <cstdint>

namespace varnel::engine {

// The points of a night's grid from its lowest net result to its highest, each of which
// the answer lists (or, for the chances of going bust, the bankrolls of one list).
inline constexpr double max_night_points = 1e6;
// The products of the convolutions of a walk, session by session.
inline constexpr double max_walk_products = 3e9;

enum class NightWork : std::uint8_t {
    sum,    // the sum of the sessions of a night that plays them all
    walk,   // a night that stops
    bust,   // the chances of going bust for every bankroll
};

// A night beyond the limits: its work, the points it would hold and the products it
// would make (none for a sum), the span of one session's results in steps of their
// grid, and its sessions.
struct NightBeyondLimits {
    NightWork work;
    double points, products, one_points;
    std::uint32_t sessions;
};

inline bool within_night_limits(double points, double products) {
    return points <= max_night_points && products <= max_walk_products;
}

}  // namespace varnel::engine
