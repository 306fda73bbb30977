// Varnel_Outcomes: the exact distribution of the final balance of one live session on a
// fair wheel, in the game of Varnel_Odds: the chain of that game, and the chance of
// ending at each of its positions by one forward pass from the start.
#include "odds/outcomes.hpp"

#include "engine/session_outcomes.hpp"
#include "frame/progress.hpp"
#include "odds/solve_progress.hpp"
#include "odds/table_odds.hpp"
#include "frame/module_function.hpp"

namespace varnel {

// Declared ahead because the functions below read its name while its own definition needs
// session_distribution. The extern also gives the constant external linkage, which a const at
// namespace scope lacks by default.
extern const ModuleFunction<OddsArguments> Varnel_Outcomes;

namespace {

// Builds the game in one money type, refuses it if it cannot be solved, runs the engine's pass
// over it and converts what that finds into Python tuples.
template <class Money>
py::object outcomes_of(const OddsArguments& arguments, const Progress::Report& report) {
    const engine::Game<Money> game = outcomes::live_game<Money>(arguments);
    // Runs after live_game, so a bad first stake is reported before a table limit below it, and
    // before the engine, so refused arguments cost no solve.
    outcomes::check_live_game(Varnel_Outcomes.name, game, arguments);
    const auto found = exact::on_engine<Money>(
        Varnel_Outcomes.name, exact::solve_progress(game, report),
        [&](const engine::Ticker& tick) { return engine::session_outcomes(game, tick); });
    py::list listed;
    // The engine's order is kept as it comes: nothing is sorted here, so the ascending order
    // promised to callers rests on session_outcomes. A chance of 0.25 is listed as 25.0, and the
    // label is the same Name that keys the dict of the odds.
    for (const engine::SessionOutcome<Money>& outcome : found)
        listed.append(py::make_tuple(outcomes::balance_object(outcome.final_balance),
                                     py::handle(end_label_key(outcome.label)),
                                     outcome.chance * 100.0));
    return listed;
}

py::object session_distribution(PyObject*, const OddsArguments& arguments) {
    Progress progress(arguments.progress);
    const Progress::Report report = progress.part(0.0, 1.0);
    // The five money values together choose the number type. The lambda uses only the type of
    // `kind`, not its value. La Partage is left out because only its truth is read.
    py::object listed = exact::with_money(
        {arguments.base_unit, arguments.initial_balance, arguments.goal, arguments.max_loss,
         arguments.max_color},
        [&](auto kind) { return outcomes_of<decltype(kind)>(arguments, report); });
    // Reached only when the list is complete: an error leaves by exception before it, so a failed
    // call is not reported as finished.
    progress.finish();
    return listed;
}

}  // namespace

// The name given here is also the one that the checks and the engine's errors above report,
// through Varnel_Outcomes.name.
constexpr ModuleFunction<OddsArguments> Varnel_Outcomes{
    "Varnel_Outcomes", session_distribution,
    "Return the exact distribution of the final balance of one live session on a fair wheel,\n"
    "in the game of Varnel_Odds: a list of (final_balance, label, chance) tuples, one per\n"
    "final balance and label, in ascending order of final balance, chances in percent.\n"
    "\n"
    "The game is that of :func:`Varnel_Odds` with the same arguments, which mean the same:\n"
    "the same rules, table and size limit. Every final balance and label that a session can\n"
    "end with is listed once (a balance that ends under two labels, in the order \"Won\",\n"
    "\"Lost\", \"Tied\", \"Table Limit\"), each chance a ``float`` above 0, all together 100; each\n"
    "label's chances add up to its chance in the odds, and the mean final balance is their\n"
    "``\"expected_balance\"``, both up to the rounding of a double. The final balance is the\n"
    "session's money as the session rounds it: a ``float`` for ``int`` and ``float`` money\n"
    "values (``140.0``), the money's own type for others (``Decimal('40.00')``, a\n"
    "``Fraction``). A zero at a La Partage table adds its refund without rounding the balance\n"
    "again, so a float balance that ends there can lie a last digit off its cent\n"
    "(``20.900000000000002``), as the live session's own does.\n"
    "\n"
    ":raises TypeError, ValueError: where :func:`Varnel_Odds` raises them, with the same\n"
    "    errors under this function's name.",
    "the work"};

PyMethodDef Varnel_Outcomes_entry() { return method<Varnel_Outcomes>(); }

}  // namespace varnel
