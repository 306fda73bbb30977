// What a pass does with money and state: the statistics at the top of the pass, the
// stake taken for the bets placed, the waits for the spin's end, and the spin settled:
// the winning number read and printed, the winning spots credited, the La Partage
// refund on zero and the progression to the next stake (the money rules themselves
// are those of every session, in session_rules.hpp).
#include "frame/operations.hpp"
#include "session/session.hpp"

namespace varnel {

namespace names {
const Name bet_time_closed{"bet_time_closed"}, result_check{"result_check"};
}  // namespace names

namespace {

void print_result(const Session& s) {
    py::object text = py::str("result:") + steal_or_throw(PyObject_Str(s.winning_number.ptr()));
    lookup(s.module, names::print)(text);
}

// Whether the variant's spots of a credit hold the winning number.
bool variant_wins(const Session& s, Credit credit) {
    const Variant& variant = *s.variant;
    switch (credit) {
        case Credit::even_money_1: return contains(s.*variant.even_money[0], s.winning_number);
        case Credit::even_money_2: return contains(s.*variant.even_money[1], s.winning_number);
        case Credit::dozen:
            return contains(s.*variant.dozens[0], s.winning_number) ||
                   contains(s.*variant.dozens[1], s.winning_number);
    }
    return false;
}

// The host's list of La Partage tables is fetched only on a lost spin, and the winning
// number compared with 0 only at such a table.
bool refunds_zero(const Session& s) {
    return contains(s.rondaro(names::la_partage_tables)(), s.table) &&
           equals(s.winning_number, py::int_(0));
}

}  // namespace

void record_statistics(Session& s) {
    s.spins.append(s.spin - 1);
    s.balances.append(s.money.balance);
    if (s.live_stats)
        refresh_live_window(s, s.spins, s.balances, round2(s.money.bet_amount).object());
}

void take_stake(Session& s) { take_stake(s.money, live_rules); }

// The spin has ended once its betting window has closed and betting is open again.
bool spin_ended(const Session& s) {
    return truth(s.rondaro(names::bet_time_closed)(s.casino, s.table, s.condition)) &&
           betting_open(s);
}

void settle_spin(Session& s) {
    ++s.spin;
    s.winning_number = s.rondaro(names::result_check)(s.casino, s.table, 1);
    print_result(s);
    const int hits =
        credit_winning_spots(s.money, [&](Credit credit) { return variant_wins(s, credit); });
    s.placement = move_progression(s.money, s.base_unit, hits, live_rules,
                                   [&] { return refunds_zero(s); });
}

}  // namespace varnel
