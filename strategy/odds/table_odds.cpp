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
#include "frame/module_function.hpp"

namespace varnel {

namespace names {
// The keys are taken from the end rules' own labels, so the dict's keys cannot drift from the
// labels that sessions are given.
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

// Solves one game in the chosen money type: build it, refuse what cannot be solved, run the
// engine, then turn the component values into the dict. Its errors carry the name of Varnel_Odds
// whichever caller came through table_odds_with.
template <class Money>
py::object odds_of(const OddsArguments& arguments, const Progress::Report& report,
                   bool table_limit_given) {
    const engine::Game<Money> game = outcomes::live_game<Money>(arguments);
    // Without a given table limit, the limit is not compared with the first stake and only the
    // bounds are checked. With a base unit of 5 the first stake is 20, so a max_color of 15 is
    // refused here when the limit counts as given, and passes this step when it does not.
    if (table_limit_given)
        outcomes::check_live_game(Varnel_Odds.name, game, arguments);
    else
        check_bounded(Varnel_Odds.name, game);
    // The component count is passed to the progress as well as to the solve, so that the final
    // pass is weighed as one over several values (1.1 per state instead of 1.0).
    const auto v = on_engine<Money>(Varnel_Odds.name, solve_progress(game, report, odds_components),
                                    [&](const engine::Ticker& tick) {
                                        return solve_game<Money, odds_components>(game, odds_valuation(), tick);
                                    });
    // The net result is counted from the balance at which play starts, so that balance is the one
    // to add it to.
    return odds_answer(v, game.start_balance);
}

py::object table_odds(PyObject*, const OddsArguments& arguments) {
    Progress progress(arguments.progress);
    // The one solve has the whole range of the progress. If it throws, finish() is skipped and the
    // call is not reported as done.
    py::object odds = table_odds_with(arguments, progress.part(0.0, 1.0), true);
    progress.finish();
    return odds;
}

}  // namespace

// The enum's value is used directly as the index, without a range check. A new or reordered
// SessionEnd therefore needs the same change in end_label_keys, or chances would appear under the
// wrong label.
const Name& end_label_key(SessionEnd end) { return *end_label_keys[static_cast<int>(end)]; }

// Tells the engine what to add up, so that one solve yields all the odds. The session ends take
// the components from 0 up, in enum order, and odds_value names the places of the other three.
// odds_dict reads them back by the same indices, so the two must change together.
engine::Valuation<odds_components> odds_valuation() {
    engine::Valuation<odds_components> values;
    // Each ending is worth 1 in its own component, so the expected value of that component is the
    // chance of that ending. If 3 of 8 equally likely courses end as won, the won component comes
    // to 0.375.
    for (int end = 0; end < session_end_count; ++end) values.ended[end][end] = 1.0;
    // With a weight of 1 the component is the expected net result in money. The start balance is
    // added later, in odds_answer.
    values.per_net_result[odds_value::net_result] = 1.0;
    // Counting 1 for each spin makes the expected total the expected number of spins; the stakes
    // below are summed in money in the same way.
    values.per_spin[odds_value::spins] = 1.0;
    values.per_stake[odds_value::staked] = 1.0;
    return values;
}

namespace {

// Writes the chances first and then the three expectations, which is also the order in which a
// caller iterates over the dict. A chance of 0.375 becomes 37.5. The expected balance is passed in
// ready-made because adding the start balance differs by money type.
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
    // A start of 100.0 with an expected net result of -2.5 gives 97.5.
    return odds_dict(v, start.value + v[odds_value::net_result]);
}

// The host's money may be a type such as Decimal, which Python refuses to add to a float, so
// sum_double forms the sum and returns it as the double that the dict holds.
py::object odds_answer(const std::array<double, odds_components>& v, const HostNumber& start) {
    return odds_dict(v, exact::sum_double(start, v[odds_value::net_result], exact::ExactTypes()));
}

// The entry for callers that hold their own progress: it reports shares through `report` but does
// not finish the progress, which stays with the caller.
py::object table_odds_with(const OddsArguments& arguments, const Progress::Report& report,
                           bool table_limit_given) {
    // The number type is settled once, from all five money values, so a game never mixes native
    // and host arithmetic. max_color takes part even when the table limit does not count as given,
    // as the game still holds it.
    return with_money(
        {arguments.base_unit, arguments.initial_balance, arguments.goal, arguments.max_loss,
         arguments.max_color},
        [&](auto kind) { return odds_of<decltype(kind)>(arguments, report, table_limit_given); });
}

constexpr ModuleFunction<OddsArguments> Varnel_Odds{
    "Varnel_Odds", table_odds,
    "Return the exact odds of a live session on a fair wheel, at a table with this maximum\n"
    "colour bet and La Partage rule that always lets it bet: each outcome's chance in percent\n"
    "('Won', 'Lost', 'Tied', 'Table Limit'), expected_balance, expected_spins, expected_staked.\n"
    "\n"
    "The game is the live session's, by the money rules of its settlement: the start values\n"
    "but the base unit rounded to 2 decimals, the stake taken and rounded, every credit\n"
    "rounded; at a La Partage table zero refunds a quarter of the stake (half of its two\n"
    "even-chance quarters), rounded, and is then played as a loss. The session stops at its\n"
    "goal, at its loss limit or when the next stake exceeds ``max_color``, and each ending is\n"
    "labelled by the end rules (:doc:`/labels`). Its arguments are refused before any work,\n"
    "in the order of :ref:`exact-errors`.\n"
    "\n"
    ":param base_unit: money: the stake of one spot in a fresh bet; the first stake is\n"
    "    ``round(4 * base_unit, 2)``.\n"
    ":param initial_balance: money: the start balance, at least 0.\n"
    ":param goal: money: the profit at which the session stops as won, at least 0.\n"
    ":param max_loss: money: the loss at which the session stops, at least 0.\n"
    ":param max_color: money: the table's maximum colour bet, at least the first stake;\n"
    "    ``float(\"inf\")`` for none.\n"
    ":param la_partage: any value; its truth, taken first, says whether zero refunds a\n"
    "    quarter of the stake.\n"
    ":returns: a ``dict`` of floats: ``\"Won\"``, ``\"Lost\"``, ``\"Tied\"`` and ``\"Table Limit\"``,\n"
    "    each outcome's chance in percent (together 100), then ``\"expected_balance\"``, the\n"
    "    expected final balance, ``\"expected_spins\"``, the expected number of settled spins,\n"
    "    and ``\"expected_staked\"``, the expected total stake.\n"
    ":raises TypeError: for a money value that is not a number, or a ``progress`` that is\n"
    "    neither callable nor ``None``.\n"
    ":raises ValueError: for a money value that is NaN, a negative ``initial_balance``,\n"
    "    ``goal`` or ``max_loss``, each naming the function and the parameter; for a first\n"
    "    stake that is not above 0 (:ref:`first-stake`); for a ``max_color`` below the first\n"
    "    stake, at which no session can bet; and for money values that have no exact solve or\n"
    "    whose session may never end.\n"
    ":raises SizeLimitError: for money values beyond the size limits (:ref:`size-limit`),\n"
    "    and for an infinite ``goal`` or ``max_loss`` of a session that plays, named as\n"
    "    infinite.",
    "the work"};

PyMethodDef Varnel_Odds_entry() { return method<Varnel_Odds>(); }

}  // namespace varnel
