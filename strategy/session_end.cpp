// The continuation test of the loop, and the end of a session: the last statistics
// entry, the outcome label, the duration and date, the records and the report e-mail
// handed to the host, and the live window run to its end.
#include "session.hpp"

namespace varnel {

namespace {

const Name run_{"run"}, now_{"now"}, date_{"date"}, strftime_{"strftime"}, getenv_{"getenv"},
    format_time_{"format_time"}, save_balance_{"save_balance"}, save_data_{"save_data"},
    send_email_{"send_email"};

// The sender of the report e-mail is a setting of the installation.
constexpr const char* sender_variable = "VARNEL_SENDER";
constexpr const char* default_sender = "varnel-reports@localhost";

py::object loss_floor(const Session& s) { return s.initial_balance - s.max_loss; }
py::object target(const Session& s) { return s.initial_balance + s.goal; }

py::str outcome_label(const Session& s) {
    if (compare(s.balance, target(s), Py_GE)) return py::str("Won");
    if (compare(s.balance - s.bet_amount, loss_floor(s), Py_LT) &&
        compare(s.balance, s.initial_balance, Py_NE))
        return py::str("Lost");
    if (equals(s.balance, s.initial_balance)) return py::str("Tied");
    return py::str("Table Limit");
}

// The duration in whole seconds, truncated, as the host formats it.
py::object format_duration(const Session& s) {
    py::object end = s.now();
    py::object seconds = steal_or_throw(PyNumber_Long((end - s.start).ptr()));
    return s.rondaro(format_time_)(seconds);
}

py::object format_today(const Session& s) {
    py::object current_date = lookup(s.module, names::datetime).attr(now_)().attr(date_)();
    return current_date.attr(strftime_)("%d/%m/%Y");
}

py::object sender(const Session& s) {
    return lookup(s.module, names::os).attr(getenv_)(sender_variable, default_sender);
}

}  // namespace

// Another pass runs while the next stake keeps the balance at or above the loss floor,
// the goal is not reached, and the stake is within the table's maximum colour bet.
bool may_continue(const Session& s) {
    return compare(s.balance, loss_floor(s) + s.bet_amount, Py_GE) &&
           compare(s.balance, target(s), Py_LT) && compare(s.bet_amount, s.max_color, Py_LE);
}

void end_session(Session& s) {
    s.spins.append(s.spin - 1);
    s.balances.append(s.balance);
    if (s.live_stats) refresh_live_window(s, s.spins, s.balances, py::int_(0));
    s.result = outcome_label(s);
    py::object total_time = format_duration(s);
    py::object formatted_date = format_today(s);

    s.rondaro(save_balance_)(s.spins);
    s.rondaro(save_balance_)(s.balances);
    py::list record;
    record.append(formatted_date);
    record.append(s.casino);
    record.append("Qor Varnel");
    record.append(s.base_unit);
    record.append(s.initial_balance);
    record.append(s.goal);
    record.append(s.balance);
    record.append(s.result);
    record.append(total_time);
    s.rondaro(save_data_)(record);
    s.rondaro(send_email_)(s.casino, s.table, s.to_addr, s.result, s.currency, s.base_unit,
                           s.initial_balance, s.balance, s.goal, total_time, "Qor Varnel",
                           py::arg("from_addr") = sender(s));
    if (s.live_stats) s.live_window.attr(run_)();
}

}  // namespace varnel
