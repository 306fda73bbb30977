// Reads valuations, each followed by a chain (chain_text.hpp), from standard input and
// writes the value of each chain's start, for comparison with a direct solve of the
// same chain. A valuation: the value of each of the four end labels, then the value per
// net result, per spin and per stake.
#include <cstdio>
#include <iostream>

#include "chain_text.hpp"

namespace {

using namespace varnel::engine;

bool read_valuation(Valuation<1>& valuation) {
    for (int label = 0; label < end_label_count; ++label)
        if (!(std::cin >> valuation.ended[label][0])) return false;
    std::cin >> valuation.per_net_result[0] >> valuation.per_spin[0] >> valuation.per_stake[0];
    return static_cast<bool>(std::cin);
}

}  // namespace

int main() {
    Valuation<1> valuation;
    Chain chain;
    while (read_valuation(valuation) && tests::read_chain(std::cin, chain)) {
        try {
            std::printf("%.17g\n", solve(chain, valuation, tests::no_tick)[0]);
        } catch (const EndlessSession&) {
            std::printf("endless\n");
        }
    }
    return 0;
}
