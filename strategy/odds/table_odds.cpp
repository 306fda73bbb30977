// Varnel_Odds: the exact odds of the live session's game on a fair wheel, at a table
// that always lets the session bet: its start values rounded, every stake and credit
// rounded, a quarter back on zero at a La Partage table, a stop at the table's maximum
// colour bet, and its outcome labels.
#include "frame/progress.hpp"
#include "odds/exact_solve.hpp"
#include "odds/outcomes.hpp"
#include "odds/solve_progress.hpp"
#include "odds/table_odds.hpp"
#include "rules/session_rules.hpp"
#include "rules/stakes.hpp"
#include "varnel.hpp"

namespace varnel {

namespace names {
const Name Won{label_of(SessionEnd::won)}, Lost{label_of(SessionEnd::lost)},
    Tied{label_of(SessionEnd::tied)}, table_limit_label{label_of(SessionEnd::table_limit)};
const Name expected_balance{"expected_balance"}, expected_spins{"expected_spins"},
    expected_staked{"expected_staked"};
}  // namespace names

namespace {

using namespace exact;

// The keys of the end labels' chances, in the order of the end labels.
const Name* const end_label_keys[session_end_count] = {&names::Won, &names::Lost, &names::Tied,
                                                       &names::table_limit_label};

template <class Money>
py::object odds_of(const OddsArguments& arguments, const Progress::Report& report) {
    const engine::Game<Money> game = outcomes::live_game<Money>(arguments);
    const auto v = on_engine<Money>(Varnel_Odds.name, solve_progress(game, report, odds_components),
                                    [&](const engine::Ticker& tick) {
                                        return solve_game<Money, odds_components>(game, odds_valuation(), tick);
                                    });
    return odds_answer(v, game.start_balance);
}

py::object table_odds(PyObject*, const OddsArguments& arguments) {
    Progress progress(arguments.progress);
    py::object odds = table_odds_with(arguments, progress.part(0.0, 1.0));
    progress.finish();
    return odds;
}

}  // namespace

const Name& end_label_key(SessionEnd end) { return *end_label_keys[static_cast<int>(end)]; }

engine::Valuation<odds_components> odds_valuation() {
    engine::Valuation<odds_components> values;
    for (int end = 0; end < session_end_count; ++end) values.ended[end][end] = 1.0;
    values.per_net_result[odds_value::net_result] = 1.0;
    values.per_spin[odds_value::spins] = 1.0;
    values.per_stake[odds_value::staked] = 1.0;
    return values;
}

namespace {

py::object odds_dict(const std::array<double, odds_components>& v, double expected_balance) {
    py::dict odds;
    for (int end = 0; end < session_end_count; ++end)
        odds.set(py::handle(*end_label_keys[end]), v[end] * 100.0);
    odds.set(py::handle(names::expected_balance), expected_balance);
    odds.set(py::handle(names::expected_spins), v[odds_value::spins]);
    odds.set(py::handle(names::expected_staked), v[odds_value::staked]);
    return odds;
}

}  // namespace

// A native start balance is an exact double: the sum of two doubles is correctly rounded.
py::object odds_answer(const std::array<double, odds_components>& v, const NativeNumber& start) {
    return odds_dict(v, start.value + v[odds_value::net_result]);
}

py::object odds_answer(const std::array<double, odds_components>& v, const HostNumber& start) {
    return odds_dict(v, exact::sum_double(start, v[odds_value::net_result], exact::ExactTypes()));
}

py::object table_odds_with(const OddsArguments& arguments, const Progress::Report& report) {
    return with_money(
        {arguments.base_unit, arguments.initial_balance, arguments.goal, arguments.max_loss,
         arguments.max_color},
        [&](auto kind) { return odds_of<decltype(kind)>(arguments, report); });
}

constexpr ModuleFunction<OddsArguments> Varnel_Odds{
    "Varnel_Odds", table_odds,
    "Return the exact odds of a live session on a fair wheel, at a table with this maximum\n"
    "colour bet and La Partage rule that always lets it bet: each outcome's chance in percent\n"
    "('Won', 'Lost', 'Tied', 'Table Limit'), expected_balance, expected_spins, expected_staked.",
    "the work"};

PyMethodDef Varnel_Odds_entry() { return method<Varnel_Odds>(); }

}  // namespace varnel
