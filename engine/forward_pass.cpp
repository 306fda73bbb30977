// The forward pass: the chance that a session from the start ends at each position,
// peak by peak from the lowest up. A peak's fresh start receives its inflow from the
// start and from the lower peaks' regions; a unit of mass pushed from it through its
// region returns a share s to it, so the fresh start is entered inflow / (1 - s) times
// in all, and everything the unit reached is scaled by that.
#include <algorithm>

#include "engine/blocks.hpp"
#include "engine/chain.hpp"
#include "engine/regions.hpp"

namespace varnel::engine {

namespace {

class ForwardPass {
public:
    ForwardPass(const Chain& chain, const Ticker& tick)
        : chain_(chain), regions_(chain, tick), done_(tick, regions_.state_count(tick)) {
        const std::size_t levels = chain.levels.size();
        mass_.resize(levels);
        ending_.resize(levels);
        for (std::size_t k = 0; k < levels; ++k) {
            mass_[k].assign(chain.levels[k].size(), 0.0);
            ending_[k].assign(chain.levels[k].size(), 0.0);
        }
        inflow_.assign(chain.levels[0].size(), 0.0);
    }

    std::vector<std::vector<double>> run() {
        if (!chain_.levels[0].live(chain_.start)) {
            ending_[0][chain_.start] = 1.0;
            return std::move(ending_);
        }
        inflow_[chain_.start] = 1.0;
        const std::vector<Position>& peaks = regions_.peaks();
        for (auto peak = peaks.rbegin(); peak != peaks.rend(); ++peak) push_peak(*peak);
        return std::move(ending_);
    }

private:
    // One unit from the peak's fresh start through its region, then what it reached
    // scaled by the times the fresh start is entered.
    void push_peak(Position peak) {
        peak_ = peak;
        returned_ = 0.0;
        mass_[0][peak] = 1.0;
        // At level 0, only the fresh start belongs to the peak, unless won spins can fall.
        if (regions_.ordered()) {
            push(0, peak, 1.0);
            mass_[0][peak] = 0.0;
        } else {
            push_level(0);
        }
        for (std::size_t k = 1; k < chain_.levels.size(); ++k) push_level(k);
        if (!(returned_ < 1.0)) throw EndlessSession("a fresh start that a session never leaves");
        const double entered = inflow_[peak] / (1.0 - returned_);
        for (const auto& [k, x] : ended_) {
            ending_[k][x] += entered * mass_[k][x];
            mass_[k][x] = 0.0;
        }
        for (const Position fresh : fresh_) {
            inflow_[fresh] += entered * fresh_mass_[fresh];
            fresh_mass_[fresh] = 0.0;
        }
        ended_.clear();
        fresh_.clear();
    }

    // The positions of level k in the region, each pushed once all that leads to it was.
    void push_level(std::size_t k) {
        const Level& level = chain_.levels[k];
        const auto [first, end] = regions_.extent(k, peak_);
        if (regions_.ordered()) {
            for (std::size_t x = first; x < end; ++x) {
                if (!level.live(x)) continue;
                const double mass = mass_[k][x];
                mass_[k][x] = 0.0;
                if (mass != 0.0) push(k, static_cast<Position>(x), mass);
                done_.add();
            }
            return;
        }
        const std::vector<Block>& blocks = regions_.blocks(k);
        for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) {
            const Block members = members_within(*block, {first, end});
            if (members.size() == 1) {
                const double mass = mass_[k][members[0]];
                mass_[k][members[0]] = 0.0;
                if (mass != 0.0) push(k, members[0], mass);
            } else if (!members.empty()) {
                push_block(k, members);
            }
            done_.add(members.size());
        }
    }

    // Adds mass to where a spin leads: a live position of the region, an ended position
    // (whichever the peak), a fresh start at or above the peak, or the peak's own.
    void arrive(std::size_t k, Position x, double mass) {
        if (!chain_.levels[k].live(x)) {
            if (mass_[k][x] == 0.0) ended_.push_back({k, x});
            mass_[k][x] += mass;
        } else {
            mass_[k][x] += mass;
        }
    }

