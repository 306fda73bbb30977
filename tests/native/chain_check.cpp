// Reads chains (text, one after another) from standard input and writes the value of
// each one's start, for comparison with a direct solve of the same chain.
//
// A chain: its valuation (the value of each of the four end labels, then the value per
// final balance, per spin and per stake); the won classes' count and chances, the lost
// classes' count and chances; the level count, the start, whether losses may raise the
// balance and whether the reach bounds a peak's region; then each level: its position
// count, its stake and its reach below the peak, and each position: its rank and
// balance, whether it is live, its end label, and for a live one each won class's step
// (below, fresh, rank), then each lost class's step (next).
#include <cstdio>
#include <iostream>
#include <vector>

#include "odds/chain.hpp"

namespace {

using namespace varnel::odds;

std::vector<double> read_weights() {
    std::size_t count = 0;
    std::cin >> count;
    std::vector<double> weights(count);
    for (double& weight : weights) std::cin >> weight;
    return weights;
}

void read_level(Level& level, std::size_t won, std::size_t lost) {
    std::size_t positions = 0;
    std::cin >> positions >> level.stake >> level.reach;
    level.won.resize(positions * won);
    level.lost.resize(positions * lost);
    for (std::size_t x = 0; x < positions; ++x) {
        Rank rank;
        double balance;
        int live, label;
        std::cin >> rank >> balance >> live >> label;
        level.rank.push_back(rank);
        level.balance.push_back(balance);
        level.balance_id.push_back(static_cast<std::int32_t>(x));
        level.live.push_back(static_cast<std::uint8_t>(live));
        level.label.push_back(static_cast<std::uint8_t>(label));
        if (!live) continue;
        for (std::size_t c = 0; c < won; ++c) {
            WonStep& step = level.won[x * won + c];
            std::cin >> step.below >> step.fresh >> step.rank;
        }
        for (std::size_t c = 0; c < lost; ++c) std::cin >> level.lost[x * lost + c].next;
    }
}

}  // namespace

int main() {
    Valuation<1> valuation;
    while (std::cin >> valuation.ended[0][0]) {
        for (int label = 1; label < end_label_count; ++label) std::cin >> valuation.ended[label][0];
        std::cin >> valuation.per_final_balance[0] >> valuation.per_spin[0] >> valuation.per_stake[0];
        Chain chain;
        chain.won_weight = read_weights();
        chain.lost_weight = read_weights();
        std::size_t levels = 0;
        int raise = 0, bounds = 0;
        std::cin >> levels >> chain.start >> raise >> bounds;
        chain.losses_may_raise = raise != 0;
        chain.reach_bounds = bounds != 0;
        chain.levels.resize(levels);
        for (Level& level : chain.levels) read_level(level, chain.won_classes(), chain.lost_classes());
        try {
            std::printf("%.17g\n", solve(chain, valuation, [](double) {})[0]);
        } catch (const EndlessSession&) {
            std::printf("endless\n");
        }
    }
    return 0;
}
