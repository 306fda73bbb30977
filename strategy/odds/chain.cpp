#include "odds/chain.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace varnel::odds {

namespace {

// Positions whose ranks are at most `rank`: the first `count` of the level.
template <int N>
std::size_t count_up_to(const Level<N>& level, std::int32_t rank) {
    return static_cast<std::size_t>(
        std::upper_bound(level.rank.begin(), level.rank.end(), rank) - level.rank.begin());
}

// The positions of level k that can belong to a peak, [first, end): balances up to the
// peak, since a won spin below the peak stays below it and a lost one does not rise;
// and, where won spins never fall, from the peak less the level's reach. Every position
// when losses may rise.
template <int N>
std::pair<std::size_t, std::size_t> extent(const Chain<N>& chain, bool won_spins_rise,
                                           std::size_t k, std::int32_t peak) {
    const Level<N>& level = chain.levels[k];
    if (chain.losses_may_raise) return {0, level.rank.size()};
    const Level<N>& fresh = chain.levels[0];
    const std::size_t end = count_up_to(level, fresh.rank[peak]);
    if (!won_spins_rise) return {0, end};
    const double top = fresh.balance[peak];
    const double lowest = top - level.reach - std::fabs(top) * 1e-12;
    const auto first = static_cast<std::size_t>(
        std::lower_bound(level.balance.begin(), level.balance.end(), lowest) -
        level.balance.begin());
    return {std::min(first, end), end};
}

// The peaks a solve takes in turn: every fresh start at or above the start's balance
// where the session goes on, highest first.
template <int N>
std::vector<std::int32_t> peaks_from_the_top(const Chain<N>& chain) {
    const Level<N>& fresh = chain.levels[0];
    std::vector<std::int32_t> peaks;
    for (auto q = static_cast<std::int32_t>(fresh.rank.size()) - 1; q >= chain.start; --q)
        if (fresh.live[q]) peaks.push_back(q);
    return peaks;
}

// The blocks in which a level's positions are solved, in order: a position's won
// spins below the peak lead to positions of the same level, which must be solved
// before it. A block of more than one position is a cycle that rounding made.
using Blocks = std::vector<std::vector<std::int32_t>>;

// Tarjan's strongly connected components over the won spins of one level, emitted
// with every block after the blocks it leads to.
template <int N>
Blocks blocks_of(const Level<N>& level, int classes) {
    const auto size = static_cast<std::int32_t>(level.rank.size());
    std::vector<std::int32_t> index(size, -1), low(size, 0), stack;
    std::vector<std::uint8_t> on_stack(size, 0);
    std::vector<std::pair<std::int32_t, int>> calls;  // position, next class to follow
    Blocks blocks;
    std::int32_t counter = 0;

    auto successor = [&](std::int32_t x, int c) -> std::int32_t {
        const Step& step = level.steps[static_cast<std::size_t>(x) * classes + c];
        return step.fresh >= 0 && level.live[step.next] ? step.next : -1;
    };
    for (std::int32_t root = 0; root < size; ++root) {
        if (!level.live[root] || index[root] >= 0) continue;
        calls.push_back({root, 0});
        index[root] = low[root] = counter++;
        stack.push_back(root);
        on_stack[root] = 1;
        while (!calls.empty()) {
            auto& [x, c] = calls.back();
            if (c < classes) {
                const std::int32_t y = successor(x, c++);
                if (y < 0) continue;
                if (index[y] < 0) {
                    index[y] = low[y] = counter++;
                    stack.push_back(y);
                    on_stack[y] = 1;
                    calls.push_back({y, 0});
                } else if (on_stack[y]) {
                    low[x] = std::min(low[x], index[y]);
                }
                continue;
            }
            const std::int32_t done = x;
            calls.pop_back();
            if (!calls.empty())
                low[calls.back().first] = std::min(low[calls.back().first], low[done]);
            if (low[done] != index[done]) continue;
            std::vector<std::int32_t> block;
            std::int32_t member;
            do {
                member = stack.back();
                stack.pop_back();
                on_stack[member] = 0;
                block.push_back(member);
            } while (member != done);
            blocks.push_back(std::move(block));
        }
    }
    return blocks;
}

// Whether every won spin of the chain leads to a higher balance or to its own
// position: then descending rank is a solving order.
template <int N>
bool won_spins_rise(const Chain<N>& chain) {
    for (const Level<N>& level : chain.levels)
        for (std::size_t x = 0; x < level.rank.size(); ++x) {
            if (!level.live[x]) continue;
            for (int c = 0; c < chain.classes; ++c) {
                const Step& step = level.steps[x * chain.classes + c];
                if (step.fresh >= 0 && step.rank < level.rank[x]) return false;
            }
        }
    return true;
}

// Solves x = A x + b for a small dense system (I - A) x = b, by Gaussian elimination
// with partial pivoting. `matrix` is n x n, `right` n x m, both row-major; the
// solution replaces `right`.
void solve_linear(std::vector<double>& matrix, std::vector<double>& right, std::size_t n,
                  std::size_t m) {
    for (std::size_t column = 0; column < n; ++column) {
        std::size_t pivot = column;
        for (std::size_t row = column + 1; row < n; ++row)
            if (std::fabs(matrix[row * n + column]) > std::fabs(matrix[pivot * n + column]))
                pivot = row;
        if (!(std::fabs(matrix[pivot * n + column]) > 1e-300))
            throw EndlessSession("a cycle of states that a session never leaves");
        if (pivot != column) {
            for (std::size_t k = 0; k < n; ++k)
                std::swap(matrix[column * n + k], matrix[pivot * n + k]);
            for (std::size_t k = 0; k < m; ++k)
                std::swap(right[column * m + k], right[pivot * m + k]);
        }
        for (std::size_t row = 0; row < n; ++row) {
            if (row == column) continue;
            const double factor = matrix[row * n + column] / matrix[column * n + column];
            if (factor == 0.0) continue;
            for (std::size_t k = column; k < n; ++k)
                matrix[row * n + k] -= factor * matrix[column * n + k];
            for (std::size_t k = 0; k < m; ++k)
                right[row * m + k] -= factor * right[column * m + k];
        }
    }
    for (std::size_t row = 0; row < n; ++row)
        for (std::size_t k = 0; k < m; ++k) right[row * m + k] /= matrix[row * n + row];
}

template <int N>
class Solver {
public:
    Solver(const Chain<N>& chain, const std::function<void()>& turn)
        : chain_(chain), turn_(turn), ordered_(won_spins_rise(chain)) {
        const std::size_t levels = chain.levels.size();
        value_.resize(levels);
        share_.resize(levels);
        for (std::size_t k = 0; k < levels; ++k) {
            const Level<N>& level = chain.levels[k];
            value_[k].resize(level.rank.size());
            share_[k].assign(level.rank.size(), 0.0);
            for (std::size_t x = 0; x < level.rank.size(); ++x)
                if (!level.live[x]) value_[k][x] = level.ended[x];
        }
        fresh_value_ = value_[0];
        if (!ordered_)
            for (const Level<N>& level : chain.levels)
                blocks_.push_back(blocks_of(level, chain.classes));
    }

