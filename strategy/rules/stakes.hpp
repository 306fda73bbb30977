// The stakes of the progression, on either kind of money, and the check of the first
// stake.
#pragma once

#include "engine/stakes.hpp"
#include "rules/money.hpp"

namespace varnel {

using engine::doubled_up_stake;
using engine::fresh_stake;
using engine::stake_can_end_session;

// A first stake that cannot end a session is refused with ValueError before the first
// spin.
[[noreturn]] void refuse_first_stake(py::handle stake, py::handle base_unit);

template <class Money>
void check_first_stake(const Money& stake, py::handle base_unit) {
    if (!stake_can_end_session(stake)) refuse_first_stake(as_python(stake), base_unit);
}

}  // namespace varnel
