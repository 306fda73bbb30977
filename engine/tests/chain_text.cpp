/*
 * Builds a chain from whitespace-separated numbers. The won and the lost weights come first, each
 * list after its count, then the number of levels, the start and two flags, then the levels one by
 * one. The levels are made with the chain's class counts, asked for once the weights are in.
 */
#include "chain_text.hpp"

#include <vector>

namespace varnel::engine::tests {

namespace {

bool read_weights(std::istream& in, std::vector<double>& weights) {
    std::size_t count;
    if (!(in >> count)) return false;
    weights.resize(count);
    for (double& weight : weights) in >> weight;
    return true;
}

void read_level(std::istream& in, Level& level) {
    std::size_t positions;
    in >> positions >> level.stake >> level.reach;
    // The step tables get their rows at once, while the other columns grow by appending, so the
    // level must arrive empty.
    level.won.resize(positions);
    level.lost.resize(positions);
    for (std::size_t x = 0; x < positions; ++x) {
        Rank rank;
        double net;
        int live, label;
        in >> rank >> net >> live >> label;
        level.rank.push_back(rank);
        level.net.push_back(net);
        // The text carries no balance ids: each position's index within its level serves as one.
        level.balance_id.push_back(static_cast<std::int32_t>(x));
        if (live)
            level.end.push_back(std::nullopt);
        else
            level.end.push_back(static_cast<SessionEnd>(label));
        // An ended position's row stops at its label, with no steps to read.
        if (!live) continue;
        for (std::size_t c = 0; c < level.won.classes(); ++c) {
            WonStep& step = level.won.at(x, c);
            in >> step.below >> step.fresh >> step.rank;
        }
        for (std::size_t c = 0; c < level.lost.classes(); ++c) in >> level.lost.at(x, c).next;
    }
}

}  // namespace

bool read_chain(std::istream& in, Chain& chain) {
    chain = Chain{};
    if (!read_weights(in, chain.won_weight) || !read_weights(in, chain.lost_weight)) return false;
    std::size_t levels;
    int raise, bounds;
    in >> levels >> chain.start >> raise >> bounds;
    chain.losses_may_raise = raise != 0;
    chain.reach_bounds = bounds != 0;
    chain.levels.assign(levels, Level(chain.won_classes(), chain.lost_classes()));
    for (Level& level : chain.levels) read_level(in, level);
    return static_cast<bool>(in);
}

}  // namespace varnel::engine::tests
