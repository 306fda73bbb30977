#include "engine/regions.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace varnel::engine {

namespace {

// Steps between ticks: positions visited, positions counted, peaks counted.
constexpr std::uint32_t positions_per_tick = 1024;
constexpr std::uint32_t counted_per_tick = 4096;
constexpr std::uint32_t peaks_per_tick = 256;

// Positions whose ranks are at most `rank`: the first so many of the level.
std::size_t count_up_to(const Level& level, Rank rank) {
    return static_cast<std::size_t>(
        std::upper_bound(level.rank.begin(), level.rank.end(), rank) - level.rank.begin());
}

// Whether every won spin below a peak leads to a later position of its level, or to
// the position itself.
bool won_spins_rise(const Chain& chain, const Ticker& tick) {
    const std::size_t classes = chain.won_classes();
    TickEvery pace(tick, positions_per_tick);
    for (const Level& level : chain.levels)
        for (std::size_t x = 0; x < level.size(); ++x) {
            pace.step();
            if (!level.live(x)) continue;
            for (std::size_t c = 0; c < classes; ++c)
                if (level.won.at(x, c).below < static_cast<Position>(x)) return false;
        }
    return true;
}

// Tarjan's strongly connected components over the won spins below a peak of one level,
// emitted with every block after the blocks it leads to.
std::vector<Block> blocks_of(const Level& level, std::size_t classes, const Ticker& tick) {
    const auto size = static_cast<Position>(level.size());
    // index[x]: the order in which x was first visited, or not_visited.
    constexpr Position not_visited = -1;
    std::vector<Position> index(size, not_visited), low(size, 0), stack;
    std::vector<std::uint8_t> on_stack(size, 0);
    std::vector<std::pair<Position, std::size_t>> calls;  // position, next class to follow
    std::vector<Block> blocks;
    Position counter = 0;
    TickEvery pace(tick, positions_per_tick);

    // The live position a won spin below the peak leads to, if any.
    auto successor = [&](Position x, std::size_t c) -> std::optional<Position> {
        const Position below = level.won.at(static_cast<std::size_t>(x), c).below;
        if (!level.live(below)) return std::nullopt;
        return below;
    };
    auto visit = [&](Position x) {
        pace.step();
        index[x] = low[x] = counter++;
        stack.push_back(x);
        on_stack[x] = 1;
        calls.push_back({x, 0});
    };
    for (Position root = 0; root < size; ++root) {
        if (!level.live(root) || index[root] != not_visited) continue;
        visit(root);
        while (!calls.empty()) {
            auto& [x, c] = calls.back();
            if (c < classes) {
                const std::optional<Position> next = successor(x, c++);
                if (!next) continue;
                const Position y = *next;
                if (index[y] == not_visited)
                    visit(y);
                else if (on_stack[y])
                    low[x] = std::min(low[x], index[y]);
                continue;
            }
            const Position done = x;
            calls.pop_back();
            if (!calls.empty())
                low[calls.back().first] = std::min(low[calls.back().first], low[done]);
            if (low[done] != index[done]) continue;
            Block block;
            Position member;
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

}  // namespace

Regions::Regions(const Chain& chain, const Ticker& tick)
    : chain_(chain), ordered_(won_spins_rise(chain, tick)) {
    const Level& fresh = chain.levels[0];
    const Rank lowest = fresh.rank[chain.start];
    for (auto q = static_cast<Position>(fresh.size()) - 1; q >= 0 && fresh.rank[q] >= lowest; --q)
        if (fresh.live(q)) peaks_.push_back(q);
    order_tied_peaks(tick);
    if (!ordered_)
        for (const Level& level : chain.levels)
            blocks_.push_back(blocks_of(level, chain.won_classes(), tick));
}

std::pair<std::size_t, std::size_t> Regions::extent(std::size_t k, Position peak) const {
    const Level& level = chain_.levels[k];
    if (chain_.losses_may_raise) return {0, level.size()};
    // Balances up to the peak: a won spin below the peak stays below it, and a lost one
    // does not rise.
    const Level& fresh = chain_.levels[0];
    const std::size_t end = count_up_to(level, fresh.rank[peak]);
    if (!ordered_ || !chain_.reach_bounds) return {0, end};
    // Where won spins never fall, no lower than the peak less the level's reach.
    const double top = fresh.net[peak];
    const double lowest = top - level.reach - std::fabs(top) * 1e-12;
    const auto first = static_cast<std::size_t>(
        std::lower_bound(level.net.begin(), level.net.end(), lowest) - level.net.begin());
    return {std::min(first, end), end};
}

std::uint64_t Regions::state_count(const Ticker& tick) const {
    if (!chain_.levels[0].live(chain_.start)) return 1;
    // live_before[k][x]: the live positions of level k before position x.
    std::vector<std::vector<std::uint64_t>> live_before(chain_.levels.size());
    for (std::size_t k = 0; k < chain_.levels.size(); ++k) {
        const Level& level = chain_.levels[k];
        live_before[k].assign(level.size() + 1, 0);
        TickEvery pace(tick, counted_per_tick);
        for (std::size_t x = 0; x < level.size(); ++x) {
            pace.step();
            live_before[k][x + 1] = live_before[k][x] + level.live(x);
        }
    }
    std::uint64_t count = 0;
    TickEvery pace(tick, peaks_per_tick);
    for (std::size_t p = 0; p < peaks_.size(); ++p) {
        pace.step();
        count += 1;
        for (std::size_t k = 1; k < chain_.levels.size(); ++k) {
            const auto [first, end] = extent(k, peaks_[p]);
            count += live_before[k][end] - live_before[k][first];
        }
    }
    return count;
}

// The fresh starts of a tie of equal ranks that the peak's region leads to.
std::vector<Position> Regions::tied_peaks_reached(Position peak, const std::vector<Position>& tied,
                                                  const Ticker& tick) const {
    const std::size_t won = chain_.won_classes(), lost = chain_.lost_classes();
    TickEvery pace(tick, positions_per_tick);
    std::vector<std::vector<std::uint8_t>> seen(chain_.levels.size());
    for (std::size_t k = 0; k < chain_.levels.size(); ++k)
        seen[k].assign(chain_.levels[k].size(), 0);
    std::vector<std::pair<std::size_t, Position>> pending{{0, peak}};
    seen[0][peak] = 1;
    std::vector<Position> reached;
    auto reach = [&](std::size_t k, Position x) {
        if (seen[k][x] || !chain_.levels[k].live(x)) return;
        seen[k][x] = 1;
        pending.push_back({k, x});
    };
    while (!pending.empty()) {
        pace.step();
        const auto [k, x] = pending.back();
        pending.pop_back();
        const Level& level = chain_.levels[k];
        for (std::size_t c = 0; c < won; ++c) {
            const WonStep& step = level.won.at(x, c);
            if (!starts_afresh(step, peak))
                reach(k, step.below);
            else if (step.fresh != peak &&
                     std::find(tied.begin(), tied.end(), step.fresh) != tied.end() &&
                     std::find(reached.begin(), reached.end(), step.fresh) == reached.end())
                reached.push_back(step.fresh);
        }
        for (std::size_t c = 0; c < lost && k + 1 < chain_.levels.size(); ++c)
            reach(k + 1, level.lost.at(x, c).next);
    }
    return reached;
}

// Peaks of equal ranks (balances of types that play apart) are put in an order where
// each comes after the ones its region leads to; they lead to each other only through
// a type that turns into another and back, which has no such order.
void Regions::order_tied_peaks(const Ticker& tick) {
    const Level& fresh = chain_.levels[0];
    for (std::size_t first = 0; first < peaks_.size();) {
        std::size_t end = first + 1;
        while (end < peaks_.size() && fresh.rank[peaks_[end]] == fresh.rank[peaks_[first]]) ++end;
        if (end - first > 1) {
            std::vector<Position> pending(peaks_.begin() + first, peaks_.begin() + end);
            std::vector<std::vector<Position>> needs;
            for (const Position peak : pending) needs.push_back(tied_peaks_reached(peak, pending, tick));
            std::size_t placed = first;
            while (!pending.empty()) {
                tick(Tick::unknown());
                std::size_t i = 0;
                while (i < pending.size() && !needs[i].empty()) ++i;
                if (i == pending.size())
                    throw TiedPeaks("fresh starts of equal balances that lead to each other");
                const Position ready = pending[i];
                peaks_[placed++] = ready;
                pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
                needs.erase(needs.begin() + static_cast<std::ptrdiff_t>(i));
                for (std::vector<Position>& need : needs)
                    need.erase(std::remove(need.begin(), need.end(), ready), need.end());
            }
        }
        first = end;
    }
}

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

}  // namespace varnel::engine
