// Placing the bets of one spin through the host's clicks: the centre clicks, then the
// kind of placement the progression chose (base, repeat, double-up), the base unit
// broken into the table's chips, checked, and put on the variant's four spots.
#include <vector>

#include "frame/operations.hpp"
#include "session/chip_breakdown.hpp"
#include "session/session.hpp"

namespace varnel {

namespace names {
const Name can_I_bet{"can_I_bet"}, click_at{"click_at"},
    find_best_combination{"find_best_combination"}, click_at_base_unit{"click_at_base_unit"},
    click_at_repeat{"click_at_repeat"}, click_at_double{"click_at_double"};
}  // namespace names

namespace {

// Clicks at the centre of the screen (true division: the point is given as floats).
void click_at_centre(const Session& s) {
    s.rondaro(names::click_at)(s.screen_width / py::int_(2), s.screen_height / py::int_(2));
}

void centre_clicks(const Session& s) {
    click_at_centre(s);
    s.sleep(0.01);
    click_at_centre(s);
}

// One chip of the selected value on each of the variant's spots, in order.
void spot_sequence(const Session& s) {
    bool first = true;
    for (const SpotClick& spot : s.variant->spots) {
        if (!first) s.sleep(0.1);
        first = false;
        if (spot.dozen == 0)
            s.rondaro(spot.operation)(s.casino, s.table);
        else
            s.rondaro(spot.operation)(s.casino, s.table, spot.dozen);
    }
}

// The host breaks the base unit into chips; once they are found to make it, each chip
// goes on every spot `count` times. A breakdown that makes another amount would have
// the session book a stake that is not the money on the table: it is refused before its
// first chip.
void base_units_on_spots(const Session& s) {
    py::object find_best_combination = s.rondaro(names::find_best_combination);
    const HostNumber unit = round2(s.base_unit);
    const py::object unit_counts_dict =
        find_best_combination(s.casino, s.table, s.currency, unit, s.version);
    const std::vector<ChipCount> breakdown = read_breakdown(unit_counts_dict);
    check_breakdown_makes(breakdown, unit, s.table);
    for (const ChipCount& item : breakdown) {
        s.rondaro(names::click_at_base_unit)(s.casino, s.table, s.currency, item.chip,
                                             s.money.balance, s.initial_balance, s.version);
        for (Py_ssize_t n = item.count; n > 0; --n) spot_sequence(s);
    }
}

void press_repeat(const Session& s) {
    s.rondaro(names::click_at_repeat)(s.casino, s.table, s.initial_balance, s.version);
}

}  // namespace

bool betting_open(const Session& s) {
    return truth(s.rondaro(names::can_I_bet)(s.casino, s.table, s.condition));
}

void place_bets(const Session& s) {
    centre_clicks(s);
    switch (s.placement) {
        case Placement::base:
            base_units_on_spots(s);
            break;
        case Placement::repeat:
            // The table repeats the last spin's bets at an unchanged stake.
            press_repeat(s);
            break;
        case Placement::double_up:
            // Twice the last stake, then one base unit more on each spot.
            press_repeat(s);
            s.sleep(0.1);
            s.rondaro(names::click_at_double)(s.casino, s.table, s.initial_balance, s.version);
            base_units_on_spots(s);
            break;
    }
}

}  // namespace varnel
