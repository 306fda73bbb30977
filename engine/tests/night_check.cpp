// Reads cases from standard input, each a line: the number of sessions, the number of
// points, and each point's chance (0 where the point cannot occur). Writes for each the
// sum of that many draws by sum_of beside the same sum by plain convolution, one draw at
// a time: the largest difference of a chance, whether the possible points agree
// exactly, and the sum's point count.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "engine/night_sum.hpp"

namespace {

using namespace varnel::engine;

GridDistribution plain_sum(const GridDistribution& one, std::uint32_t sessions) {
    GridDistribution sum = one;
    for (std::uint32_t s = 1; s < sessions; ++s) {
        GridDistribution next;
        next.chance.assign(sum.size() + one.size() - 1, 0.0);
        next.possible.assign(sum.size() + one.size() - 1, 0);
        for (std::size_t x = 0; x < sum.size(); ++x)
            for (std::size_t y = 0; y < one.size(); ++y) {
                next.chance[x + y] += sum.chance[x] * one.chance[y];
                next.possible[x + y] |= sum.possible[x] & one.possible[y];
            }
        sum = std::move(next);
    }
    return sum;
}

}  // namespace

int main() {
    std::uint32_t sessions;
    std::size_t points;
    while (std::cin >> sessions >> points) {
        GridDistribution one;
        one.chance.resize(points);
        for (double& chance : one.chance) std::cin >> chance;
        for (const double chance : one.chance) one.possible.push_back(chance > 0.0);
        const GridDistribution found = sum_of(one, sessions, [](Tick) {});
        const GridDistribution plain = plain_sum(one, sessions);
        double largest = 0.0;
        for (std::size_t x = 0; x < plain.size(); ++x)
            largest = std::max(largest, std::fabs(found.chance[x] - plain.chance[x]));
        std::printf("%.17g %d %zu\n", largest, found.possible == plain.possible ? 1 : 0,
                    found.size());
    }
    return 0;
}
