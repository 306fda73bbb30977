#include "engine/chain_size.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace varnel::engine {

namespace {

// Values beyond this are taken as unbounded.
constexpr double largest_sized = 1e15;

}  // namespace

double bounded(double value) { return std::fabs(value) <= largest_sized ? value : HUGE_VAL; }

double balance_step(const GameSize& size) {
    const double unit_cents = size.base_unit * 100.0, start_cents = size.initial_balance * 100.0;
    auto whole = [](double cents) {
        return std::fabs(cents - std::round(cents)) < 1e-6 && cents < 9e15;
    };
    if (!whole(unit_cents) || std::round(unit_cents) <= 0) return 0.01;
    // A start balance too large to read leaves the step to the base unit.
    if (!std::isfinite(size.initial_balance)) return std::round(unit_cents) / 100.0;
    if (!whole(start_cents)) return 0.01;
    const auto step = std::gcd(static_cast<long long>(std::round(unit_cents)),
                               static_cast<long long>(std::fabs(std::round(start_cents))));
    return static_cast<double>(step) / 100.0;
}

// Every peak between the start and the goal, at every stake level, with the balances a
// session can have at that level below that peak: no lower than the loss floor (plus
// the level's stake), and no lower than the peak less the stakes lost on the way there.
// A start balance too large to read counts from 0: the size depends on the distances
// from the start.
ChainSize estimated_size(const GameSize& size) {
    const double start = std::isfinite(size.initial_balance) ? size.initial_balance : 0.0;
    const double floor = start - size.max_loss, target = start + size.goal;
    if (!(start < target && start >= floor)) return {1.0, 1.0};
    if (!std::isfinite(target - floor) || !std::isfinite(size.base_unit)) return {HUGE_VAL, HUGE_VAL};
    const double step = balance_step(size);
    const double peaks = size.goal / step + 1.0;
    const double middle_peak = start + size.goal / 2.0;
    ChainSize chain{0.0, 0.0};
    const NativeNumber base_unit{size.base_unit, false};
    double reach = 0.0;
    int levels = 0;
    for (NativeNumber stake = fresh_stake(base_unit);
         stake.value <= target - floor && stake.value <= size.max_color && levels < 4096;
         stake = doubled_up_stake(stake, base_unit), ++levels) {
        const double span = std::min(reach, middle_peak - floor - stake.value);
        chain.states += peaks * (std::max(0.0, span) / step + 1.0);
        // Every balance from the loss floor to the goal, and past it by a won spin.
        chain.positions += (target - floor + 0.75 * stake.value) / step + 1.0;
        reach += stake.value + 0.01;
    }
    return chain;
}

GameSize game_size(const Game<NativeNumber>& game) {
    return GameSize{bounded(game.base_unit.value), bounded(game.initial_balance.value),
                    bounded(game.goal.value), bounded(game.max_loss.value),
                    game.max_color ? bounded(game.max_color->value) : HUGE_VAL};
}

bool within_limits(const ChainSize& size) {
    return size.states <= max_states && size.positions <= max_positions;
}

}  // namespace varnel::engine
