/*
 * Fits the general solve to native money: the grid its balances stand on, the bound on its build,
 * and the instantiations the header declares extern.
 */
#include "engine/game_solve.hpp"

#include <cmath>

namespace varnel::engine {

NativeBalances balances_for(const Game<NativeNumber>& game) {
    const GameSize size{game.base_unit.value, game.initial_balance.value, game.goal.value,
                        game.max_loss.value, HUGE_VAL};
    const double floor = size.initial_balance - size.max_loss,
                 target = size.initial_balance + size.goal;
    const double step = balance_step(size);
    // Start 100, goal 50 and maximum loss 40 give floor 60 and target 150: a grid from 60 to 240,
    // one step wider at each end. Rounding matters, as 0.29 * 100.0 falls just below 29.
    return NativeBalances(floor - step, target + (target - floor) + step,
                          std::llround(step * 100.0), game.start_balance.value);
}

BuildLimits limits_for(const Game<NativeNumber>&) {
    return {static_cast<std::size_t>(max_positions), std::nullopt};
}

template BuiltChain<NativeNumber> build_chain(const Game<NativeNumber>&, const Ticker&);
template std::array<double, 1> solve_game<NativeNumber, 1>(const Game<NativeNumber>&,
                                                           const Valuation<1>&, const Ticker&);
template std::array<double, 7> solve_game<NativeNumber, 7>(const Game<NativeNumber>&,
                                                           const Valuation<7>&, const Ticker&);

}  // namespace varnel::engine
