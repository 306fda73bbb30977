// The continuation test of the loop, and the end of a session: the last statistics
// entry, the outcome label, the duration and date, the records and the report e-mail
// handed to the host, and the live window run to its end.
#include "session/session.hpp"

namespace varnel {

namespace names {
const Name run{"run"}, now{"now"}, date{"date"}, strftime{"strftime"}, format_time{"format_time"},
    save_balance{"save_balance"}, save_data{"save_data"}, send_email{"send_email"};
}  // namespace names

namespace {

// The sender of the report e-mail is a setting of the installation.
constexpr const char* sender_variable = "VARNEL_SENDER";
constexpr const char* default_sender = "varnel-reports@localhost";

py::str outcome_label(const Session& s) {
    return py::str(label_of(end_label(s.money, s.initial_balance, s.goal, s.max_loss)));
}

// The duration in whole seconds, truncated, as the host formats it.
py::object format_duration(const Session& s) {
    py::object end = s.now();
    py::object seconds = steal_or_throw(PyNumber_Long((end - s.start).ptr()));
    return s.rondaro(names::format_time)(seconds);
}

py::object format_today(const Session& s) {
    py::object current_date =
        lookup(s.module, names::datetime).attr(names::now)().attr(names::date)();
    return current_date.attr(names::strftime)("%d/%m/%Y");
}

py::object sender(const Session& s) {
    return lookup(s.module, names::os).attr(names::getenv)(sender_variable, default_sender);
}

}  // namespace

// Another pass runs while the next stake keeps the balance at or above the loss floor,
// the goal is not reached, and the stake is within the table's maximum colour bet.
bool another_pass(const Session& s) {
    return may_continue(s.money, s.initial_balance, s.goal, s.max_loss) &&
           within_table_limit(s.money, s.max_color);
}

void end_session(Session& s) {
    s.spins.append(s.spin - 1);
    s.balances.append(s.money.balance);
    if (s.live_stats) refresh_live_window(s, s.spins, s.balances, py::int_(0));
    s.outcome = outcome_label(s);
    py::object total_time = format_duration(s);
    py::object formatted_date = format_today(s);

    s.rondaro(names::save_balance)(s.spins);
    s.rondaro(names::save_balance)(s.balances);
    py::list record;
    record.append(formatted_date);
    record.append(s.casino);
    record.append(names::display_name);
    record.append(s.base_unit);
    record.append(s.initial_balance);
    record.append(s.goal);
    record.append(s.money.balance);
    record.append(s.outcome);
    record.append(total_time);
    s.rondaro(names::save_data)(record);
    s.rondaro(names::send_email)(s.casino, s.table, s.to_addr, s.outcome, s.currency, s.base_unit,
                           s.initial_balance, s.money.balance, s.goal, total_time, names::display_name,
                           py::arg("from_addr") = sender(s));
    if (s.live_stats) s.live_window.attr(names::run)();
}

}  // namespace varnel
