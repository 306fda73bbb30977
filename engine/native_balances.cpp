/*
 * Gives each distinct balance one dense id, from its index on a grid of cents or else from a hash
 * table over its bits. Ids below grid_ belong to the grid, found or not; the later ones follow in
 * order of discovery, so id - grid_ indexes bits_. Ranking then joins both groups in order of
 * value.
 */
#include "engine/native_balances.hpp"

#include <bit>
#include <cmath>

#include "engine/balance_order.hpp"

namespace varnel::engine {

using namespace balance_order;

namespace {

// Points of the grid looked at between ticks.
constexpr std::uint32_t grid_per_tick = 65536;

}  // namespace

NativeBalances::NativeBalances(double lowest, double highest, long long step, double start)
    : start_(start) {
    // A grid of more than 2^26 points costs more than it saves.
    const double points = (highest - lowest) * 100.0 / static_cast<double>(step) + 1.0;
    // Written as a negation so that a NaN bound is refused too. A refused grid keeps grid_ at 0
    // and step_ at 1, so id() still divides safely and sends every balance to the table.
    if (!(step > 0 && points >= 1.0 && points < 67108864.0 && std::fabs(lowest) < 1e13)) return;
    step_ = step;
    // Rounded down to a whole multiple of the step: 59.5 with a step of 100 cents starts at 5900.
    first_cents_ =
        static_cast<long long>(std::floor(lowest * 100.0 / static_cast<double>(step))) * step;
    grid_ = static_cast<long long>(points) + 1;
    values_.resize(static_cast<std::size_t>(grid_));
    found_.resize(static_cast<std::size_t>(grid_), 0);
}

BalanceId NativeBalances::id(const NativeNumber& balance) {
    // Values, not their encodings, are the states: 0.0 and -0.0 play alike.
    const double value = balance.value == 0.0 ? 0.0 : balance.value;
    const double cents = std::nearbyint(value * 100.0);
    // Only the double nearest to a whole number of cents passes: 0.1 + 0.2 rounds to 30 cents, but
    // 30 / 100.0 differs from it in the last bit. NaN fails as well.
    if (std::fabs(cents) < 4e15 && cents / 100.0 == value) {
        const long long offset = static_cast<long long>(cents) - first_cents_;
        if (offset >= 0 && offset % step_ == 0 && offset / step_ < grid_) {
            const auto id = static_cast<BalanceId>(offset / step_);
            // The first balance found stays as the id's value, even if an equal one of the other
            // type follows.
            if (!found_[id]) {
                found_[id] = 1;
                values_[id] = balance;
            }
            return id;
        }
    }
    return off_grid(std::bit_cast<std::uint64_t>(value), balance);
}

BalanceId NativeBalances::off_grid(std::uint64_t bits, const NativeNumber& balance) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = mixed(bits) & mask;
    for (;; slot = (slot + 1) & mask) {
        const BalanceId id = slots_[slot];
        if (id == empty_slot) break;
        if (bits_[id - grid_] == bits) return id;
    }
    // The id is taken before the three vectors grow together, which keeps them in step.
    const auto id = static_cast<BalanceId>(values_.size());
    bits_.push_back(bits);
    values_.push_back(balance);
    found_.push_back(1);
    slots_[slot] = id;
    // At most half the slots stay filled, so the probe above always meets an empty one. The 513th
    // double turns 1024 slots into 2048, still a power of two as the mask needs.
    if (bits_.size() * 2 > slots_.size()) grow();
    return id;
}

// Twice the slots, every id placed anew.
void NativeBalances::grow() {
    slots_.assign(slots_.size() * 2, empty_slot);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t k = 0; k < bits_.size(); ++k) {
        std::size_t slot = mixed(bits_[k]) & mask;
        while (slots_[slot] != empty_slot) slot = (slot + 1) & mask;
        slots_[slot] = static_cast<BalanceId>(grid_ + static_cast<long long>(k));
    }
}

// The grid's ids ascend with their values already; the doubles off it are sorted and
// merged in. NaN, which compares with nothing, goes last.
std::vector<Rank> NativeBalances::ranks(const Ticker& tick) const {
    // NaNs tie with one another and follow every number, which keeps this a valid ordering for the
    // sort.
    auto less = [&](BalanceId a, BalanceId b) {
        const double x = values_[a].value, y = values_[b].value;
        return x < y || (!std::isnan(x) && std::isnan(y));
    };
    std::vector<BalanceId> grid, off;
    TickEvery pace(tick, grid_per_tick);
    for (long long i = 0; i < grid_; ++i) {
        pace.step();
        if (found_[static_cast<std::size_t>(i)]) grid.push_back(static_cast<BalanceId>(i));
    }
    for (std::size_t i = static_cast<std::size_t>(grid_); i < values_.size(); ++i)
        off.push_back(static_cast<BalanceId>(i));
    TickingLess ticking(less, tick);
    merge_sort(off, ticking);
    std::vector<std::vector<BalanceId>> runs;
    runs.push_back(std::move(grid));
    runs.push_back(std::move(off));
    return ranks_of_order(merged_runs(std::move(runs), ticking), values_.size(), less, tick);
}

}  // namespace varnel::engine
