// Set-up of a live session: the start time, the variant (from the host's saved form
// when the host passes 0), the number sets, the table limit and the screen, the money
// values rounded, the light check with its voice prompt, and the live window.
#include <tuple>

#include "frame/interpreter_turns.hpp"
#include "form_data.hpp"
#include "frame/operations.hpp"
#include "session/session.hpp"
#include "rules/stakes.hpp"

namespace varnel {

namespace names {
const Name getenv{"getenv"}, makedirs{"makedirs"}, close{"close"}, size{"size"};
const Name is_light{"is_light"}, mute{"mute"}, speak_message{"speak_message"};
const Name click_on_first_half{"click_on_first_half"},
    click_on_second_half{"click_on_second_half"}, click_on_even{"click_on_even"},
    click_on_odd{"click_on_odd"}, click_on_twelve{"click_on_twelve"};
}  // namespace names

namespace {

// The two variants: what the form stores, the spots clicked in order, the sets that pay.
const Variant variants[] = {
    {"V1", "even",
     {{{names::click_on_first_half, 0}, {names::click_on_even, 0}, {names::click_on_twelve, 1},
       {names::click_on_twelve, 2}}},
     {&Session::Even, &Session::Low},
     {&Session::First_Dozen, &Session::Second_Dozen}},
    {"V2", "odd",
     {{{names::click_on_second_half, 0}, {names::click_on_odd, 0}, {names::click_on_twelve, 2},
       {names::click_on_twelve, 3}}},
     {&Session::Odd, &Session::High},
     {&Session::Second_Dozen, &Session::Third_Dozen}},
};

// The variant the user saved in the host's form. The file is emptied after the first
// read, so each saved form feeds one session; while it is empty the host has not saved
// the form again, and it is read again at once.
py::object variant_from_form(const Session& s) {
    py::object os = lookup(s.module, names::os);
    py::object appdata = os.attr(names::getenv)("APPDATA");
    py::object user_data_path =
        os.attr(names::path).attr(names::join)(appdata, "Trevanta_Roulette");
    os.attr(names::makedirs)(user_data_path, py::arg("exist_ok") = true);
    py::object file_path = os.attr(names::path).attr(names::join)(user_data_path, "form_data.txt");

    py::object data = lookup(s.module, names::read_data_from_file)(file_path);
    lookup(s.module, names::open)(file_path, "w").attr(names::close)();
    InterpreterTurns turns;
    while (equals(data, py::none())) {
        turns.take();
        data = lookup(s.module, names::read_data_from_file)(file_path);
    }
    return lookup(s.module, names::process_glory_four)(data);
}

// Only the two known variants are played: any other code would bet no spot yet take
// stakes and credit wins.
const Variant& known_variant(py::handle number) {
    for (const Variant& variant : variants)
        if (equals(number, py::str(variant.code))) return variant;
    PyErr_Format(PyExc_ValueError, "unknown Varnel variant %R: expected 'V1' or 'V2'",
                 number.ptr());
    throw_python_error();
}

py::list numbers(int first, int last, int step = 1) {
    py::list set;
    for (int n = first; n <= last; n += step) set.append(n);
    return set;
}

void build_number_sets(Session& s) {
    s.Even = numbers(2, 36, 2);
    s.Odd = numbers(1, 35, 2);
    s.Low = numbers(1, 18);
    s.High = numbers(19, 36);
    s.First_Dozen = numbers(1, 12);
    s.Second_Dozen = numbers(13, 24);
    s.Third_Dozen = numbers(25, 36);
}

void round_money_values(Session& s) {
    s.initial_balance = round2(s.initial_balance);
    s.money.peak = round2(s.initial_balance);
    s.money.balance = round2(s.initial_balance);
    s.goal = round2(s.goal);
    s.max_loss = round2(s.max_loss);
    s.money.bet_amount = fresh_stake(s.base_unit);
}

// While the host's light check answers true, the table is muted and the voice prompt
// played, each once per session; then the check is asked again at once.
void wait_out_light(const Session& s) {
    bool mute_called = false;
    bool message_told = false;
    InterpreterTurns turns;
    while (truth(s.rondaro(names::is_light)(s.casino, s.table))) {
        turns.take();
        if (!mute_called) {
            s.rondaro(names::mute)(s.casino, s.table);
            mute_called = true;
        }
        if (!message_told) {
            s.rondaro(names::speak_message)();
            s.sleep(py::int_(7));
            s.rondaro(names::speak_message)();
            message_told = true;
        }
    }
}

void open_live_window(Session& s) {
    s.live_window = lookup(s.module, names::Vistrel)
                        .attr(names::Vistrel)("Live Stats", names::display_name, "assets/Rondaro_logo.ico",
                                              s.initial_balance);
    // One point: spin 0 at the start balance, with no stake.
    py::list spins, balances;
    spins.append(0);
    balances.append(s.initial_balance);
    refresh_live_window(s, spins, balances, py::int_(0));
}

}  // namespace

void set_up(Session& s) {
    s.start = s.now();
    // The host passes 0 to have the variant read from its form, or the code itself.
    const py::object code = equals(s.number, py::int_(0)) ? variant_from_form(s) : s.number;
    s.variant = &known_variant(code);
    s.condition = py::str(s.variant->condition);

    build_number_sets(s);
    s.max_bets = s.rondaro(names::max_bets)(s.casino, s.table);
    s.max_color = py::object(s.max_bets[py::int_(max_color_index)]);
    std::tie(s.screen_width, s.screen_height) =
        unpack_pair(lookup(s.module, names::pyautogui).attr(names::size)());

    round_money_values(s);
    check_first_stake(s.money.bet_amount, s.base_unit.object());
    s.placement = Placement::base;
    s.spin = 1;
    s.spins = py::list();
    s.balances = py::list();

    wait_out_light(s);
    s.live_stats = truth(s.liveStats);
    if (s.live_stats) open_live_window(s);
}

}  // namespace varnel
