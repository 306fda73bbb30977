// The stakes of the progression: the fresh stake a session starts with and returns to,
// and the doubled-up stake after a lost spin.
#pragma once

#include "engine/money.hpp"

namespace varnel::engine {

// round(4 * base_unit, 2).
template <class Money>
Money fresh_stake(const Money& base_unit) {
    return round2(whole<Money>(4) * base_unit);
}

// round(2 * bet_amount + 4 * base_unit, 2): the products first, in this order.
template <class Money>
Money doubled_up_stake(const Money& bet_amount, const Money& base_unit) {
    const Money doubled = whole<Money>(2) * bet_amount;
    return round2(doubled + whole<Money>(4) * base_unit);
}

// A first stake that is not above 0 (a base unit of 0, a negative or NaN one, or one
// below an eighth of a cent) takes nothing from the balance, or pays out, and the
// session might never end.
template <class Money>
bool stake_can_end_session(const Money& stake) {
    return stake > whole<Money>(0);
}

}  // namespace varnel::engine
