// One live session of the strategy: its state, the two variants as data, and the
// steps that set-up, the passes and the end are made of.
#pragma once

#include <array>

#include "frame/names.hpp"
#include "rules/money.hpp"
#include "rules/session_rules.hpp"
#include "varnel.hpp"

namespace varnel {

struct Session;

namespace names {
// `os.getenv`, asked at set-up and at the end.
extern const Name getenv;
}  // namespace names

// One click of a spot sequence: a table operation, with the dozen it takes (0: none).
struct SpotClick {
    const Name& operation;
    int dozen;
};

// A variant: its code as the host's form stores it, the `condition` the betting-window
// checks receive, the four spot clicks in order, and the number sets that pay: two
// even-money spots, then the two dozens.
struct Variant {
    const char* code;
    const char* condition;
    std::array<SpotClick, 4> spots;
    std::array<py::list Session::*, 2> even_money;
    std::array<py::list Session::*, 2> dozens;
};

// The state of one call of Varnel_Strategy. Money values stay the host's own numbers,
// so the arithmetic and the rounding are those of their type.
struct Session {
    py::handle module;

    // The parameters; `initial_balance`, `goal` and `max_loss` are rounded at set-up.
    py::object casino, table, currency;
    HostNumber base_unit, initial_balance, goal, max_loss;
    py::object number, to_addr, version, liveStats;
    bool live_stats = false;  // the truth of `liveStats`, taken when the window is made

    py::object start;
    const Variant* variant = nullptr;
    py::object condition;
    py::list Even, Odd, Low, High, First_Dozen, Second_Dozen, Third_Dozen;
    py::object max_bets;
    HostNumber max_color;
    py::object screen_width, screen_height;

    // The balance, the peak and the stake.
    SpinMoney<HostNumber> money;
    // How the next spin's bets are placed, as the progression moved after the last.
    Placement placement = Placement::base;
    Py_ssize_t spin = 1;
    py::list spins, balances;
    py::object live_window;
    // The host's `result`: the winning number of the last settled spin, then the
    // session's outcome label.
    py::object winning_number, outcome;

    // `Rondaro.<operation>` as the namespace binds Rondaro now.
    py::object rondaro(const Name& operation) const;
    // The namespace's `time.time()`, and a pause through its `time.sleep`.
    py::object now() const;
    void sleep(py::handle seconds) const;
    void sleep(double seconds) const { sleep(py::float_(seconds)); }
};

// Shows the statistics in the live window and keeps it alive.
void refresh_live_window(const Session& s, py::handle spins, py::handle balances,
                         py::handle stake);

// Set-up, from the start time to the open live window.
void set_up(Session& s);

// A pass of the loop, in its order.
bool another_pass(const Session& s);
void record_statistics(Session& s);
bool betting_open(const Session& s);
void place_bets(const Session& s);
void take_stake(Session& s);
bool spin_ended(const Session& s);
void settle_spin(Session& s);

// The end: the last statistics entry, the label, the records, the e-mail, the window.
void end_session(Session& s);

}  // namespace varnel
