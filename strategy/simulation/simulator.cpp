// Varnel_Simulator: one Varnel session played offline on the host's random spins,
// always on the layout 1 to 18, even, first and second dozen.
//
// Two paths play the same session rules. The generic path does every
// operation through the interpreter's number protocol on the values as passed, so any
// number type gets its own arithmetic, comparisons and round(). The native path does
// the same operations on native numbers, for exact floats and for whole numbers small
// enough that a double holds every value the session computes from them exactly; a
// session whose whole numbers grow past that continues on the generic path from the
// same state.
#include "simulation/simulator.hpp"

#include "frame/fast_call.hpp"
#include "frame/interpreter_turns.hpp"
#include "rules/money.hpp"
#include "rules/session_rules.hpp"
#include "rules/spots.hpp"

namespace varnel {

namespace names {
const Name yes{"yes"}, no{"no"};
}  // namespace names

namespace {


// One simulated session: its arguments, the host's spins and the spots.
struct SimulatedSession {
    PyObject* module;
    const MoneyValues& money;
    SessionsContext& context;
    Spots spots;

    // Oddsmere.spin_wheel(): both names are found anew for every spin, so a rebinding
    // made by the host, even during the session, applies from the next spin on. A
    // session has no limit on its spins; the interpreter gets its turns between them.
    py::object spin() {
        context.turns.take();
        return steal_or_throw(
            context.calls.call_without_arguments(context.spin_wheel.find(module).ptr()));
    }
};

// ---------------------------------------------------------------------------------
// The generic path

// Plays from the continuation test on, with the state given, and tells whether the
// session ended at or above its goal.
bool play_generic(SimulatedSession& session, SpinMoney<HostNumber> money) {
    const HostNumber base_unit = session.money.base_unit,
                     initial_balance = session.money.initial_balance, goal = session.money.goal,
                     max_loss = session.money.max_loss;

    while (may_continue(money, initial_balance, goal, max_loss)) {
        const py::object result = session.spin();
        take_stake(money, simulator_rules);
        const int hits = credit_winning_spots(
            money, [&](Credit credit) { return session.spots.wins(credit, result.ptr()); });
        move_progression(money, base_unit, hits, simulator_rules, [] { return false; });
    }
    return money.balance >= initial_balance + goal;
}

bool play_generic(SimulatedSession& session) {
    const HostNumber initial_balance = session.money.initial_balance;
    const HostNumber bet_amount = fresh_stake(HostNumber(session.money.base_unit));
    check_first_stake(bet_amount, session.money.base_unit);
    return play_generic(session, {initial_balance, initial_balance, bet_amount});
}

// ---------------------------------------------------------------------------------
// The native path

struct NativeMoneyValues {
    NativeNumber base_unit, initial_balance, goal, max_loss;
};

bool to_native(const MoneyValues& money, NativeMoneyValues& native) {
    return varnel::to_native(money.base_unit.ptr(), native.base_unit) &&
           varnel::to_native(money.initial_balance.ptr(), native.initial_balance) &&
           varnel::to_native(money.goal.ptr(), native.goal) &&
           varnel::to_native(money.max_loss.ptr(), native.max_loss);
}

bool play_native(SimulatedSession& session, const NativeMoneyValues& values) {
    SpinMoney<NativeNumber> money{values.initial_balance, values.initial_balance,
                                  fresh_stake(values.base_unit)};
    check_first_stake(money.bet_amount, session.money.base_unit);

    for (;;) {
        if (!fits_native(money.balance) || !fits_native(money.bet_amount))
            return play_generic(session,
                                {as_python(money.balance), as_python(money.peak),
                                 as_python(money.bet_amount)});
        if (!may_continue(money, values.initial_balance, values.goal, values.max_loss)) break;

        const Outcome outcome = session.spots.outcome(session.spin().ptr());
        take_stake(money, simulator_rules);
        const int hits =
            credit_winning_spots(money, [&](Credit credit) { return outcome.wins(credit); });
        move_progression(money, values.base_unit, hits, simulator_rules, [] { return false; });
    }
    return money.balance >= values.initial_balance + values.goal;
}

py::object simulate(PyObject* module, const MoneyValues& money) {
    SessionsContext context;
    return py::borrow(session_reaches_goal(module, money, context) ? names::yes : names::no);
}

}  // namespace

bool session_reaches_goal(PyObject* module, const MoneyValues& money, SessionsContext& context) {
    SimulatedSession session{module, money, context, {}};
    NativeMoneyValues native;
    if (to_native(money, native)) return play_native(session, native);
    return play_generic(session);
}

constexpr ModuleFunction<MoneyValues> Varnel_Simulator{
    "Varnel_Simulator", simulate,
    "Play one Varnel session on spins drawn by Oddsmere.spin_wheel and return \"yes\" when\n"
    "it ended at or above initial_balance + goal, \"no\" otherwise.\n"
    "\n"
    "The four money values are used as passed, none rounded; the layout is always that of\n"
    "\"V1\", zero loses the whole stake and there is no table limit.\n"
    "``Oddsmere.spin_wheel()`` is called once per spin, found anew for each spin, and\n"
    "nothing else of the host; a spin's value is compared by equality with the numbers 1\n"
    "to 36, so anything else (0, 37, a string) wins nothing.\n"
    "\n"
    "Raises the first-stake ``ValueError`` before any spin, and whatever ``spin_wheel``\n"
    "raises."};

PyMethodDef Varnel_Simulator_entry() { return method<Varnel_Simulator>(); }

}  // namespace varnel
