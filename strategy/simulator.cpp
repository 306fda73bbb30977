// Varnel_Simulator: one Varnel session played offline on the host's random spins,
// always on the layout 1 to 18, even, first and second dozen.
//
// Two paths play the same rules. The generic path does every operation through the
// interpreter's number protocol on the values as passed, so any number type gets
// its own arithmetic, comparisons and round(). The native path does the same
// operations on doubles, for exact floats and for whole numbers small enough that a
// double holds every value the session computes from them exactly; a session whose
// whole numbers grow past that continues on the generic path from the same state.
#include <cmath>

#include "arguments.hpp"
#include "boundary.hpp"
#include "functions.hpp"
#include "own_functions.hpp"
#include "rounding.hpp"
#include "simulation.hpp"
#include "spots.hpp"

namespace varnel {

const Name yes{"yes"}, no{"no"};

namespace {

const Name spin_wheel_name{"spin_wheel"};

constexpr std::array<const char*, 4> simulator_parameters{"base_unit", "initial_balance", "goal",
                                                          "max_loss"};

py::object borrow(PyObject* object) { return py::reinterpret_borrow<py::object>(object); }

// ---------------------------------------------------------------------------------
// The host's spin

// getattr(owner, name) as a new reference. The module type has no attribute of its
// own by that name, so for an exact module the answer is its dict's entry when there
// is one; anything else (a module's __getattr__, another type) asks getattr itself.
PyObject* get_attribute(PyObject* owner, PyObject* name) {
    if (PyModule_CheckExact(owner)) {
        PyObject* found = PyDict_GetItemWithError(PyModule_GetDict(owner), name);
        if (found != nullptr) return Py_NewRef(found);
        if (PyErr_Occurred()) return nullptr;
    }
    return PyObject_GetAttr(owner, name);
}

// Oddsmere.spin_wheel(): both names are found anew for every spin, so a rebinding
// made by the host, even during the session, applies from the next spin on.
py::object spin_wheel(PyObject* module) {
    PyObject* found = lookup_borrowed(module, names::Oddsmere);
    if (found == nullptr) throw_python_error();
    const py::object oddsmere = borrow(found);
    const py::object spin = steal_or_throw(get_attribute(oddsmere.ptr(), spin_wheel_name));
    return steal_or_throw(PyObject_CallNoArgs(spin.ptr()));
}

// ---------------------------------------------------------------------------------
// The first stake

[[noreturn]] void reject_first_stake(py::handle stake, py::handle base_unit) {
    PyErr_Format(PyExc_ValueError,
                 "the first stake, 4 x base_unit rounded to 2 decimals, must be greater than 0; "
                 "got %R for base_unit %R",
                 stake.ptr(), base_unit.ptr());
    throw_python_error();
}

// ---------------------------------------------------------------------------------
// The generic path

// Plays from the continuation test on, with the state given, and tells whether the
// session ended at or above its goal.
bool play_generic(PyObject* module, const MoneyValues& money, Spots& spots, py::object balance,
                  py::object initial_balance_1, py::object bet_amount) {
    const py::handle base_unit = money[0], initial_balance = money[1], goal = money[2],
                     max_loss = money[3];
    const py::int_ two(2), three(3), four(4);

    while (balance >= (initial_balance - max_loss) + bet_amount && balance < initial_balance + goal) {
        const py::object result = spin_wheel(module);
        int hits = 0;
        // The whole stake is taken first; each winning spot then returns its share.
        balance = balance - bet_amount;
        if (spots.wins(Spot::even, result.ptr())) {
            balance = round2(balance + bet_amount / two);
            ++hits;
        }
        if (spots.wins(Spot::low, result.ptr())) {
            balance = round2(balance + bet_amount / two);
            ++hits;
        }
        if (spots.wins(Spot::first_dozen, result.ptr()) ||
            spots.wins(Spot::second_dozen, result.ptr())) {
            balance = round2(balance + three * bet_amount / four);
            ++hits;
        }

        if (hits >= 2 && balance >= initial_balance_1) {
            initial_balance_1 = balance;
            bet_amount = round2(four * base_unit);
        } else if (hits >= 2 && balance < initial_balance_1) {
            // A won spin below the peak keeps its stake.
        } else if (hits < 2) {
            const py::object doubled = two * bet_amount;  // the products in their order
            bet_amount = round2(doubled + four * base_unit);
        }
    }
    return balance >= initial_balance + goal;
}

bool play_generic(PyObject* module, const MoneyValues& money, Spots& spots) {
    py::object bet_amount = fresh_stake(money[0]);
    if (!stake_can_end_session(bet_amount)) reject_first_stake(bet_amount, money[0]);
    return play_generic(module, money, spots, borrow(money[1]), borrow(money[1]), bet_amount);
}

// ---------------------------------------------------------------------------------
// The native path

// Whole numbers stay on the native path while every one the session holds is at most
// 2^50 in size: one spin then computes none beyond 6 * 2^50, below 2^53, so each sum,
// product and quotient of the interpreter's ints comes out exactly in a double.
constexpr double exact_whole_limit = 1125899906842624.0;  // 2^50

// A value as the native path holds it. An int is held as the double of the same value;
// `is_int` keeps its type, which decides what the generic path gets back.
struct Native {
    double value = 0.0;
    bool is_int = false;
};

bool is_small_whole(const Native& value) {
    return !value.is_int || std::fabs(value.value) <= exact_whole_limit;
}

// Exact floats and small whole numbers; a bool counts as the int it equals. Anything
// else, int and float subclasses included, takes the generic path.
bool to_native(PyObject* object, Native& native) {
    if (PyFloat_CheckExact(object)) {
        native = {PyFloat_AS_DOUBLE(object), false};
        return true;
    }
    if (PyLong_CheckExact(object) || PyBool_Check(object)) {
        int overflow = 0;
        const long long value = PyLong_AsLongLongAndOverflow(object, &overflow);
        native = {static_cast<double>(value), true};
        return overflow == 0 && is_small_whole(native);
    }
    return false;
}

py::object to_python(const Native& value) {
    return steal_or_throw(value.is_int ? PyLong_FromDouble(value.value)
                                       : PyFloat_FromDouble(value.value));
}

// round(x, 2) keeps an int an int, and the double of a whole number unchanged.
Native round2(const Native& x) { return {x.is_int ? x.value : varnel::round2(x.value), x.is_int}; }

// The operations of a spin, each with the type the interpreter's result would have:
// an int only from ints, a float from every true division.
Native operator-(const Native& a, const Native& b) { return {a.value - b.value, a.is_int && b.is_int}; }
Native operator+(const Native& a, const Native& b) { return {a.value + b.value, a.is_int && b.is_int}; }
Native operator*(double k, const Native& a) { return {k * a.value, a.is_int}; }
Native operator/(const Native& a, double k) { return {a.value / k, false}; }
bool operator>=(const Native& a, const Native& b) { return a.value >= b.value; }
bool operator<(const Native& a, const Native& b) { return a.value < b.value; }

bool play_native(PyObject* module, const MoneyValues& money, const std::array<Native, 4>& values,
                 Spots& spots) {
    const Native base_unit = values[0], initial_balance = values[1], goal = values[2],
                 max_loss = values[3];
    const Native fresh_stake = round2(4.0 * base_unit);
    if (!(fresh_stake.value > 0.0)) reject_first_stake(to_python(fresh_stake), money[0]);

    // Computed once: the same operations on the same values give the same results.
    const Native loss_floor = initial_balance - max_loss;
    const Native target = initial_balance + goal;
    const Native four_base_units = 4.0 * base_unit;

    Native balance = initial_balance, initial_balance_1 = initial_balance, bet_amount = fresh_stake;
    for (;;) {
        if (!is_small_whole(balance) || !is_small_whole(bet_amount))
            return play_generic(module, money, spots, to_python(balance),
                                to_python(initial_balance_1), to_python(bet_amount));
        if (!(balance >= loss_floor + bet_amount && balance < target)) break;

        const Outcome outcome = spots.outcome(spin_wheel(module).ptr());
        balance = balance - bet_amount;
        if (outcome.even) balance = round2(balance + bet_amount / 2.0);
        if (outcome.low) balance = round2(balance + bet_amount / 2.0);
        if (outcome.dozen) balance = round2(balance + 3.0 * bet_amount / 4.0);

        if (outcome.hits >= 2 && balance >= initial_balance_1) {
            initial_balance_1 = balance;
            bet_amount = fresh_stake;
        } else if (outcome.hits < 2) {  // a won spin below the peak keeps its stake
            bet_amount = round2(2.0 * bet_amount + four_base_units);
        }
    }
    return balance >= target;
}

}  // namespace

// ---------------------------------------------------------------------------------

py::object fresh_stake(py::handle base_unit) { return round2(py::int_(4) * base_unit); }

bool stake_can_end_session(py::handle stake) { return stake > py::int_(0); }

bool session_reaches_goal(PyObject* module, const MoneyValues& money) {
    Spots spots;
    std::array<Native, 4> values;
    for (std::size_t i = 0; i < money.size(); ++i)
        if (!to_native(money[i], values[i])) return play_generic(module, money, spots);
    return play_native(module, money, values, spots);
}

const char Varnel_Simulator_doc[] =
    "Varnel_Simulator($module, /, base_unit, initial_balance, goal, max_loss)\n--\n\n"
    "Play one Varnel session on spins drawn by Oddsmere.spin_wheel and return \"yes\" when\n"
    "it ended at or above its goal, \"no\" otherwise.";

PyObject* Varnel_Simulator(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames) {
    return guarded([&] {
        const MoneyValues money =
            bind_arguments("Varnel_Simulator", simulator_parameters, args, nargs, kwnames);
        return borrow(session_reaches_goal(module, money) ? yes : no);
    });
}

}  // namespace varnel
