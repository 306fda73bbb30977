// The stakes of the progression: the fresh stake a session starts with and returns to,
// the doubled-up stake after a lost spin, and the check of the first stake.
#pragma once

#include "rules/money.hpp"

namespace varnel {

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
// session might never end: it is refused with ValueError before the first spin.
[[noreturn]] void refuse_first_stake(py::handle stake, py::handle base_unit);

template <class Money>
bool stake_can_end_session(const Money& stake) {
    return stake > whole<Money>(0);
}

template <class Money>
void check_first_stake(const Money& stake, py::handle base_unit) {
    if (!stake_can_end_session(stake)) refuse_first_stake(as_python(stake), base_unit);
}

}  // namespace varnel
