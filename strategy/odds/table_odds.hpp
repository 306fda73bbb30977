// Varnel_Odds: its parameters, what it solves for and answers, shared with the search of
// the best base unit, which solves the same games side by side, and with the
// distributions, which take the same parameters.
#pragma once

#include <array>

#include "engine/chain.hpp"
#include "frame/module_function.hpp"
#include "frame/names.hpp"
#include "frame/progress.hpp"
#include "odds/exact_parameters.hpp"
#include "rules/money.hpp"
#include "rules/session_rules.hpp"

namespace varnel {

namespace names {
// The keys of the end labels' chances in the odds.
extern const Name Won, Lost, Tied, table_limit_label;
}  // namespace names

// The key of an end label's chance, interned, as the host receives the label.
const Name& end_label_key(SessionEnd end);

struct OddsArguments : LiveGameParameters, ProgressParameter {};
extern const ModuleFunction<OddsArguments> Varnel_Odds;

// Varnel_Odds on its arguments (their progress aside), telling `report` the share of its
// solve done: what Varnel_Best_Base_Unit runs while the name is still the module's own,
// there on the table's own limit, which is not refused below the first stake
// (`table_limit_given` false).
py::object table_odds_with(const OddsArguments& arguments, const Progress::Report& report,
                           bool table_limit_given);

// The values of an ended session: the chance of each label (in the order of the end
// labels), the net result (the final balance less the start), the spins played and the
// money staked.
namespace odds_value {
enum Component { won, lost, tied, table_limit, net_result, spins, staked, count };
static_assert(won == static_cast<int>(SessionEnd::won) &&
              lost == static_cast<int>(SessionEnd::lost) &&
              tied == static_cast<int>(SessionEnd::tied) &&
              table_limit == static_cast<int>(SessionEnd::table_limit));
}  // namespace odds_value
inline constexpr int odds_components = odds_value::count;

engine::Valuation<odds_components> odds_valuation();

// The odds as the host receives them, from the values of the start of a game that starts
// at this balance: the expected balance is the start balance plus the expected net
// result, correctly rounded.
py::object odds_answer(const std::array<double, odds_components>& values, const NativeNumber& start);
py::object odds_answer(const std::array<double, odds_components>& values, const HostNumber& start);

}  // namespace varnel