    std::array<double, N> run() {
        if (!chain_.levels[0].live[chain_.start]) return fresh_value_[chain_.start];
        for (const std::int32_t peak : peaks_from_the_top(chain_)) solve_peak(peak);
        return fresh_value_[chain_.start];
    }

private:
    // A position's value within the current peak: value + share * (the peak's fresh start).
    struct Affine {
        std::array<double, N> value;
        double share;
    };

    void solve_peak(std::int32_t peak) {
        peak_ = peak;
        peak_rank_ = chain_.levels[0].rank[peak];
        for (auto k = static_cast<std::int32_t>(chain_.levels.size()) - 1; k >= 1; --k)
            solve_level(k);
        // At level 0, only the fresh start belongs to the peak, unless won spins can fall.
        if (ordered_)
            store(0, peak, affine(0, peak, nullptr));
        else
            solve_level(0);
        const double stays = share_[0][peak];
        if (!(stays < 1.0)) throw EndlessSession("a fresh start that a session never leaves");
        std::array<double, N>& fresh = fresh_value_[peak];
        for (int j = 0; j < N; ++j) fresh[j] = value_[0][peak][j] / (1.0 - stays);
    }

    void solve_level(std::int32_t k) {
        const Level<N>& level = chain_.levels[k];
        const auto [first, end] = extent(chain_, ordered_, k, peak_);
        if (ordered_) {
            for (std::size_t x = end; x-- > first;) {
                if (!level.live[x]) continue;
                store(k, static_cast<std::int32_t>(x),
                      affine(k, static_cast<std::int32_t>(x), nullptr));
                if ((++work_ & 4095) == 0) turn_();
            }
            return;
        }
        for (const std::vector<std::int32_t>& block : blocks_[k]) {
            std::vector<std::int32_t> members;
            for (const std::int32_t x : block)
                if (static_cast<std::size_t>(x) >= first && static_cast<std::size_t>(x) < end)
                    members.push_back(x);
            if (members.size() == 1)
                store(k, members[0], affine(k, members[0], nullptr));
            else if (!members.empty())
                solve_block(k, members);
            if ((++work_ & 255) == 0) turn_();
        }
    }

    void store(std::int32_t k, std::int32_t x, const Affine& a) {
        value_[k][x] = a.value;
        share_[k][x] = a.share;
    }