    void arrive_fresh(Position fresh, double mass) {
        if (fresh == peak_) {
            returned_ += mass;
        } else if (!chain_.levels[0].live(fresh)) {
            arrive(0, fresh, mass);
        } else {
            if (fresh_mass_.empty()) fresh_mass_.assign(chain_.levels[0].size(), 0.0);
            if (fresh_mass_[fresh] == 0.0) fresh_.push_back(fresh);
            fresh_mass_[fresh] += mass;
        }
    }

    // Pushes the mass of position x of level k to its successors. A won spin that leads
    // back to x itself is a geometric series: x is entered mass / (1 - stays) times.
    // Won spins to members of `block` are left to the block's solve.
    void push(std::size_t k, Position x, double mass, const Block* block = nullptr) {
        const Level& level = chain_.levels[k];
        const std::span<const LostStep> lost = level.lost.of(static_cast<std::size_t>(x));
        const std::span<const WonStep> won = level.won.of(static_cast<std::size_t>(x));
        double stays = 0.0;
        if (block == nullptr) {
            for (std::size_t c = 0; c < won.size(); ++c) {
                const WonStep& step = won[c];
                if (!regions_.starts_afresh(step, peak_) && step.below == x)
                    stays += chain_.won_weight[c];
            }
            if (stays > 0.0) {
                if (!(stays < 1.0)) throw EndlessSession("a position that a session never leaves");
                mass /= 1.0 - stays;
            }
        }
        for (std::size_t c = 0; c < lost.size(); ++c)
            arrive(k + 1, lost[c].next, chain_.lost_weight[c] * mass);
        for (std::size_t c = 0; c < won.size(); ++c) {
            const double w = chain_.won_weight[c] * mass;
            const WonStep& step = won[c];
            if (regions_.starts_afresh(step, peak_))
                arrive_fresh(step.fresh, w);
            else if (step.below == x || member_of(block, step.below))
                continue;
            else
                arrive(k, step.below, w);
        }
    }

    // A cycle of won spins below the peak: the times v each member is entered, from the
    // mass u that reaches it from outside, solve (I - A^T) v = u, where A holds the won
    // spins from member to member; then each member's mass is pushed on.
    void push_block(std::size_t k, const Block& members) {
        const Level& level = chain_.levels[k];
        const std::size_t n = members.size(), won = chain_.won_classes();
        std::vector<double> matrix(n * n, 0.0), entered(n);
        for (std::size_t i = 0; i < n; ++i) {
            matrix[i * n + i] = 1.0;
            entered[i] = mass_[k][members[i]];
            mass_[k][members[i]] = 0.0;
        }
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t c = 0; c < won; ++c) {
                const WonStep& step = level.won.at(static_cast<std::size_t>(members[i]), c);
                if (regions_.starts_afresh(step, peak_)) continue;
                if (const std::optional<std::size_t> j = member_of(&members, step.below))
                    matrix[*j * n + i] -= chain_.won_weight[c];
            }
        solve_linear(matrix, entered, n, 1);
        for (std::size_t i = 0; i < n; ++i)
            if (entered[i] != 0.0) push(k, members[i], entered[i], &members);
    }

    const Chain& chain_;
    const Regions regions_;
    StatesDone done_;
    std::vector<std::vector<double>> mass_;    // per level, per position: of the current unit
    std::vector<std::vector<double>> ending_;  // per level, per position: the answer
    std::vector<double> inflow_;               // level 0: what enters each fresh start
    std::vector<double> fresh_mass_;           // level 0: what the current unit brings there
    std::vector<std::pair<std::size_t, Position>> ended_;  // ended positions the unit reached
    std::vector<Position> fresh_;                          // fresh starts the unit reached
    Position peak_ = 0;
    double returned_ = 0.0;  // of the current unit, back at the peak's fresh start
};

}  // namespace

std::vector<std::vector<double>> ending_chances(const Chain& chain, const Ticker& tick) {
    return ForwardPass(chain, tick).run();
}

}  // namespace varnel::engine
