// Varnel_Simulator: one Varnel session played offline on the host's random spins,
// always on the layout 1 to 18, even, first and second dozen.
//
// Two paths play the same rules. The generic path does every operation through the
// interpreter's number protocol on the values as passed, so any number type gets
// its own arithmetic, comparisons and round(). The native path does the same
// operations on doubles, for exact floats and for whole numbers small enough that a
// double holds every value the session computes from them exactly; a session whose
// whole numbers grow past that continues on the generic path from the same state.
#include <bit>
#include <cmath>
#include <cstdint>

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

constexpr std::array<const char*, 4> simulator_parameters{"base_unit", "initial_balance", "goal",
                                                          "max_loss"};

py::object borrow(PyObject* object) { return py::reinterpret_borrow<py::object>(object); }

// ---------------------------------------------------------------------------------
// One session: its arguments, the host's spins and the spots

// callable(), through its vectorcall entry when it has one, as the interpreter's own
// call instructions do.
PyObject* call_without_arguments(PyObject* callable) {
    PyTypeObject* type = Py_TYPE(callable);
    if (PyType_HasFeature(type, Py_TPFLAGS_HAVE_VECTORCALL)) {
        const vectorcallfunc function = *reinterpret_cast<vectorcallfunc*>(
            reinterpret_cast<char*>(callable) + type->tp_vectorcall_offset);
        if (function != nullptr) return function(callable, nullptr, 0, nullptr);
    }
    return PyObject_CallNoArgs(callable);
}

struct Session {
    PyObject* module;
    const MoneyValues& money;
    SpinWheelLookup& spin_wheel;
    Spots spots;
    unsigned spins = 0;

    // Oddsmere.spin_wheel(): both names are found anew for every spin, so a rebinding
    // made by the host, even during the session, applies from the next spin on. A
    // session has no limit on its spins: every 1024th yields to the interpreter.
    py::object spin() {
        if (++spins % 1024 == 0) yield_to_interpreter();
        return steal_or_throw(call_without_arguments(spin_wheel.find(module).ptr()));
    }
};

// ---------------------------------------------------------------------------------
// The first stake

