// How a kind of money's balances are put in order: a merge sort that asks only `less`
// and ticks every so many questions, ascending runs merged, and ranks from the order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/balances.hpp"

namespace varnel::engine::balance_order {

inline std::uint64_t mixed(std::uint64_t bits) {
    bits ^= bits >> 33;
    bits *= 0xff51afd7ed558ccdULL;
    bits ^= bits >> 33;
    bits *= 0xc4ceb9fe1a85ec53ULL;
    return bits ^ (bits >> 33);
}

// Comparisons between ticks of a sort: a few microseconds of work.
inline constexpr std::uint32_t comparisons_per_tick = 4096;

// Ids ranked between ticks.
inline constexpr std::uint32_t ranked_per_tick = 4096;

// Ranks from ids in ascending order: equal ranks where `ascends(a, b)` does not hold.
template <class Ascends>
std::vector<Rank> ranks_of_order(const std::vector<BalanceId>& order, std::size_t ids,
                                 Ascends&& ascends, const Ticker& tick) {
    std::vector<Rank> rank(ids, unranked);
    Rank r = 0;
    TickEvery pace(tick, ranked_per_tick);
    for (std::size_t i = 0; i < order.size(); ++i) {
        pace.step();
        if (i > 0 && ascends(order[i - 1], order[i])) ++r;
        rank[order[i]] = r;
    }
    return rank;
}

// Asks `less(a, b)`, with a tick every so many questions.
template <class Less>
class TickingLess {
public:
    TickingLess(Less& less, const Ticker& tick) : less_(less), pace_(tick, comparisons_per_tick) {}

    bool operator()(BalanceId a, BalanceId b) {
        pace_.step();
        return less_(a, b);
    }

private:
    Less& less_;
    TickEvery pace_;
};

// Two ascending runs as one, the first's ids first among those that compare neither way.
template <class Less>
void merge_into(const BalanceId* a, const BalanceId* a_end, const BalanceId* b,
                const BalanceId* b_end, BalanceId* out, TickingLess<Less>& less) {
    while (a < a_end && b < b_end) *out++ = less(*b, *a) ? *b++ : *a++;
    out = std::copy(a, a_end, out);
    std::copy(b, b_end, out);
}

// A bottom-up merge sort that asks only `less(a, b)` and stays within its ranges whatever
// the answers are (a host's comparisons need not be a strict order).
template <class Less>
void merge_sort(std::vector<BalanceId>& ids, TickingLess<Less>& less) {
    std::vector<BalanceId> merged(ids.size());
    for (std::size_t width = 1; width < ids.size(); width *= 2) {
        for (std::size_t first = 0; first < ids.size(); first += 2 * width) {
            const std::size_t middle = std::min(first + width, ids.size());
            const std::size_t end = std::min(first + 2 * width, ids.size());
            merge_into(ids.data() + first, ids.data() + middle, ids.data() + middle,
                       ids.data() + end, merged.data() + first, less);
        }
        ids.swap(merged);
    }
}

// Ascending runs as one ascending order.
template <class Less>
std::vector<BalanceId> merged_runs(std::vector<std::vector<BalanceId>> runs,
                                   TickingLess<Less>& less) {
    if (runs.empty()) return {};
    while (runs.size() > 1) {
        std::vector<BalanceId>& a = runs[runs.size() - 2];
        const std::vector<BalanceId>& b = runs.back();
        std::vector<BalanceId> merged(a.size() + b.size());
        merge_into(a.data(), a.data() + a.size(), b.data(), b.data() + b.size(), merged.data(), less);
        a.swap(merged);
        runs.pop_back();
    }
    return std::move(runs.front());
}

}  // namespace varnel::engine::balance_order
