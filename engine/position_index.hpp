// Where the builder finds the position of a balance at a stake level. The balances of a
// grid (native money's, which the size estimate bounds) are found per level in a table
// by their id; every other (level, balance) in one open-addressing table whose size
// follows the positions found. Its memory is thus the positions' own, however many
// levels and balances a money's arithmetic makes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/balance_order.hpp"
#include "engine/balances.hpp"
#include "engine/chain.hpp"

namespace varnel::engine {

class PositionIndex {
public:
    // Ids below `grid_ids` are a grid's.
    explicit PositionIndex(std::size_t grid_ids) : grid_ids_(grid_ids) {}

    // The position of the balance at the level: no_position until it is set.
    Position& at(std::size_t level, BalanceId balance) {
        const auto id = static_cast<std::size_t>(balance);
        return id < grid_ids_ ? on_grid(level, id) : off_grid(key_of(level, balance));
    }

    // The memory it holds.
    std::size_t bytes() const {
        std::size_t bytes = keys_.capacity() * sizeof(std::uint64_t) + positions_.capacity() * sizeof(Position);
        for (const std::vector<Position>& ids : grid_) bytes += ids.capacity() * sizeof(Position);
        return bytes;
    }

private:
    static constexpr std::uint64_t empty_key = ~std::uint64_t{0};

    static std::uint64_t key_of(std::size_t level, BalanceId balance) {
        return (static_cast<std::uint64_t>(level) << 32) | static_cast<std::uint32_t>(balance);
    }

    Position& on_grid(std::size_t level, std::size_t id) {
        if (level >= grid_.size()) grid_.resize(level + 1);
        std::vector<Position>& ids = grid_[level];
        if (id >= ids.size())
            ids.resize(std::min(std::max(id + 1, ids.size() * 2), grid_ids_), no_position);
        return ids[id];
    }

    Position& off_grid(std::uint64_t key) {
        // At most half full, so that a look-up probes a slot or two.
        if (2 * (used_ + 1) > keys_.size()) grow();
        const std::size_t mask = keys_.size() - 1;
        std::size_t slot = balance_order::mixed(key) & mask;
        while (keys_[slot] != key && keys_[slot] != empty_key) slot = (slot + 1) & mask;
        if (keys_[slot] == empty_key) {
            keys_[slot] = key;
            positions_[slot] = no_position;
            ++used_;
        }
        return positions_[slot];
    }

    // Twice the slots, every key placed anew.
    void grow() {
        std::vector<std::uint64_t> keys(std::max<std::size_t>(keys_.size() * 2, 1024), empty_key);
        std::vector<Position> positions(keys.size(), no_position);
        const std::size_t mask = keys.size() - 1;
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            if (keys_[i] == empty_key) continue;
            std::size_t slot = balance_order::mixed(keys_[i]) & mask;
            while (keys[slot] != empty_key) slot = (slot + 1) & mask;
            keys[slot] = keys_[i];
            positions[slot] = positions_[i];
        }
        keys_.swap(keys);
        positions_.swap(positions);
    }

    std::size_t grid_ids_;
    std::vector<std::vector<Position>> grid_;  // per level, by id
    std::vector<std::uint64_t> keys_;          // per slot: a (level, id), or empty_key
    std::vector<Position> positions_;          // per slot
    std::size_t used_ = 0;
};

}  // namespace varnel::engine
