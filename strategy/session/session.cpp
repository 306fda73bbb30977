// Varnel_Strategy: one live session at a table, as set-up, a loop of passes and the end.
#include "session/session.hpp"

namespace varnel {

namespace names {
const Name sleep{"sleep"}, update_graph{"update_graph"}, keep_alive{"keep_alive"};
}  // namespace names

// play_session copies each of these fields into Session before set-up, and the later steps read
// Session alone, so a parameter added here needs its own copy there.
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
    // Runs before any stake is taken, so the entry shows the balance between spins. The spin
    // number moves only in settle_spin: a first pass that finds betting closed leaves the entry
    // for spin 0, and the next pass adds spin 0 again.
    record_statistics(s);
    // Kept for the test below, because spin_ended asks betting_open again and that later answer
    // says nothing about whether this pass placed bets.
    const bool placed = betting_open(s);
    if (placed) {
        // Placing comes before the stake is taken: click_at_base_unit receives the balance without
        // this stake deducted, and a refused chip breakdown throws with the balance untouched.
        place_bets(s);
        take_stake(s);
    }
    if (!spin_ended(s)) return;
    // Without bets there is no stake to pay back, so crediting spots or moving the progression
    // here would change the money for a spin that was not played.
    if (placed) settle_spin(s);
}

// Each call builds its own Session, so no money or progression carries over to the next. An error
// thrown by any step passes through here and skips end_session.
py::object play_session(PyObject* module, const StrategyArguments& arguments) {
    Session s;
    // The handle holds no reference of its own, so this Session must not outlive the call.
    s.module = module;
    auto parameter = [](py::handle value) { return py::borrow(value); };
    s.casino = parameter(arguments.casino);
    s.table = parameter(arguments.table);
    s.currency = parameter(arguments.currency);
    // The money values go in as given. In set_up the next three are rounded, while base_unit stays
    // as it is and the first stake is derived from it.
    s.base_unit = arguments.base_unit;
    s.initial_balance = arguments.initial_balance;
    s.goal = arguments.goal;
    s.max_loss = arguments.max_loss;
    s.number = parameter(arguments.number);
    s.to_addr = parameter(arguments.to_addr);
    s.version = parameter(arguments.version);
    s.liveStats = parameter(arguments.liveStats);

    // Must come first: another_pass reads the stake and max_color, and settling follows the
    // variant pointer, which is null until set_up fills it.
    set_up(s);
    while (another_pass(s)) play_pass(s);
    // Reached even when no pass ran, as when the first stake is already above max_color; the
    // statistics then hold one entry, spin 0 at the start balance.
    end_session(s);
    return py::none();
}

}  // namespace

// Nothing is cached: if the host rebinds Rondaro between two clicks, the second click goes to the
// new object.
py::object Session::rondaro(const Name& operation) const {
    return lookup(module, names::Rondaro).attr(operation);
}

// The first names::time is the module, the second its function. The duration is the difference of
// two such readings, so the start and the end must use the same clock.
py::object Session::now() const { return lookup(module, names::time).attr(names::time)(); }

// The number is passed on as it is: the 7 of wait_out_light arrives as an int, the pauses given as
// a double arrive as floats.
void Session::sleep(py::handle seconds) const {
    lookup(module, names::time).attr(names::sleep)(seconds);
}

// Needs live_window to exist, so callers test live_stats first, except open_live_window, which has
// just made it. During passes the lists are the session's own growing ones, not copies.
void refresh_live_window(const Session& s, py::handle spins, py::handle balances,
                         py::handle stake) {
    s.live_window.attr(names::update_graph)(names::display_name, spins, balances, stake);
    s.live_window.attr(names::keep_alive)();
}

// With a base unit of 1 the stake is 4, then 12 after one loss and 28 after two. place_bets
// reaches 12 as 3 on each spot: the 1 repeated, doubled to 2, plus 1 more.
constexpr ModuleFunction<StrategyArguments> Varnel_Strategy{
    "Varnel_Strategy", play_session,
    "Play one live session at the host's table and report it; return None at its end.\n"
    "\n"
    "Every spin a quarter of the stake goes on each of the variant's four spots: \"V1\"\n"
    "bets 1 to 18, even and the first two dozens, \"V2\" bets 19 to 36, odd and the last\n"
    "two dozens. After a lost spin the stake becomes twice the last stake plus four base\n"
    "units; after a won spin at or above the peak balance it returns to four base units;\n"
    "a won spin below the peak repeats the stake. The session stops at its goal, at its\n"
    "loss limit or when the next stake would pass the table's maximum colour bet, and\n"
    "hands its label (\"Won\", \"Lost\", \"Tied\" or \"Table Limit\", by the end rules) to the\n"
    "host's records and report e-mail. Each settled spin prints a line ``result:<n>``.\n"
    "\n"
    ":param casino: the host's own value (any object), passed unchanged to every table call.\n"
    ":param table: the host's own value, passed unchanged to every table call and looked up\n"
    "    in ``Rondaro.la_partage_tables()`` after a lost spin.\n"
    ":param currency: the host's own value, passed unchanged to ``find_best_combination``,\n"
    "    ``click_at_base_unit`` and the report e-mail.\n"
    ":param base_unit: money: the stake of one spot in a fresh bet, never rounded itself; the\n"
    "    first stake is ``round(4 * base_unit, 2)``.\n"
    ":param initial_balance: money: the start balance, rounded to 2 decimals at set-up.\n"
    ":param goal: money: the profit that wins the session, rounded to 2 decimals at set-up.\n"
    ":param max_loss: money: the loss that ends the session, rounded to 2 decimals at set-up.\n"
    "    The records receive the rounded values.\n"
    ":param number: the variant: a value equal to ``0`` (``0``, ``0.0``, ``False``) reads it\n"
    "    from the host's saved form, else a value equal to ``\"V1\"`` (the betting-window checks\n"
    "    receive ``\"even\"``) or ``\"V2\"`` (they receive ``\"odd\"``).\n"
    ":param to_addr: the report's recipient, passed unchanged as the e-mail's third value.\n"
    ":param version: the host's own value, passed unchanged to ``find_best_combination``,\n"
    "    ``click_at_base_unit``, ``click_at_repeat`` and ``click_at_double``.\n"
    ":param liveStats: any value; its truth, taken once after the light check, opens the live\n"
    "    statistics window (``Vistrel``).\n"
    ":raises ValueError: for a variant other than \"V1\" and \"V2\", before any table call (after\n"
    "    the form data has been read and emptied); for a first stake that is not above 0,\n"
    "    right after the money values are rounded, before the light check; for a chip\n"
    "    breakdown of the host's whose chips do not make ``round(base_unit, 2)`` in whole\n"
    "    cents, before any chip of it is selected, naming what they make, the base unit and\n"
    "    the table.\n"
    "\n"
    "Anything the host, a file or the arithmetic raises passes through unchanged, and an\n"
    "interrupted session saves and sends nothing."};

PyMethodDef Varnel_Strategy_entry() { return method<Varnel_Strategy>(); }

}  // namespace varnel
