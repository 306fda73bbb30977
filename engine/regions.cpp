#include "engine/regions.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <queue>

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

Regions::Regions(const Chain& chain, const Ticker& tick, std::uint64_t state_limit)
    : chain_(chain), ordered_(won_spins_rise(chain, tick)) {
    const Level& fresh = chain.levels[0];
    const Rank lowest = fresh.rank[chain.start];
    for (auto q = static_cast<Position>(fresh.size()) - 1; q >= 0 && fresh.rank[q] >= lowest; --q)
        if (fresh.live(q)) peaks_.push_back(q);
    order_tied_peaks(tick, state_limit);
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

std::uint64_t Regions::state_count(const Ticker& tick, std::uint64_t limit) const {
    if (!chain_.levels[0].live(chain_.start)) return 1;
    // Every peak takes every level: so many states at least, counted before anything.
    const std::uint64_t levels = chain_.levels.size();
    if (!peaks_.empty() && levels > limit / peaks_.size()) throw TooManyStates{peaks_.size() * levels};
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
            count += std::max<std::uint64_t>(1, live_before[k][end] - live_before[k][first]);
        }
        if (count > limit) throw TooManyStates{count};
    }
    return count;
}

// The peaks of a tie of equal ranks that the peak's region leads to, as their places in
// the tie; the walk's marks of the states seen are cleared again before it returns.
std::vector<std::size_t> Regions::tied_peaks_reached(Position peak, TieWalk& walk,
                                                     const Ticker& tick) const {
    const std::size_t won = chain_.won_classes(), lost = chain_.lost_classes();
    TickEvery pace(tick, positions_per_tick);
    std::vector<std::pair<std::size_t, Position>> pending{{0, peak}}, touched{{0, peak}};
    walk.seen[0][peak] = 1;
    std::vector<std::size_t> reached;
    const std::size_t own = static_cast<std::size_t>(walk.member[peak]);
    auto reach = [&](std::size_t k, Position x) {
        if (walk.seen[k][x] || !chain_.levels[k].live(x)) return;
        walk.seen[k][x] = 1;
        pending.push_back({k, x});
        touched.push_back({k, x});
    };
    while (!pending.empty()) {
        pace.step();
        if (++walk.visited > walk.state_limit) throw TooManyStates{walk.visited};
        const auto [k, x] = pending.back();
        pending.pop_back();
        const Level& level = chain_.levels[k];
        for (std::size_t c = 0; c < won; ++c) {
            const WonStep& step = level.won.at(x, c);
            if (!starts_afresh(step, peak)) {
                reach(k, step.below);
                continue;
            }
            const std::int32_t place = step.fresh == no_position ? -1 : walk.member[step.fresh];
            if (place < 0 || static_cast<std::size_t>(place) == own ||
                walk.reached_by[place] == own)
                continue;
            walk.reached_by[place] = own;
            reached.push_back(static_cast<std::size_t>(place));
        }
        for (std::size_t c = 0; c < lost && k + 1 < chain_.levels.size(); ++c)
            reach(k + 1, level.lost.at(x, c).next);
    }
    for (const auto& [k, x] : touched) walk.seen[k][x] = 0;
    return reached;
}

// Peaks of equal ranks (balances of types that play apart) are put in an order where
// each comes after the ones its region leads to, the first ready in the order found
// first (a topological sort); they lead to each other only through a type that turns
// into another and back, which has no such order. Every state visited so counts
// against the limit.
void Regions::order_tied_peaks(const Ticker& tick, std::uint64_t state_limit) {
    const Level& fresh = chain_.levels[0];
    std::optional<TieWalk> walk;
    for (std::size_t first = 0; first < peaks_.size();) {
        std::size_t end = first + 1;
        while (end < peaks_.size() && fresh.rank[peaks_[end]] == fresh.rank[peaks_[first]]) ++end;
        if (end - first > 1) {
            if (!walk) walk.emplace(chain_, state_limit);
            order_tie(first, end, *walk, tick);
        }
        first = end;
    }
}

void Regions::order_tie(std::size_t first, std::size_t end, TieWalk& walk, const Ticker& tick) {
    const std::vector<Position> tie(peaks_.begin() + static_cast<std::ptrdiff_t>(first),
                                    peaks_.begin() + static_cast<std::ptrdiff_t>(end));
    const std::size_t n = tie.size();
    for (std::size_t i = 0; i < n; ++i) walk.member[tie[i]] = static_cast<std::int32_t>(i);
    walk.reached_by.assign(n, n);
    // waiting[i]: the tied peaks that peak i leads to and that are still to be placed
    // (each goes before it); needed_by[j]: the peaks that lead to peak j.
    std::vector<std::size_t> waiting(n, 0);
    std::vector<std::vector<std::size_t>> needed_by(n);
    for (std::size_t i = 0; i < n; ++i)
        for (const std::size_t j : tied_peaks_reached(tie[i], walk, tick)) {
            ++waiting[i];
            needed_by[j].push_back(i);
        }
    std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> ready;
    for (std::size_t i = 0; i < n; ++i)
        if (waiting[i] == 0) ready.push(i);
    std::size_t placed = first;
    while (!ready.empty()) {
        tick(Tick::unknown());
        const std::size_t i = ready.top();
        ready.pop();
        peaks_[placed++] = tie[i];
        for (const std::size_t later : needed_by[i])
            if (--waiting[later] == 0) ready.push(later);
    }
    for (const Position peak : tie) walk.member[peak] = -1;
    if (placed != end) throw TiedPeaks("fresh starts of equal balances that lead to each other");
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
