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
    Regions(const Chain& chain, const Ticker& tick);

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

    // How many states (a position under a peak) the passes visit.
    std::uint64_t state_count(const Ticker& tick) const;

    // Whether a won step from a region of this peak leads to a fresh start: at or above
    // the peak.
    bool starts_afresh(const WonStep& step, Position peak) const {
        return step.rank >= chain_.levels[0].rank[peak];
    }

private:
    void order_tied_peaks(const Ticker& tick);
    std::vector<Position> tied_peaks_reached(Position peak, const std::vector<Position>& tied,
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
