// The money rules of every session, on either kind of money, as the module's sessions
// play them: the engine's, by their names here.
#pragma once

#include "engine/session_rules.hpp"
#include "rules/money.hpp"
#include "rules/stakes.hpp"

namespace varnel {

using engine::Credit;
using engine::credit_winning_spots;
using engine::end_label;
using engine::end_labels;
using engine::label_of;
using engine::live_rules;
using engine::may_continue;
using engine::move_progression;
using engine::Placement;
using engine::refund_quarter;
using engine::session_end_count;
using engine::SessionEnd;
using engine::SessionRules;
using engine::simulator_rules;
using engine::SpinMoney;
using engine::take_stake;
using engine::within_table_limit;

}  // namespace varnel
