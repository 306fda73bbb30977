// The stakes of the progression, on either kind of money, and the checks of the first
// stake and of a table limit against it.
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

// A table limit below the first stake lets no session bet: a function that takes it as
// its argument `max_color` refuses it with ValueError before any work.
[[noreturn]] void refuse_table_limit(const char* function, py::handle stake, py::handle base_unit,
                                     py::handle max_color);

template <class Money>
void check_table_limit(const char* function, const Money& max_color, const Money& base_unit,
                       py::handle base_unit_argument, py::handle max_color_argument) {
    const Money stake = fresh_stake(base_unit);
    if (max_color < stake)
        refuse_table_limit(function, as_python(stake), base_unit_argument, max_color_argument);
}

}  // namespace varnel