// A first stake that is not above 0 (a base unit of 0, a negative or NaN one, or one
// below an eighth of a cent) takes nothing from the balance, or pays out, and the
// session might never end: it is refused before the first spin.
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
bool play_generic(Session& session, py::object balance, py::object initial_balance_1,
                  py::object bet_amount) {
    const py::handle base_unit = session.money[0], initial_balance = session.money[1],
                     goal = session.money[2], max_loss = session.money[3];
    Spots& spots = session.spots;
    const py::int_ two(2), three(3), four(4);

    while (balance >= (initial_balance - max_loss) + bet_amount &&
           balance < initial_balance + goal) {
        const py::object result = session.spin();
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

bool play_generic(Session& session) {
    const py::handle base_unit = session.money[0], initial_balance = session.money[1];
    py::object bet_amount = fresh_stake(base_unit);
    if (!stake_can_end_session(bet_amount)) reject_first_stake(bet_amount, base_unit);
    return play_generic(session, borrow(initial_balance.ptr()), borrow(initial_balance.ptr()),
                        bet_amount);
}

// ---------------------------------------------------------------------------------
// The native path

// Whole numbers stay on the native path while every one the session holds is at most
// 2^50 in size: one spin then computes none beyond 6 * 2^50, below 2^53, so each sum,
// product and quotient of the interpreter's ints comes out exactly in a double.
constexpr double exact_whole_limit = 1125899906842624.0;  // 2^50

// The value of an int kept as a double, or an exact float.
bool is_small_whole(double value, bool is_int) {
    return !is_int || std::fabs(value) <= exact_whole_limit;
}

// Exact floats and small whole numbers; a bool counts as the int it equals. Anything
// else, int and float subclasses included, takes the generic path.
bool to_native(PyObject* object, double& value, bool& is_int) {
    if (PyFloat_CheckExact(object)) {
        value = PyFloat_AS_DOUBLE(object);
        is_int = false;
        return true;
    }
    if (PyLong_CheckExact(object) || PyBool_Check(object)) {
        int overflow = 0;
        value = static_cast<double>(PyLong_AsLongLongAndOverflow(object, &overflow));
        is_int = true;
        return overflow == 0 && is_small_whole(value, is_int);
    }
    return false;
}

// round(x, 2) of an interpreter's int or float held as a double: an int comes back as
// it is.
double round2_as(double value, bool is_int) { return is_int ? value : round2(value); }

py::object to_python(double value, bool is_int) {
    return steal_or_throw(is_int ? PyLong_FromDouble(value) : PyFloat_FromDouble(value));
}

// `condition ? if_true : if_false` as a data dependency, not a branch: where the
// progression goes after a spin is random, and a mispredicted branch costs more than
// computing both ways. (The credits keep their branches: each round2 they skip is
// worth more than a misprediction.)
double select(bool condition, double if_true, double if_false) {
    const std::uint64_t mask = 0 - static_cast<std::uint64_t>(condition);
    return std::bit_cast<double>((std::bit_cast<std::uint64_t>(if_true) & mask) |
                                 (std::bit_cast<std::uint64_t>(if_false) & ~mask));
}

// The money values as the native path holds them: each as a double, with whether
// the interpreter's value is an int. The operations below give a double result the
// type the interpreter's would have: an int only from ints, a float from every true
// division and every credit.
struct NativeMoney {
    std::array<double, 4> values;
    std::array<bool, 4> is_int;
};

bool to_native(const MoneyValues& money, NativeMoney& native) {
    for (std::size_t i = 0; i < money.size(); ++i)
        if (!to_native(money[i], native.values[i], native.is_int[i])) return false;
    return true;
}

bool play_native(Session& session, const NativeMoney& native) {
    const auto [base_unit, initial_balance, goal, max_loss] = native.values;
    const bool stake_is_int = native.is_int[0];  // a stake has the base unit's type
    const double fresh_stake = round2_as(4.0 * base_unit, stake_is_int);
    if (!(fresh_stake > 0.0))
        reject_first_stake(to_python(fresh_stake, stake_is_int), session.money[0]);

    // Computed once: the same operations on the same values give the same results.
    const double loss_floor = initial_balance - max_loss;
    const double target = initial_balance + goal;
    const double four_base_units = 4.0 * base_unit;

    double balance = initial_balance, initial_balance_1 = initial_balance, bet_amount = fresh_stake;
    bool balance_is_int = native.is_int[1], peak_is_int = native.is_int[1];
    for (;;) {
        if (!is_small_whole(balance, balance_is_int) || !is_small_whole(bet_amount, stake_is_int))
            return play_generic(session, to_python(balance, balance_is_int),
                                to_python(initial_balance_1, peak_is_int),
                                to_python(bet_amount, stake_is_int));
        if (!(balance >= loss_floor + bet_amount && balance < target)) break;

        const Outcome outcome = session.spots.outcome(session.spin().ptr());
        balance = balance - bet_amount;
        if (outcome.even) balance = round2(balance + bet_amount / 2.0);
        if (outcome.low) balance = round2(balance + bet_amount / 2.0);
        if (outcome.dozen) balance = round2(balance + 3.0 * bet_amount / 4.0);
        balance_is_int = balance_is_int && stake_is_int && outcome.hits == 0;

        // A won spin at or above the peak returns to the fresh stake, one below it
        // keeps its stake, a lost spin grows it.
        const double grown = 2.0 * bet_amount + four_base_units;
        const bool won = outcome.hits >= 2;
        const bool at_peak = won && balance >= initial_balance_1;
        initial_balance_1 = select(at_peak, balance, initial_balance_1);
        peak_is_int = at_peak ? balance_is_int : peak_is_int;
        bet_amount = select(at_peak, fresh_stake,
                            select(won, bet_amount, round2_as(grown, stake_is_int)));
    }
    return balance >= target;
}

}  // namespace

// ---------------------------------------------------------------------------------

py::object fresh_stake(py::handle base_unit) { return round2(py::int_(4) * base_unit); }

bool stake_can_end_session(py::handle stake) { return stake > py::int_(0); }

bool session_reaches_goal(PyObject* module, const MoneyValues& money,
                          SpinWheelLookup& spin_wheel) {
    Session session{module, money, spin_wheel, {}};
    NativeMoney native;
    if (to_native(money, native)) return play_native(session, native);
    return play_generic(session);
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
        SpinWheelLookup spin_wheel;
        return borrow(session_reaches_goal(module, money, spin_wheel) ? yes : no);
    });
}

}  // namespace varnel
