#include "engine/bust_chances.hpp"

#include <algorithm>

#include "engine/kernel_convolution.hpp"
#include "engine/night_limits.hpp"

namespace varnel::engine {

namespace {

// Points of the chances between ticks.
constexpr std::uint32_t points_per_tick = 16384;

std::int64_t most_lost(const SessionResults& session) { return std::max<std::int64_t>(0, -session.lowest); }
std::int64_t most_won(const SessionResults& session) { return std::max<std::int64_t>(0, session.highest()); }

// The distances above the bust line whose chances the step with `left` sessions left
// holds: those from which the night may go bust (below the line plus left - 1 times the
// most a session loses), and of those only the ones that the bankrolls up to `highest`
// reach in the sessions before.
std::size_t step_points(const SessionResults& session, std::uint32_t sessions,
                        const BustLine& line, std::int64_t highest, std::uint32_t left) {
    const std::int64_t may_go_bust = static_cast<std::int64_t>(left - 1) * most_lost(session);
    const std::int64_t reached =
        highest - line.line + 1 + static_cast<std::int64_t>(sessions - left) * most_won(session);
    return static_cast<std::size_t>(std::max<std::int64_t>(0, std::min(may_go_bust, reached)));
}

// One session's chances in reverse: a convolution with them is the sum over the
// session's results x of the chance at d + x.
std::vector<double> reversed(const std::vector<double>& chance) {
    return std::vector<double>(chance.rbegin(), chance.rend());
}

}  // namespace

BustLine bust_line(const SessionResults& session, std::uint32_t sessions, std::int64_t line) {
    return {line, line + static_cast<std::int64_t>(sessions - 1) * most_lost(session)};
}

BustSize bust_size(const SessionResults& session, std::uint32_t sessions, const BustLine& line,
                   std::int64_t highest) {
    const KernelConvolution convolution(reversed(session.one.chance));
    BustSize size{static_cast<double>(highest - line.line + 1), 0.0};
    std::size_t last = 0;
    for (std::uint32_t left = 1; left <= sessions; ++left) {
        if (last > 0) size.products += convolution.cost(last);
        last = step_points(session, sessions, line, highest, left);
        size.points = std::max(size.points, static_cast<double>(last));
    }
    return size;
}

BustChances bust_chances(const SessionResults& session, std::uint32_t sessions,
                         const BustLine& line, std::int64_t highest, const Ticker& tick) {
    const BustSize size = bust_size(session, sessions, line, highest);
    if (!within_night_limits(size.points, size.products))
        throw NightBeyondLimits{NightWork::bust, size.points, size.products,
                                static_cast<double>(session.one.size()), sessions};
    const std::vector<double>& chance = session.one.chance;
    KernelConvolution convolution(reversed(chance));
    // below[j]: the chance of a session's result below lowest + j.
    std::vector<double> below(chance.size() + 1, 0.0);
    for (std::size_t j = 0; j < chance.size(); ++j) below[j + 1] = below[j] + chance[j];
    const auto points = static_cast<std::int64_t>(chance.size());

    double done = 0.0;
    const Ticker step_tick = [&](Tick) {
        if (tick) tick(Tick::share(size.products > 0.0 ? std::min(1.0, done / size.products) : 0.0));
    };
    const auto bankrolls = static_cast<std::size_t>(highest - line.line + 1);
    std::vector<double> bust_so_far(bankrolls, 0.0);  // the sum of each step's chance
    std::vector<double> last;  // the chances with one session less left
    for (std::uint32_t left = 1; left <= sessions; ++left) {
        const std::size_t count = step_points(session, sessions, line, highest, left);
        std::vector<double> from_last;
        if (!last.empty()) {
            from_last = convolution.of(last, step_tick);
            done += convolution.cost(last.size());
        }
        std::vector<double> now(count);
        TickEvery pace(step_tick, points_per_tick);
        for (std::size_t i = 0; i < count; ++i) {
            // From distance i, a result below -i goes bust at once; the others land at i + x,
            // where the chance is the last step's (0 beyond its points).
            const auto at = static_cast<std::int64_t>(i);
            const std::int64_t bust_at_once = std::clamp<std::int64_t>(-at - session.lowest, 0, points);
            const std::int64_t landed = at + session.highest();
            const double later = landed >= 0 && landed < static_cast<std::int64_t>(from_last.size())
                                     ? from_last[static_cast<std::size_t>(landed)]
                                     : 0.0;
            // A transform's rounding can take a chance a little outside 0 to 1.
            now[i] = std::clamp(below[static_cast<std::size_t>(bust_at_once)] + later, 0.0, 1.0);
            pace.step();
        }
        for (std::size_t b = 0; b < std::min(count, bankrolls); ++b) bust_so_far[b] += now[b];
        last = std::move(now);
    }
    // A session is played when the night has not gone bust before it: the expected
    // sessions are those left less the chances of having gone bust at each step.
    BustChances chances{std::vector<double>(bankrolls, 0.0), std::vector<double>(bankrolls)};
    for (std::size_t b = 0; b < bankrolls; ++b) {
        if (b < last.size()) chances.bust[b] = last[b];
        chances.sessions[b] = static_cast<double>(sessions) - bust_so_far[b];
    }
    return chances;
}

}  // namespace varnel::engine
