/*
 * Gathers the ended positions a session can reach into one sorted list, and compiles
 * session_outcomes for the native number type. That function passes in the chances of its forward
 * pass, then walks the list once and merges neighbours of equal balance and label.
 */
#include "engine/session_outcomes.hpp"

#include <algorithm>
#include <tuple>

namespace varnel::engine {

namespace {

// Steps between ticks: positions looked at, endings compared.
constexpr std::uint32_t positions_per_tick = 16384;
constexpr std::uint32_t comparisons_per_tick = 16384;

}  // namespace

std::vector<Ending> reached_endings(const Chain& chain,
                                    const std::vector<std::vector<double>>& chances,
                                    const Ticker& tick) {
    std::vector<Ending> endings;
    TickEvery pace(tick, positions_per_tick);
    for (std::size_t k = 0; k < chain.levels.size(); ++k) {
        const Level& level = chain.levels[k];
        for (std::size_t x = 0; x < level.size(); ++x) {
            pace.step();
            // Only ended positions may carry a positive chance, since the label is taken from
            // `end` here.
            if (chances[k][x] > 0.0)
                endings.push_back({level.rank[x], *level.end[x], chances[k][x], level.balance_id[x]});
        }
    }
    // One pace for every copy the sort makes of its comparison.
    TickEvery comparing(tick, comparisons_per_tick);
    // Rank alone would not do: two labels at one rank could alternate, and equal pairs would not
    // be neighbours.
    std::sort(endings.begin(), endings.end(), [&comparing](const Ending& a, const Ending& b) {
        comparing.step();
        return std::tie(a.rank, a.label) < std::tie(b.rank, b.label);
    });
    return endings;
}

template std::vector<SessionOutcome<NativeNumber>> session_outcomes(const Game<NativeNumber>&,
                                                                    const Ticker&);

}  // namespace varnel::engine
