// Varnel_Exact_Percentage: the exact chance that Varnel_Simulator answers "yes" when
// every number 0 to 36 comes up with chance 1/37, in the simulator's own game: its
// arithmetic on the values as passed, float rounding included.
#include "frame/progress.hpp"
#include "odds/exact_solve.hpp"
#include "odds/solve_progress.hpp"
#include "rules/session_rules.hpp"
#include "rules/stakes.hpp"
#include "odds/exact_parameters.hpp"
#include "frame/module_function.hpp"

namespace varnel {

// Joins both parameter sets in one object, so the body reads the four money values and the
// progress callable from the same argument.
struct ExactMoneyValues : ExactMoneyParameters, ProgressParameter {};
// Declared ahead because the body below needs its name for refusals, while its definition needs
// the body. The extern also gives this const object external linkage.
extern const ModuleFunction<ExactMoneyValues> Varnel_Exact_Percentage;

namespace {

using namespace exact;

template <class Money>
py::object exact_percentage_of(const ExactMoneyValues& money, const Progress::Report& report) {
    // The initializers are positional. The nullopt leaves out the table limit, the false turns off
    // the refund on zero, and the last value is the start balance, here equal to the initial one.
    engine::Game<Money> game{simulator_rules,
                           money_of<Money>(money.base_unit),
                           money_of<Money>(money.initial_balance),
                           money_of<Money>(money.goal),
                           money_of<Money>(money.max_loss),
                           std::nullopt,
                           false,
                           money_of<Money>(money.initial_balance)};
    // Runs before the size check, so a bad stake is reported first: a base unit of 0.001 gives
    // round(0.004, 2), which is 0.0 and not above 0.
    check_first_stake(fresh_stake(game.base_unit), money.base_unit);
    // Catches only an infinite goal or loss limit whose estimated size exceeds the limits; a
    // finite game that is too large is refused through on_engine.
    check_bounded(Varnel_Exact_Percentage.name, game);
    // The simulator answers "yes" exactly where the session ends as won.
    engine::Valuation<1> reached_goal;
    // Every other entry stays 0, so the start's expected value is the chance of a won ending.
    reached_goal.ended[static_cast<int>(SessionEnd::won)][0] = 1.0;
    // For native money the lambda runs with the interpreter's lock released, so it must not touch
    // Python objects.
    const auto chance = on_engine<Money>(Varnel_Exact_Percentage.name, solve_progress(game, report),
                                         [&](const engine::Ticker& tick) {
                                             return solve_game<Money, 1>(game, reached_goal, tick);
                                         });
    // The Python float is made only after on_engine returns, when the lock is held again; a chance
    // of 0.25 becomes 25.0.
    return py::float_(chance[0] * 100.0);
}

py::object exact_percentage(PyObject*, const ExactMoneyValues& money) {
    Progress progress(money.progress);
    const Progress::Report report = progress.part(0.0, 1.0);
    // The argument kind serves only for its type. One value that is not native, such as a Decimal
    // goal, puts all four on the host's arithmetic.
    py::object chance =
        with_money({money.base_unit, money.initial_balance, money.goal, money.max_loss},
                   [&](auto kind) { return exact_percentage_of<decltype(kind)>(money, report); });
    // Reached only when the solve succeeds, since a refusal leaves by exception.
    progress.finish();
    return chance;
}

}  // namespace

constexpr ModuleFunction<ExactMoneyValues> Varnel_Exact_Percentage{
    "Varnel_Exact_Percentage", exact_percentage,
    "Return the exact chance, in percent, that Varnel_Simulator answers \"yes\" with these\n"
    "money values when every number 0 to 36 is equally likely: the value Varnel_Percentage\n"
    "approaches as its number of sessions grows.\n"
    "\n"
    "The game is the simulator's, played with its own arithmetic: the states are the very\n"
    "values that :func:`~Varnel.Varnel_Simulator` computes, float rounding included (``0.3 -\n"
    "0.1`` is ``0.19999999999999998`` in both), from the start values as passed, unrounded,\n"
    "with no table limit and no refund on zero. The chance is a ``float``, exact up to the\n"
    "rounding of a double; the solve draws no spin and calls nothing but ``progress``.\n"
    "\n"
    ":param base_unit: money: the stake of one spot in a fresh bet; the first stake is\n"
    "    ``round(4 * base_unit, 2)``.\n"
    ":param initial_balance: money: the start balance.\n"
    ":param goal: money: the profit at which the session stops as won.\n"
    ":param max_loss: money: the loss at which the session stops.\n"
    ":raises TypeError: for a money value that is not a number, or a ``progress`` that is\n"
    "    neither callable nor ``None``.\n"
    ":raises ValueError: for a first stake that is not above 0, for money values beyond the\n"
    "    size limit, and for money values that have no exact solve or whose session may never\n"
    "    end; in that order, before any work (:ref:`exact-errors`).",
    "the work"};

PyMethodDef Varnel_Exact_Percentage_entry() { return method<Varnel_Exact_Percentage>(); }

}  // namespace varnel
