// The size of a game's chain before anything is built, and the refusal of one too
// large to solve.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "odds/exact_solve.hpp"
#include "rules/stakes.hpp"

namespace varnel::exact {

// 1234567 as "1,234,567"; both limits' refusals print their counts so.
std::string with_thousands(double count) {
    const std::string digits = std::to_string(static_cast<unsigned long long>(count));
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

namespace {

// Values beyond this are taken as unbounded: a game that plays on with one of them has
// no chain within the limits, or (a table limit) no limit.
constexpr double largest_sized = 1e15;

double bounded(double value) { return std::fabs(value) <= largest_sized ? value : HUGE_VAL; }

// The value of a Decimal or Fraction subclass as its base type converts it, so that an
// override of float() plays no part.
bool as_base_type_double(py::handle value, const odds::ExactTypes& exact, double& converted) {
    for (const py::object* base : {&exact.decimal, &exact.fraction}) {
        if (!*base) continue;
        const int is = PyObject_IsInstance(value.ptr(), base->ptr());
        if (is < 0) throw_python_error();
        if (is == 0) continue;
        // The base type's own conversion, which for a Fraction too large raises
        // OverflowError: that value is beyond any double, not an error of the size.
        const py::object convert = base->attr("__float__");
        PyObject* as_float = PyObject_CallOneArg(convert.ptr(), value.ptr());
        if (as_float == nullptr) {
            if (!PyErr_ExceptionMatches(PyExc_OverflowError)) throw_python_error();
            PyErr_Clear();
            converted = odds::overflowed(value);
            return true;
        }
        converted = odds::exact_number_as_double(py::object::steal(as_float));
        return true;
    }
    return false;
}

double size_double(const NativeNumber& value) { return bounded(value.value); }

// Read without running the value's own code where its type allows: a float's or an
// int's stored value (subclasses too), an exact Decimal's or Fraction's conversion, or
// a subclass's by its base type. Any other type's value counts as unbounded.
double size_double(const HostNumber& value, const odds::ExactTypes& exact) {
    PyObject* object = value.ptr();
    if (PyFloat_Check(object)) return bounded(PyFloat_AS_DOUBLE(object));
    if (PyLong_Check(object) || exact.has(value)) return bounded(odds::exact_number_as_double(value));
    double converted = 0.0;
    if (as_base_type_double(value, exact, converted)) return bounded(converted);
    return HUGE_VAL;
}

std::string about(double count) {
    return std::isfinite(count) && count < 1e19 ? "about " + with_thousands(count)
                                                : "an unbounded number of";
}

}  // namespace

double balance_step(const GameSize& size) {
    const double unit_cents = size.base_unit * 100.0, start_cents = size.initial_balance * 100.0;
    auto whole = [](double cents) {
        return std::fabs(cents - std::round(cents)) < 1e-6 && cents < 9e15;
    };
    if (!whole(unit_cents) || std::round(unit_cents) <= 0) return 0.01;
    // A start balance too large to read leaves the step to the base unit.
    if (!std::isfinite(size.initial_balance)) return std::round(unit_cents) / 100.0;
    if (!whole(start_cents)) return 0.01;
    const auto step = std::gcd(static_cast<long long>(std::round(unit_cents)),
                               static_cast<long long>(std::fabs(std::round(start_cents))));
    return static_cast<double>(step) / 100.0;
}

// Every peak between the start and the goal, at every stake level, with the balances a
// session can have at that level below that peak: no lower than the loss floor (plus
// the level's stake), and no lower than the peak less the stakes lost on the way there.
// A start balance too large to read counts from 0: the size depends on the distances
// from the start.
ChainSize estimated_size(const GameSize& size) {
    const double start = std::isfinite(size.initial_balance) ? size.initial_balance : 0.0;
    const double floor = start - size.max_loss, target = start + size.goal;
    if (!(start < target && start >= floor)) return {1.0, 1.0};
    if (!std::isfinite(target - floor) || !std::isfinite(size.base_unit)) return {HUGE_VAL, HUGE_VAL};
    const double step = balance_step(size);
    const double peaks = size.goal / step + 1.0;
    const double middle_peak = start + size.goal / 2.0;
    ChainSize chain{0.0, 0.0};
    const NativeNumber base_unit{size.base_unit, false};
    double reach = 0.0;
    int levels = 0;
    for (NativeNumber stake = fresh_stake(base_unit);
         stake.value <= target - floor && stake.value <= size.max_color && levels < 4096;
         stake = doubled_up_stake(stake, base_unit), ++levels) {
        const double span = std::min(reach, middle_peak - floor - stake.value);
        chain.states += peaks * (std::max(0.0, span) / step + 1.0);
        // Every balance from the loss floor to the goal, and past it by a won spin.
        chain.positions += (target - floor + 0.75 * stake.value) / step + 1.0;
        reach += stake.value + 0.01;
    }
    return chain;
}

template <class Money>
GameSize game_size(const odds::Game<Money>& game) {
    if constexpr (std::is_same_v<Money, NativeNumber>) {
        return GameSize{size_double(game.base_unit), size_double(game.initial_balance),
                        size_double(game.goal), size_double(game.max_loss),
                        game.max_color ? size_double(*game.max_color) : HUGE_VAL};
    } else {
        const odds::ExactTypes exact;
        return GameSize{size_double(game.base_unit, exact), size_double(game.initial_balance, exact),
                        size_double(game.goal, exact), size_double(game.max_loss, exact),
                        game.max_color ? size_double(*game.max_color, exact) : HUGE_VAL};
    }
}

template <class Money>
ChainSize estimated_size(const odds::Game<Money>& game) {
    const SpinMoney<Money> first{game.start_balance, game.start_balance,
                                 fresh_stake(game.base_unit)};
    if (!odds::plays_on(game, first)) return {1.0, 1.0};
    return estimated_size(game_size(game));
}

template GameSize game_size(const odds::Game<NativeNumber>&);
template GameSize game_size(const odds::Game<HostNumber>&);
template ChainSize estimated_size(const odds::Game<NativeNumber>&);
template ChainSize estimated_size(const odds::Game<HostNumber>&);

bool within_limits(const ChainSize& size) {
    return size.states <= max_states && size.positions <= max_positions;
}

namespace {

[[noreturn]] void refuse(const char* function, const std::string& size) {
    const std::string message =
        std::string(function) + ": these money values make " + size + "; the limits are " +
        with_thousands(max_states) + " states and " + with_thousands(max_positions) +
        " positions. A base unit this small against this balance, goal and loss limit is "
        "beyond an exact solve: Varnel_Percentage estimates the chance instead.";
    PyErr_SetString(PyExc_ValueError, message.c_str());
    throw_python_error();
}

}  // namespace

[[noreturn]] void refuse_size(const char* function, const ChainSize& size) {
    refuse(function, about(size.states) + " states (balance, stake and peak) to solve, with " +
                         about(size.positions) + " positions (balance and stake) to hold");
}

[[noreturn]] void refuse_build_time(const char* function, const ChainSize& size,
                                    std::size_t found) {
    refuse(function, about(size.states) +
                         " states (balance, stake and peak) to solve, with more positions "
                         "(balance and stake) than a build of this money finds in " +
                         std::to_string(host_build_time.count()) + " seconds (" +
                         with_thousands(static_cast<double>(found)) + " found)");
}

}  // namespace varnel::exact
