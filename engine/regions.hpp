// The peaks of a chain and their regions, as both passes take them: which positions
// belong to a peak's region, in which order they are taken, and in which order the
// peaks are taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/chain.hpp"

namespace varnel::engine {

// Positions of one level that are taken together: a cycle of won spins below a peak,
// which rounding can make with stakes below a cent.
using Block = std::vector<Position>;

class Regions {
public:
    // Ordering peaks of equal ranks visits their regions: more than `state_limit` states
    // visited so is TooManyStates.
    Regions(const Chain& chain, const Ticker& tick, std::uint64_t state_limit = no_state_limit);

    static constexpr std::uint64_t no_state_limit = ~std::uint64_t{0};

    // The peaks: the fresh starts at or above the start where the session goes on, each
    // after every peak that its region leads to (the highest first). The backward solve
    // takes them in this order, the forward pass in the reverse one.
    const std::vector<Position>& peaks() const { return peaks_; }

    // The positions of level k that can belong to the peak's region: [first, end).
    std::pair<std::size_t, std::size_t> extent(std::size_t k, Position peak) const;

    // Whether every won spin below a peak leads to a later position of its level or to
    // itself. Then descending positions are a solving order, and at level 0 only the
    // fresh start belongs to its peak.
    bool ordered() const { return ordered_; }

    // Without that order, each level's blocks, every block after the blocks it leads to.
    const std::vector<Block>& blocks(std::size_t k) const { return blocks_[k]; }

    // How many states (a position under a peak) the passes visit, each level taken under
    // a peak counting one at least; more than `limit` is TooManyStates.
    std::uint64_t state_count(const Ticker& tick, std::uint64_t limit = no_state_limit) const;

    // Whether a won step from a region of this peak leads to a fresh start: at or above
    // the peak.
    bool starts_afresh(const WonStep& step, Position peak) const {
        return step.rank >= chain_.levels[0].rank[peak];
    }

private:
    // What ordering the peaks of a tie keeps as it walks their regions.
    struct TieWalk {
        TieWalk(const Chain& chain, std::uint64_t limit) : state_limit(limit) {
            for (const Level& level : chain.levels) seen.emplace_back(level.size(), 0);
            member.assign(chain.levels[0].size(), -1);
        }
        std::vector<std::vector<std::uint8_t>> seen;  // per level, per position
        std::vector<std::int32_t> member;  // level 0: a tied peak's place in its tie, else -1
        std::vector<std::size_t> reached_by;  // per place: the last peak that reached it
        std::uint64_t visited = 0, state_limit;
    };

    void order_tied_peaks(const Ticker& tick, std::uint64_t state_limit);
    void order_tie(std::size_t first, std::size_t end, TieWalk& walk, const Ticker& tick);
    std::vector<std::size_t> tied_peaks_reached(Position peak, TieWalk& walk,
                                                const Ticker& tick) const;

    const Chain& chain_;
    bool ordered_;
    std::vector<Position> peaks_;
    std::vector<std::vector<Block>> blocks_;
};

// Solves (I - A) x = b for a small dense system, by Gaussian elimination with partial
// pivoting: `matrix` holds I - A, n x n, `right` holds b, n x m, both row-major; the
// solution replaces `right`. A singular system is a cycle a session never leaves.
void solve_linear(std::vector<double>& matrix, std::vector<double>& right, std::size_t n,
                  std::size_t m);

}  // namespace varnel::engine
