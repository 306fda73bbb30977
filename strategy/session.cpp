// Varnel_Strategy: one live session at a table, as set-up, a loop of passes and the end.
#include "arguments.hpp"
#include "boundary.hpp"
#include "functions.hpp"
#include "session.hpp"

namespace varnel {

namespace {

const Name time_{"time"}, sleep_{"sleep"}, update_graph_{"update_graph"},
    keep_alive_{"keep_alive"};

// One pass. The stake is taken, and the spin settled, only when bets were placed; the
// waits for the end of the spin are made either way.
void play_pass(Session& s) {
    // Runs on every pass before betting is tried, so a pass that places no bets still reaches it.
    record_statistics(s);
    const bool placed = betting_open(s);
    if (placed) {
        place_bets(s);
        // Follows place_bets, so an exception thrown while betting skips it.
        take_stake(s);
    }
    // A false answer ends the pass before any settling, and control goes back to the may_continue
    // test of the loop.
    if (!spin_ended(s)) return;
    if (placed) settle_spin(s);
}

}  // namespace

// PyObject_IsTrue answers 1, 0 or -1; the -1 means that the value's own truth test raised, and
// that exception is thrown on.
bool truth(py::handle value) {
    const int answer = PyObject_IsTrue(value.ptr());
    if (answer < 0) throw_python_error();
    return answer == 1;
}

// The comparison may return any object, so its result goes through truth. PyObject_RichCompareBool
// would not do here: it takes identical objects as equal, while a NaN compared with itself must
// give false.
bool compare(py::handle left, py::handle right, int op) {
    return truth(steal_or_throw(PyObject_RichCompare(left.ptr(), right.ptr(), op)));
}

// Unpacks as `a, b = value` does, by iterating: (1, 2) gives the pair, (1,) raises "expected 2,
// got 1", and (1, 2, 3) raises "too many values".
std::pair<py::object, py::object> unpack_pair(py::handle value) {
    PyObject* iterator = PyObject_GetIter(value.ptr());
    if (iterator == nullptr) {
        // Only a value that is not iterable at all gets the unpacking message; a TypeError
        // raised by the value's own __iter__ is handed back as it is.
        if (PyErr_ExceptionMatches(PyExc_TypeError) && Py_TYPE(value.ptr())->tp_iter == nullptr &&
            !PySequence_Check(value.ptr())) {
            PyErr_Clear();
            PyErr_Format(PyExc_TypeError, "cannot unpack non-iterable %.200s object",
                         Py_TYPE(value.ptr())->tp_name);
        }
        throw_python_error();
    }
    // Owns the iterator from here on, so every throw below releases it; the raw pointer stays
    // usable as long as this object lives.
    py::object owned_iterator = py::reinterpret_steal<py::object>(iterator);
    py::object values[2];
    for (int i = 0; i < 2; ++i) {
        PyObject* item = PyIter_Next(iterator);
        if (item == nullptr) {
            // PyIter_Next returns null both at the end and on an error. Only the plain end leaves
            // no error set, so an exception from the iterator itself is kept; i is the number of
            // items already read.
            if (!PyErr_Occurred())
                PyErr_Format(PyExc_ValueError,
                             "not enough values to unpack (expected 2, got %d)", i);
            throw_python_error();
        }
        values[i] = py::reinterpret_steal<py::object>(item);
    }
    // Asks for a third item only to prove that there is none; null is the good case here.
    PyObject* extra = PyIter_Next(iterator);
    if (extra != nullptr) {
        Py_DECREF(extra);
        PyErr_SetString(PyExc_ValueError, "too many values to unpack (expected 2)");
    }
    // Covers both failures at once: the ValueError set just above, and an exception the iterator
    // raised when asked for the third item.
    if (PyErr_Occurred()) throw_python_error();
    return {std::move(values[0]), std::move(values[1])};
}

// Goes through lookup on each call and keeps no reference in the session.
py::object Session::rondaro(const Name& operation) const {
    return lookup(module, names::Rondaro).attr(operation);
}

py::object Session::now() const { return lookup(module, names::time).attr(time_)(); }

void Session::sleep(py::handle seconds) const {
    lookup(module, names::time).attr(sleep_)(seconds);
}

void refresh_live_window(const Session& s, py::handle spins, py::handle balances,
                         py::handle stake) {
    s.live_window.attr(update_graph_)("Qor Varnel", spins, balances, stake);
    s.live_window.attr(keep_alive_)();
}

// The text up to "--" is the signature line that the interpreter splits off as __text_signature__;
// keep its parameters in step with the names bound below.
const char Varnel_Strategy_doc[] =
    "Varnel_Strategy($module, /, casino, table, currency, base_unit, initial_balance, goal, "
    "max_loss, number, to_addr, version, liveStats)\n--\n\n"
    "Play one live session at the host's table and report it; return None at its end.\n\n"
    "Every spin a quarter of the stake goes on each of the variant's four spots: 'V1'\n"
    "bets 1 to 18, even and the first two dozens, 'V2' bets 19 to 36, odd and the last\n"
    "two dozens. With number 0 the variant is read from the host's saved form. The\n"
    "session stops at its goal, at its loss limit or at the table's maximum colour bet.";

PyObject* Varnel_Strategy(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames) {
    return guarded([&] {
        // The order of these names fixes the indices passed to parameter() below, so a change to
        // one needs the same change to the other.
        const auto bound = bind_arguments(
            "Varnel_Strategy",
            std::array<const char*, 11>{"casino", "table", "currency", "base_unit",
                                        "initial_balance", "goal", "max_loss", "number",
                                        "to_addr", "version", "liveStats"},
            args, nargs, kwnames);
        // Takes a new reference to each bound argument, so the session owns its values while host
        // code runs.
        auto parameter = [&](int i) { return py::reinterpret_borrow<py::object>(bound[i]); };
        Session s;
        s.module = module;
        s.casino = parameter(0);
        s.table = parameter(1);
        s.currency = parameter(2);
        s.base_unit = parameter(3);
        s.initial_balance = parameter(4);
        s.goal = parameter(5);
        s.max_loss = parameter(6);
        s.number = parameter(7);
        s.to_addr = parameter(8);
        s.version = parameter(9);
        s.liveStats = parameter(10);

        set_up(s);
        while (may_continue(s)) play_pass(s);
        // Reached only when may_continue turns false; an exception from set_up or a pass leaves
        // the lambda without it.
        end_session(s);
        return py::object(py::none());
    });
}

}  // namespace varnel
