// Varnel_Strategy: one live session at a table, as set-up, a loop of passes and the end.
#include "session/session.hpp"

namespace varnel {

namespace names {
const Name sleep{"sleep"}, update_graph{"update_graph"}, keep_alive{"keep_alive"};
}  // namespace names

struct StrategyArguments {
    VARNEL_PARAMETER(casino);
    VARNEL_PARAMETER(table);
    VARNEL_PARAMETER(currency);
    VARNEL_PARAMETER(base_unit);
    VARNEL_PARAMETER(initial_balance);
    VARNEL_PARAMETER(goal);
    VARNEL_PARAMETER(max_loss);
    VARNEL_PARAMETER(number);
    VARNEL_PARAMETER(to_addr);
    VARNEL_PARAMETER(version);
    VARNEL_PARAMETER(liveStats);
};

namespace {

// One pass. The stake is taken, and the spin settled, only when bets were placed; the
// waits for the end of the spin are made either way.
void play_pass(Session& s) {
    record_statistics(s);
    const bool placed = betting_open(s);
    if (placed) {
        place_bets(s);
        take_stake(s);
    }
    if (!spin_ended(s)) return;
    if (placed) settle_spin(s);
}

py::object play_session(PyObject* module, const StrategyArguments& arguments) {
    Session s;
    s.module = module;
    auto parameter = [](py::handle value) { return py::borrow(value); };
    s.casino = parameter(arguments.casino);
    s.table = parameter(arguments.table);
    s.currency = parameter(arguments.currency);
    s.base_unit = arguments.base_unit;
    s.initial_balance = arguments.initial_balance;
    s.goal = arguments.goal;
    s.max_loss = arguments.max_loss;
    s.number = parameter(arguments.number);
    s.to_addr = parameter(arguments.to_addr);
    s.version = parameter(arguments.version);
    s.liveStats = parameter(arguments.liveStats);

    set_up(s);
    while (another_pass(s)) play_pass(s);
    end_session(s);
    return py::none();
}

}  // namespace

py::object Session::rondaro(const Name& operation) const {
    return lookup(module, names::Rondaro).attr(operation);
}

py::object Session::now() const { return lookup(module, names::time).attr(names::time)(); }

void Session::sleep(py::handle seconds) const {
    lookup(module, names::time).attr(names::sleep)(seconds);
}

void refresh_live_window(const Session& s, py::handle spins, py::handle balances,
                         py::handle stake) {
    s.live_window.attr(names::update_graph)(names::display_name, spins, balances, stake);
    s.live_window.attr(names::keep_alive)();
}

constexpr ModuleFunction<StrategyArguments> Varnel_Strategy{
    "Varnel_Strategy", play_session,
    "Play one live session at the host's table and report it; return None at its end.\n\n"
    "Every spin a quarter of the stake goes on each of the variant's four spots: 'V1'\n"
    "bets 1 to 18, even and the first two dozens, 'V2' bets 19 to 36, odd and the last\n"
    "two dozens. With number 0 the variant is read from the host's saved form. The\n"
    "session stops at its goal, at its loss limit or at the table's maximum colour bet."};

PyMethodDef Varnel_Strategy_entry() { return method<Varnel_Strategy>(); }

}  // namespace varnel