    // The value of position x of level k from its successors. A won spin below the peak
    // that stays at this level leads to a position solved already, to the position
    // itself, or (with `block`) to a member of the block being solved, whose
    // coefficient is added to `block_row` instead.
    Affine affine(std::int32_t k, std::int32_t x, const std::vector<std::int32_t>* block,
                  double* block_row = nullptr) const {
        const Level<N>& level = chain_.levels[k];
        Affine sum{level.reward, 0.0};
        double stays = 0.0;
        const Step* steps = &level.steps[static_cast<std::size_t>(x) * chain_.classes];
        auto add = [&](double w, const std::array<double, N>& value, double share) {
            for (int j = 0; j < N; ++j) sum.value[j] += w * value[j];
            sum.share += w * share;
        };
        for (int c = 0; c < chain_.classes; ++c) {
            const double w = chain_.weight[c];
            const Step& step = steps[c];
            if (step.fresh < 0) {
                add(w, value_[k + 1][step.next], share_[k + 1][step.next]);
            } else if (step.rank >= peak_rank_) {
                if (step.rank == peak_rank_)
                    sum.share += w;
                else
                    add(w, fresh_value_[step.fresh], 0.0);
            } else if (const auto member = member_of(block, step.next); member >= 0) {
                block_row[member] -= w;
            } else if (step.next == x) {
                stays += w;
            } else {
                add(w, value_[k][step.next], share_[k][step.next]);
            }
        }
        if (block != nullptr || stays == 0.0) return sum;
        if (!(stays < 1.0)) throw EndlessSession("a position that a session never leaves");
        for (int j = 0; j < N; ++j) sum.value[j] /= 1.0 - stays;
        sum.share /= 1.0 - stays;
        return sum;
    }

    // The place of position x in the block being solved, or -1 (also with no block).
    static std::ptrdiff_t member_of(const std::vector<std::int32_t>* block, std::int32_t x) {
        if (block == nullptr) return -1;
        const auto found = std::find(block->begin(), block->end(), x);
        return found == block->end() ? -1 : found - block->begin();
    }

    // A cycle of positions within the peak, solved together.
    void solve_block(std::int32_t k, const std::vector<std::int32_t>& members) {
        const std::size_t n = members.size(), m = N + 1;
        std::vector<double> matrix(n * n, 0.0), right(n * m);
        for (std::size_t i = 0; i < n; ++i) {
            matrix[i * n + i] = 1.0;
            const Affine a = affine(k, members[i], &members, &matrix[i * n]);
            for (int j = 0; j < N; ++j) right[i * m + j] = a.value[j];
            right[i * m + N] = a.share;
        }
        solve_linear(matrix, right, n, m);
        for (std::size_t i = 0; i < n; ++i) {
            Affine a;
            for (int j = 0; j < N; ++j) a.value[j] = right[i * m + j];
            a.share = right[i * m + N];
            store(k, members[i], a);
        }
    }

    const Chain<N>& chain_;
    const std::function<void()>& turn_;
    const bool ordered_;
    std::vector<Blocks> blocks_;
    std::vector<std::vector<std::array<double, N>>> value_;
    std::vector<std::vector<double>> share_;
    std::vector<std::array<double, N>> fresh_value_;  // level 0: each fresh start, solved
    std::int32_t peak_ = 0, peak_rank_ = 0;
    std::uint64_t work_ = 0;
};

}  // namespace

template <int N>
std::uint64_t solve_count(const Chain<N>& chain) {
    if (!chain.levels[0].live[chain.start]) return 1;
    std::vector<std::vector<std::uint64_t>> live_before(chain.levels.size());
    for (std::size_t k = 0; k < chain.levels.size(); ++k) {
        const Level<N>& level = chain.levels[k];
        live_before[k].assign(level.rank.size() + 1, 0);
        for (std::size_t x = 0; x < level.rank.size(); ++x)
            live_before[k][x + 1] = live_before[k][x] + level.live[x];
    }
    const bool rise = won_spins_rise(chain);
    std::uint64_t count = 0;
    for (const std::int32_t peak : peaks_from_the_top(chain)) {
        count += 1;
        for (std::size_t k = 1; k < chain.levels.size(); ++k) {
            const auto [first, end] = extent(chain, rise, k, peak);
            count += live_before[k][end] - live_before[k][first];
        }
    }
    return count;
}

template <int N>
std::array<double, N> solve(const Chain<N>& chain, const std::function<void()>& turn) {
    return Solver<N>(chain, turn).run();
}

template std::uint64_t solve_count(const Chain<1>&);
template std::uint64_t solve_count(const Chain<7>&);
template std::array<double, 1> solve<1>(const Chain<1>&, const std::function<void()>&);
template std::array<double, 7> solve<7>(const Chain<7>&, const std::function<void()>&);

}  // namespace varnel::odds
