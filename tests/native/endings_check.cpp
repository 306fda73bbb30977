// Reads chains (text, one after another) from standard input and writes, for each, what
// the backward solve and the forward pass make of it: the chance of each end label and
// the expected final balance by both, then the forward pass's chance of ending at each
// position, level by level.
//
// A chain: the won classes' count and chances, the lost classes' likewise; the level
// count, the start, whether losses may raise the balance and whether the levels' reach
// bounds the balances; then each level: its position count, its stake and its reach,
// and each position: its rank and balance, whether it is live, its end label, and for a
// live one each won class's step (below, fresh, rank) and each lost class's (next).
#include <cstdio>
#include <iostream>

#include "odds/chain.hpp"

namespace {

using namespace varnel::odds;

bool read_weights(std::vector<double>& weights) {
    std::size_t count;
    if (!(std::cin >> count)) return false;
    weights.resize(count);
    for (double& weight : weights) std::cin >> weight;
    return true;
}

void read_level(Level& level, std::size_t won, std::size_t lost) {
    std::size_t positions;
    std::cin >> positions >> level.stake >> level.reach;
    level.won.resize(positions * won);
    level.lost.resize(positions * lost);
    for (std::size_t x = 0; x < positions; ++x) {
        int rank, live, label;
        double balance;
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

bool read_chain(Chain& chain) {
    if (!read_weights(chain.won_weight) || !read_weights(chain.lost_weight)) return false;
    std::size_t levels;
    int raise, bounds;
    std::cin >> levels >> chain.start >> raise >> bounds;
    chain.losses_may_raise = raise != 0;
    chain.reach_bounds = bounds != 0;
    chain.levels.resize(levels);
    for (Level& level : chain.levels) read_level(level, chain.won_classes(), chain.lost_classes());
    return static_cast<bool>(std::cin);
}

// Each label's chance, then the expected final balance.
using Summary = std::array<double, end_label_count + 1>;

Summary backward_summary(const Chain& chain) {
    Valuation<7> valuation;
    for (int label = 0; label < end_label_count; ++label) valuation.ended[label][label] = 1.0;
    valuation.per_final_balance[end_label_count] = 1.0;
    const std::array<double, 7> value = solve(chain, valuation, [](double) {});
    Summary summary;
    for (std::size_t j = 0; j < summary.size(); ++j) summary[j] = value[j];
    return summary;
}

Summary forward_summary(const Chain& chain, const std::vector<std::vector<double>>& endings) {
    Summary summary{};
    for (std::size_t k = 0; k < chain.levels.size(); ++k)
        for (std::size_t x = 0; x < endings[k].size(); ++x) {
            if (endings[k][x] == 0.0) continue;
            summary[chain.levels[k].label[x]] += endings[k][x];
            summary[end_label_count] += endings[k][x] * chain.levels[k].balance[x];
        }
    return summary;
}

void print(const Summary& summary) {
    for (const double value : summary) std::printf("%.17g ", value);
    std::printf("\n");
}

}  // namespace

int main() {
    Chain chain;
    while (read_chain(chain)) {
        try {
            print(backward_summary(chain));
            const std::vector<std::vector<double>> endings = ending_chances(chain, [](double) {});
            print(forward_summary(chain, endings));
            for (const std::vector<double>& level : endings) {
                for (const double chance : level) std::printf("%.17g ", chance);
                std::printf("\n");
            }
        } catch (const EndlessSession&) {
            std::printf("endless\n");
        }
        chain = Chain{};
    }
    return 0;
}
