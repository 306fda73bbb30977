// Reads chains (text, one after another) from standard input and writes the value of
// each one's start, for comparison with a direct solve of the same chain.
//
// A chain: the class count and each class's chance; the level count, the start and
// whether losses may raise the balance; then each level: its position count, its reward
// and its reach below the peak, and each position: its rank and balance, whether it is
// live, its value once ended, and for a live one each class's step (next, fresh, rank).
#include <cstdio>
#include <functional>
#include <iostream>

#include "odds/chain.hpp"

int main() {
    using namespace varnel::odds;
    int classes;
    while (std::cin >> classes) {
        Chain<1> chain;
        chain.classes = classes;
        for (int c = 0; c < classes; ++c) std::cin >> chain.weight[c];
        int levels, raise;
        std::cin >> levels >> chain.start >> raise;
        chain.losses_may_raise = raise != 0;
        chain.levels.resize(levels);
        for (Level<1>& level : chain.levels) {
            int positions;
            std::cin >> positions >> level.reward[0] >> level.reach;
            level.steps.resize(static_cast<std::size_t>(positions) * classes);
            for (int x = 0; x < positions; ++x) {
                int rank, live;
                double balance, ended;
                std::cin >> rank >> balance >> live >> ended;
                level.rank.push_back(rank);
                level.balance.push_back(balance);
                level.live.push_back(static_cast<std::uint8_t>(live));
                level.ended.push_back({ended});
                if (!live) continue;
                for (int c = 0; c < classes; ++c) {
                    Step& step = level.steps[static_cast<std::size_t>(x) * classes + c];
                    std::cin >> step.next >> step.fresh >> step.rank;
                }
            }
        }
        try {
            std::printf("%.17g\n", solve(chain, [] {})[0]);
        } catch (const EndlessSession&) {
            std::printf("endless\n");
        }
    }
    return 0;
}
