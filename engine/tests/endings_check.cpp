// Reads chains (chain_text.hpp), one after another, from standard input and writes, for
// each, what the backward solve and the forward pass make of it: the chance of each end
// label and the expected net result by both, then the forward pass's chance of
// ending at each position, level by level.
#include <cstdio>
#include <iostream>

#include "chain_text.hpp"

namespace {

using namespace varnel::engine;

// Each label's chance, then the expected net result.
using Summary = std::array<double, end_label_count + 1>;

Summary backward_summary(const Chain& chain) {
    Valuation<7> valuation;
    for (int label = 0; label < end_label_count; ++label) valuation.ended[label][label] = 1.0;
    valuation.per_net_result[end_label_count] = 1.0;
    const std::array<double, 7> value = solve(chain, valuation, tests::no_tick);
    Summary summary;
    for (std::size_t j = 0; j < summary.size(); ++j) summary[j] = value[j];
    return summary;
}

Summary forward_summary(const Chain& chain, const std::vector<std::vector<double>>& endings) {
    Summary summary{};
    for (std::size_t k = 0; k < chain.levels.size(); ++k)
        for (std::size_t x = 0; x < endings[k].size(); ++x) {
            if (endings[k][x] == 0.0) continue;
            summary[chain.levels[k].label(x)] += endings[k][x];
            summary[end_label_count] += endings[k][x] * chain.levels[k].net[x];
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
    while (tests::read_chain(std::cin, chain)) {
        try {
            print(backward_summary(chain));
            const std::vector<std::vector<double>> endings = ending_chances(chain, tests::no_tick);
            print(forward_summary(chain, endings));
            for (const std::vector<double>& level : endings) {
                for (const double chance : level) std::printf("%.17g ", chance);
                std::printf("\n");
            }
        } catch (const EndlessSession&) {
            std::printf("endless\n");
        }
    }
    return 0;
}
