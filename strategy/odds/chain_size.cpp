// The size of a game's chain before anything is built, and the refusal of one too
// large to solve.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "odds/exact_solve.hpp"
#include "frame/names.hpp"
#include "odds/balances.hpp"
#include "odds/size_limit_error.hpp"

namespace varnel {
namespace names {
const Name float_conversion{"__float__"};
}  // namespace names
}  // namespace varnel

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

using engine::bounded;

// The value of a Decimal or Fraction subclass as its base type converts it, so that an
// override of float() plays no part.
bool as_base_type_double(py::handle value, const ExactTypes& exact, double& converted) {
    for (const py::object* base : {&exact.decimal, &exact.fraction}) {
        if (!*base) continue;
        const int is = PyObject_IsInstance(value.ptr(), base->ptr());
        if (is < 0) throw_python_error();
        if (is == 0) continue;
        // The base type's own conversion, which for a Fraction too large raises
        // OverflowError: that value is beyond any double, not an error of the size.
        const py::object convert = base->attr(names::float_conversion);
        PyObject* as_float = PyObject_CallOneArg(convert.ptr(), value.ptr());
        if (as_float == nullptr) {
            if (!PyErr_ExceptionMatches(PyExc_OverflowError)) throw_python_error();
            PyErr_Clear();
            converted = overflowed(value);
            return true;
        }
        converted = exact_number_as_double(py::object::steal(as_float));
        return true;
    }
    return false;
}

}  // namespace

// Read without running the value's own code where its type allows: a float's or an
// int's stored value (subclasses too), an exact Decimal's or Fraction's conversion, or
// a subclass's by its base type. Any other type's value counts as unbounded.
double size_double(const HostNumber& value, const ExactTypes& exact) {
    PyObject* object = value.ptr();
    if (PyFloat_Check(object)) return bounded(PyFloat_AS_DOUBLE(object));
    if (PyLong_Check(object) || exact.has(value)) return bounded(exact_number_as_double(value));
    double converted = 0.0;
    if (as_base_type_double(value, exact, converted)) return bounded(converted);
    return HUGE_VAL;
}

namespace {

std::string about(double count) {
    return std::isfinite(count) && count < 1e19 ? "about " + with_thousands(count)
                                                : "an unbounded number of";
}

}  // namespace

}  // namespace varnel::exact

namespace varnel {

engine::GameSize game_size(const engine::Game<HostNumber>& game) {
    const exact::ExactTypes exact;
    return engine::GameSize{exact::size_double(game.base_unit, exact),
                            exact::size_double(game.initial_balance, exact),
                            exact::size_double(game.goal, exact),
                            exact::size_double(game.max_loss, exact),
                            game.max_color ? exact::size_double(*game.max_color, exact) : HUGE_VAL};
}

}  // namespace varnel

namespace varnel::exact {

namespace {

// The limits of every chain; a build of the host's money has its time besides.
constexpr Count states_limit{"states", max_states}, positions_limit{"positions", max_positions};

[[noreturn]] void refuse(const char* function, const std::string& size,
                         std::initializer_list<Count> sizes, std::initializer_list<Count> limits) {
    const std::string message =
        std::string(function) + ": these money values make " + size + "; the limits are " +
        with_thousands(max_states) + " states and " + with_thousands(max_positions) +
        " positions. A base unit this small against this balance, goal and loss limit is "
        "beyond an exact solve: Varnel_Percentage estimates the chance instead.";
    raise_size_limit(message, sizes, limits);
}

}  // namespace

[[noreturn]] void refuse_size(const char* function, const ChainSize& size) {
    refuse(function,
           about(size.states) + " states (balance, stake and peak) to solve, with " +
               about(size.positions) + " positions (balance and stake) to hold",
           {{"states", size.states}, {"positions", size.positions}},
           {states_limit, positions_limit});
}

[[noreturn]] void refuse_build_time(const char* function, const ChainSize& size,
                                    std::size_t found) {
    const auto seconds = static_cast<double>(host_build_time.count());
    refuse(function,
           about(size.states) +
               " states (balance, stake and peak) to solve, with more positions "
               "(balance and stake) than a build of this money finds in " +
               std::to_string(host_build_time.count()) + " seconds (" +
               with_thousands(static_cast<double>(found)) + " found)",
           {{"states", size.states}, {"positions", static_cast<double>(found)}, {"seconds", seconds}},
           {states_limit, positions_limit, {"seconds", seconds}});
}

[[noreturn]] void refuse_unbounded(const char* function, const Unbounded& unbounded) {
    raise_size_limit(std::string(function) + ": " + unbounded.parameter +
                         " is infinite: a session that plays on " + unbounded.plays_on +
                         " has an unbounded number of states (balance, stake and peak) to "
                         "solve; the limits are " +
                         with_thousands(max_states) + " states and " +
                         with_thousands(max_positions) + " positions.",
                     {{"states", HUGE_VAL}, {"positions", HUGE_VAL}},
                     {states_limit, positions_limit});
}

}  // namespace varnel::exact
