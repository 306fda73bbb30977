// The backward solve: a value of the start (a chance, an expectation), peak by peak
// from the highest down, each position of a region affine in its peak's fresh start.
#include <algorithm>

#include "engine/blocks.hpp"
#include "engine/chain.hpp"
#include "engine/regions.hpp"

namespace varnel::engine {

namespace {

// Ended positions valued between ticks.
constexpr std::uint32_t positions_per_tick = 4096;

// A figure times its weight in a value: nothing where the value does not weigh it, so
// that an infinite stake or net result counts only in the values that ask for it.
double times(double figure, double weight) { return weight == 0.0 ? 0.0 : figure * weight; }

template <int value_count>
class BackwardSolve {
public:
    using Values = std::array<double, value_count>;

    BackwardSolve(const Chain& chain, const Valuation<value_count>& valuation, const Ticker& tick)
        : chain_(chain), regions_(chain, tick), done_(tick, regions_.state_count(tick)) {
        const std::size_t levels = chain.levels.size();
        value_.resize(levels);
        share_.resize(levels);
        reward_.resize(levels);
        for (std::size_t k = 0; k < levels; ++k) {
            const Level& level = chain.levels[k];
            for (int j = 0; j < value_count; ++j)
                reward_[k][j] = valuation.per_spin[j] + times(level.stake, valuation.per_stake[j]);
            value_[k].resize(level.size());
            share_[k].assign(level.size(), 0.0);
            TickEvery pace(tick, positions_per_tick);
            for (std::size_t x = 0; x < level.size(); ++x) {
                pace.step();
                if (level.live(x)) continue;
                for (int j = 0; j < value_count; ++j)
                    value_[k][x][j] = valuation.ended[level.label(x)][j] +
                                      times(level.net[x], valuation.per_net_result[j]);
            }
        }
        fresh_value_ = value_[0];
    }

    Values run() {
        if (!chain_.levels[0].live(chain_.start)) return value_[0][chain_.start];
        for (const Position peak : regions_.peaks()) solve_peak(peak);
        return fresh_value_[chain_.start];
    }

private:
    // A position's value within the current peak: value + share * (the peak's fresh start).
    struct Affine {
        Values value;
        double share;
    };

    void solve_peak(Position peak) {
        peak_ = peak;
        for (auto k = static_cast<std::ptrdiff_t>(chain_.levels.size()) - 1; k >= 1; --k)
            solve_level(static_cast<std::size_t>(k));
        // At level 0, only the fresh start belongs to the peak, unless won spins can fall.
        if (regions_.ordered())
            store(0, peak, affine(0, peak));
        else
            solve_level(0);
        const double stays = share_[0][peak];
        if (!(stays < 1.0)) throw EndlessSession("a fresh start that a session never leaves");
        for (int j = 0; j < value_count; ++j) fresh_value_[peak][j] = value_[0][peak][j] / (1.0 - stays);
    }

    void solve_level(std::size_t k) {
        const Level& level = chain_.levels[k];
        const auto [first, end] = regions_.extent(k, peak_);
        if (regions_.ordered()) {
            for (std::size_t x = end; x-- > first;) {
                if (!level.live(x)) continue;
                store(k, static_cast<Position>(x), affine(k, static_cast<Position>(x)));
                done_.add();
            }
            return;
        }
        for (const Block& block : regions_.blocks(k)) {
            const Block members = members_within(block, {first, end});
            if (members.size() == 1)
                store(k, members[0], affine(k, members[0]));
            else if (!members.empty())
                solve_block(k, members);
            done_.add(members.size());
        }
    }

    void store(std::size_t k, Position x, const Affine& a) {
        value_[k][x] = a.value;
        share_[k][x] = a.share;
    }

    // The value of position x of level k from its successors. A won spin below the peak
    // leads to a position solved already, to the position itself, or (with a block) to
    // a member of the block being solved, whose coefficient goes to `block_row` instead.
    Affine affine(std::size_t k, Position x, const Block* block = nullptr,
                  double* block_row = nullptr) const {
        const Level& level = chain_.levels[k];
        Affine sum{reward_[k], 0.0};
        auto add = [&](double w, const Values& value, double share) {
            for (int j = 0; j < value_count; ++j) sum.value[j] += w * value[j];
            sum.share += w * share;
        };
        const std::span<const LostStep> lost = level.lost.of(static_cast<std::size_t>(x));
        for (std::size_t c = 0; c < lost.size(); ++c) {
            const Position next = lost[c].next;
            add(chain_.lost_weight[c], value_[k + 1][next], share_[k + 1][next]);
        }
        double stays = 0.0;
        const std::span<const WonStep> won = level.won.of(static_cast<std::size_t>(x));
        for (std::size_t c = 0; c < won.size(); ++c) {
            const double w = chain_.won_weight[c];
            const WonStep& step = won[c];
            if (regions_.starts_afresh(step, peak_)) {
                if (step.fresh == peak_)
                    sum.share += w;
                else
                    add(w, fresh_value_[step.fresh], 0.0);
            } else if (const std::optional<std::size_t> member = member_of(block, step.below)) {
                block_row[*member] -= w;
            } else if (step.below == x) {
                stays += w;
            } else {
                add(w, value_[k][step.below], share_[k][step.below]);
            }
        }
        if (block != nullptr || stays == 0.0) return sum;
        if (!(stays < 1.0)) throw EndlessSession("a position that a session never leaves");
        for (int j = 0; j < value_count; ++j) sum.value[j] /= 1.0 - stays;
        sum.share /= 1.0 - stays;
        return sum;
    }

    // A cycle of positions within the peak, solved together.
    void solve_block(std::size_t k, const Block& members) {
        const std::size_t n = members.size(), m = value_count + 1;
        std::vector<double> matrix(n * n, 0.0), right(n * m);
        for (std::size_t i = 0; i < n; ++i) {
            matrix[i * n + i] = 1.0;
            const Affine a = affine(k, members[i], &members, &matrix[i * n]);
            for (int j = 0; j < value_count; ++j) right[i * m + j] = a.value[j];
            right[i * m + value_count] = a.share;
        }
        solve_linear(matrix, right, n, m);
        for (std::size_t i = 0; i < n; ++i) {
            Affine a;
            for (int j = 0; j < value_count; ++j) a.value[j] = right[i * m + j];
            a.share = right[i * m + value_count];
            store(k, members[i], a);
        }
    }

    const Chain& chain_;
    const Regions regions_;
    StatesDone done_;
    std::vector<Values> reward_;                // per level: what each spin adds
    FreedApartTable<std::vector<Values>> value_;  // per level, per position
    FreedApartTable<std::vector<double>> share_;  // per level, per position
    std::vector<Values> fresh_value_;           // level 0: each fresh start, solved
    Position peak_ = 0;
};

}  // namespace

std::uint64_t solve_count(const Chain& chain, const Ticker& tick, std::uint64_t limit) {
    return Regions(chain, tick, limit).state_count(tick, limit);
}

template <int value_count>
std::array<double, value_count> solve(const Chain& chain, const Valuation<value_count>& valuation,
                                      const Ticker& tick) {
    return BackwardSolve<value_count>(chain, valuation, tick).run();
}

template std::array<double, 1> solve<1>(const Chain&, const Valuation<1>&, const Ticker&);
template std::array<double, 7> solve<7>(const Chain&, const Valuation<7>&, const Ticker&);

}  // namespace varnel::engine
