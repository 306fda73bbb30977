// What the two distributions share: the live session's game of Varnel_Odds, built from
// the same six values, and a final balance as the host receives it.
#pragma once

#include <vector>

#include "frame/operations.hpp"
#include "odds/exact_parameters.hpp"
#include "odds/exact_solve.hpp"
#include "rules/session_rules.hpp"
#include "rules/stakes.hpp"

namespace varnel::outcomes {

// The live session's game: whether the table is a La Partage table (the truth of its
// argument, taken first), and its start values rounded as the session rounds them; the
// balance and the peak start there.
template <class Money>
engine::Game<Money> live_game(const LiveGameParameters& arguments) {
    using exact::money_of;
    const bool la_partage = truth(arguments.la_partage);
    const Money initial_balance = round2(money_of<Money>(arguments.initial_balance));
    engine::Game<Money> game{live_rules,
                           money_of<Money>(arguments.base_unit),
                           initial_balance,
                           round2(money_of<Money>(arguments.goal)),
                           round2(money_of<Money>(arguments.max_loss)),
                           money_of<Money>(arguments.max_color),
                           la_partage,
                           round2(initial_balance)};
    check_first_stake(fresh_stake(game.base_unit), arguments.base_unit);
    return game;
}

// The checks before any work of a function that takes the live game's values as its
// arguments: a table limit below the first stake, then a session that plays on toward an
// infinite goal or with an infinite loss limit.
template <class Money>
void check_live_game(const char* function, const engine::Game<Money>& game,
                     const LiveGameParameters& arguments) {
    check_table_limit(function, *game.max_color, game.base_unit, arguments.base_unit,
                      arguments.max_color);
    exact::check_bounded(function, game);
}

// A final balance as the host receives it: a float for native money (an int balance
// too, as the session's rounding leaves it), the host's own object otherwise.
inline py::object balance_object(const NativeNumber& balance) {
    return steal_or_throw(PyFloat_FromDouble(balance.value));
}
inline py::object balance_object(const HostNumber& balance) { return balance.object(); }

}  // namespace varnel::outcomes
