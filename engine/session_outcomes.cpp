#include "engine/session_outcomes.hpp"

#include <algorithm>
#include <tuple>

namespace varnel::engine {

std::vector<Ending> reached_endings(const Chain& chain,
                                    const std::vector<std::vector<double>>& chances) {
    std::vector<Ending> endings;
    for (std::size_t k = 0; k < chain.levels.size(); ++k) {
        const Level& level = chain.levels[k];
        for (std::size_t x = 0; x < level.size(); ++x)
            if (chances[k][x] > 0.0)
                endings.push_back({level.rank[x], *level.end[x], chances[k][x], level.balance_id[x]});
    }
    std::sort(endings.begin(), endings.end(), [](const Ending& a, const Ending& b) {
        return std::tie(a.rank, a.label) < std::tie(b.rank, b.label);
    });
    return endings;
}

template std::vector<SessionOutcome<NativeNumber>> session_outcomes(const Game<NativeNumber>&,
                                                                    const Ticker&);

}  // namespace varnel::engine
