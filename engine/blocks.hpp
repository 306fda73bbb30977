// What both passes share of their walk through a peak's region: the members of a block
// that belong to the region, the place of a position in its block, and the count of
// states done, ticked with its share of the pass.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "engine/regions.hpp"

namespace varnel::engine {

// The members of a block within a region's extent of its level.
inline Block members_within(const Block& block, std::pair<std::size_t, std::size_t> extent) {
    Block members;
    for (const Position x : block)
        if (static_cast<std::size_t>(x) >= extent.first && static_cast<std::size_t>(x) < extent.second)
            members.push_back(x);
    return members;
}

// The place of position x in the block being taken, if it is one of its members (none
// without a block).
inline std::optional<std::size_t> member_of(const Block* block, Position x) {
    if (block == nullptr) return std::nullopt;
    const auto found = std::find(block->begin(), block->end(), x);
    if (found == block->end()) return std::nullopt;
    return static_cast<std::size_t>(found - block->begin());
}

// The states a pass has done, against the states it visits in all.
class StatesDone {
public:
    StatesDone(const Ticker& tick, std::uint64_t total) : tick_(tick), total_(total) {
        tick_(Tick::begins(Stage::pass, static_cast<double>(total)));
    }

    void add(std::size_t states = 1) {
        for (std::size_t i = 0; i < states; ++i) {
            if (++done_ % states_per_tick != 0) continue;
            tick_(total_ == 0 ? Tick::unknown()
                              : Tick::share(std::min(1.0, static_cast<double>(done_) /
                                                              static_cast<double>(total_))));
        }
    }

private:
    static constexpr std::uint64_t states_per_tick = 1024;

    const Ticker& tick_;
    std::uint64_t total_;
    std::uint64_t done_ = 0;
};

}  // namespace varnel::engine
