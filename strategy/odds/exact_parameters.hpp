// The parameters the exact functions share, each declared once: the four money values
// of a session, the live game's six values (those and the table's maximum colour bet
// and La Partage rule), and the host's progress callable. Every money value must be a
// number that is not NaN; the balance, the goal and the loss limit must not be negative.
#pragma once

#include "frame/arguments.hpp"

namespace varnel {

struct ExactMoneyParameters {
    VARNEL_PARAMETER(base_unit, money);
    VARNEL_PARAMETER(initial_balance, amount);
    VARNEL_PARAMETER(goal, amount);
    VARNEL_PARAMETER(max_loss, amount);
};

struct LiveGameParameters : ExactMoneyParameters {
    VARNEL_PARAMETER(max_color, money);
    VARNEL_PARAMETER(la_partage);
};

struct ProgressParameter {
    VARNEL_KEYWORD_ONLY(progress, callable_or_none);
};

}  // namespace varnel
