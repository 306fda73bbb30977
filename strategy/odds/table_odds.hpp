// What Varnel_Odds solves for and answers, shared with the search of the best base unit,
// which solves the same games side by side.
#pragma once

#include <array>

#include "engine/chain.hpp"
#include "rules/session_rules.hpp"
#include "varnel.hpp"

namespace varnel {

// The values of an ended session: the chance of each label (in the order of the end
// labels), the final balance, the spins played and the money staked.
namespace odds_value {
enum Component { won, lost, tied, table_limit, final_balance, spins, staked, count };
static_assert(won == static_cast<int>(SessionEnd::won) &&
              lost == static_cast<int>(SessionEnd::lost) &&
              tied == static_cast<int>(SessionEnd::tied) &&
              table_limit == static_cast<int>(SessionEnd::table_limit));
}  // namespace odds_value
inline constexpr int odds_components = odds_value::count;

engine::Valuation<odds_components> odds_valuation();

// The odds as the host receives them, from the values of the start.
py::object odds_answer(const std::array<double, odds_components>& values);

}  // namespace varnel
