// What a pass does with money and state: the statistics at the top of the pass, the
// stake taken for the bets placed, the waits for the spin's end, the winning spots
// credited, the La Partage refund on zero and the progression to the next stake.
#include "rounding.hpp"
#include "session.hpp"

namespace varnel {

namespace {

const Name bet_time_closed_{"bet_time_closed"}, result_check_{"result_check"},
    la_partage_tables_{"la_partage_tables"};

bool contains(py::handle collection, py::handle item) {
    const int found = PySequence_Contains(collection.ptr(), item.ptr());
    if (found < 0) throw_python_error();
    return found == 1;
}

void print_result(const Session& s) {
    py::object text = py::str("result:") + steal_or_throw(PyObject_Str(s.result.ptr()));
    lookup(s.module, names::print)(text);
}

// A winning spot returns its stake and its win: half the spin's stake for an
// even-money spot, three quarters for the winning dozen.
void credit(Session& s, py::handle returned, int& hits) {
    s.balance = round2(s.balance + returned);
    ++hits;
}

int credit_winning_spots(Session& s) {
    int hits = 0;
    for (py::list Session::*spot : s.variant->even_money)
        if (contains(s.*spot, s.result)) credit(s, s.bet_amount / py::int_(2), hits);
    const auto [dozen_a, dozen_b] = s.variant->dozens;
    if (contains(s.*dozen_a, s.result) || contains(s.*dozen_b, s.result))
        credit(s, py::int_(3) * s.bet_amount / py::int_(4), hits);
    return hits;
}

py::object fresh_stake(const Session& s) { return round2(py::int_(4) * s.base_unit); }

py::object doubled_up_stake(const Session& s) {
    return round2(py::int_(2) * s.bet_amount + py::int_(4) * s.base_unit);
}

bool refunds_zero(const Session& s) {
    return contains(s.rondaro(la_partage_tables_)(), s.table) && equals(s.result, py::int_(0));
}

// A won spin at or above the peak starts afresh; below it, the same bets go again; a
// lost spin doubles up, after a quarter of the stake came back on a La Partage zero.
void move_progression(Session& s, int hits) {
    if (hits >= 2 && compare(s.balance, s.initial_balance_1, Py_GE)) {
        s.initial_balance_1 = s.balance;
        s.bet_amount = fresh_stake(s);
        s.double_ = false;
        s.repeat = false;
    } else if (hits >= 2 && compare(s.balance, s.initial_balance_1, Py_LT)) {
        s.double_ = false;
        s.repeat = true;
    } else {
        // The refund is added as rounded; the balance itself is not rounded again.
        if (refunds_zero(s)) s.balance = s.balance + round2(s.bet_amount / py::int_(4));
        s.bet_amount = doubled_up_stake(s);
        s.double_ = true;
        s.repeat = true;
    }
}

}  // namespace

void record_statistics(Session& s) {
    s.spins.append(s.spin - 1);
    s.balances.append(s.balance);
    if (s.live_stats) refresh_live_window(s, s.spins, s.balances, round2(s.bet_amount));
}

void take_stake(Session& s) { s.balance = round2(s.balance - s.bet_amount); }

// The spin has ended once its betting window has closed and betting is open again.
bool spin_ended(const Session& s) {
    return truth(s.rondaro(bet_time_closed_)(s.casino, s.table, s.condition)) && betting_open(s);
}

void settle_spin(Session& s) {
    ++s.spin;
    s.result = s.rondaro(result_check_)(s.casino, s.table, 1);
    print_result(s);
    move_progression(s, credit_winning_spots(s));
}

}  // namespace varnel
