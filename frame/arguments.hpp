// The parameters of a module function, declared once as the fields of its arguments
// struct, and the binding of a call's arguments to them with the interpreter's
// TypeError for a missing, extra, repeated or unknown argument.
//
//     struct OddsArguments {
//         VARNEL_PARAMETER(base_unit, money);
//         VARNEL_PARAMETER(goal);
//         VARNEL_KEYWORD_ONLY(progress, callable_or_none);
//     };
//
// declares `(base_unit, goal, *, progress=None)`: each field holds its own name, so the
// signature, the binding and the body's `arguments.goal` all come from that one line,
// in the order of the fields. A call of the body from C++ names its arguments too:
// `OddsArguments{.base_unit = x, .goal = y}` (a keyword-only one left out is None).
//
// What a parameter accepts, when it is named, is checked once the call is bound and
// before the body runs, parameter by parameter: a TypeError names the function, the
// parameter and the type received ("Varnel_Odds: base_unit must be a number, not str"),
// a ValueError the function, the parameter and what is wrong with the value
// ("Varnel_Odds: goal must be at least 0, not -20"). A parameter that names nothing
// takes any object, and whatever the body makes of it is the interpreter's own error.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <span>
#include <type_traits>

#include "frame/python.hpp"

namespace varnel {

enum class ParameterKind : unsigned char {
    required,      // by position or by keyword
    keyword_only,  // by keyword only, None when not given
};

// What an argument must be for the function to take it. Money is a number, an object of
// the number protocols as PyNumber_Check sees it; what its value must be besides is
// checked where the value can be read without running its own code (frame/
// number_reading.hpp), and a value of any other number type is taken as it is.
enum class Accepts : unsigned char {
    anything,
    money,                // a number that is not NaN
    amount,               // money that is not negative
    positive_or_none,     // money greater than 0, or None
    callable_or_none,     // a callable, or None
    // An object of the sequence protocol, as PySequence_Check sees it, that is not a
    // str, bytes or bytearray; its items are checked where they are read (`numbers`).
    sequence_of_numbers,
};

// One parameter, and the argument bound to it: a borrowed reference valid for the call.
// The declaration (name and kind) is read from a struct made afresh, `Arguments{}`; a
// struct made for a call from C++ holds only its arguments.
class Parameter : public py::handle {
public:
    // The declaration of a parameter.
    constexpr explicit Parameter(const char* name, ParameterKind kind = ParameterKind::required,
                                 Accepts accepts = Accepts::anything) noexcept
        : name_(name), kind_(kind), accepts_(accepts) {}
    // An argument, for a call made from C++.
    Parameter(py::handle argument) noexcept : py::handle(argument) {}

    // Binds an argument to the declared parameter.
    void bind(PyObject* argument) noexcept { pointer_ = argument; }

    const char* name() const noexcept { return name_; }
    ParameterKind kind() const noexcept { return kind_; }
    Accepts accepts() const noexcept { return accepts_; }

private:
    const char* name_ = nullptr;
    ParameterKind kind_ = ParameterKind::required;
    Accepts accepts_ = Accepts::anything;
};

// VARNEL_PARAMETER(name) or VARNEL_PARAMETER(name, money), and the same for
// VARNEL_KEYWORD_ONLY: the second word names what the parameter accepts.
#define VARNEL_PARAMETER(name, ...)                                \
    ::varnel::Parameter name {                                     \
        #name, ::varnel::ParameterKind::required                   \
            __VA_OPT__(, ::varnel::Accepts::__VA_ARGS__)           \
    }
#define VARNEL_KEYWORD_ONLY(name, ...)                             \
    ::varnel::Parameter name {                                     \
        #name, ::varnel::ParameterKind::keyword_only               \
            __VA_OPT__(, ::varnel::Accepts::__VA_ARGS__)           \
    }

// The parameters of an arguments struct, whose fields are all Parameters, in order.
template <class Arguments>
inline constexpr std::size_t parameter_count = sizeof(Arguments) / sizeof(Parameter);

template <class Arguments>
using ParameterList = std::array<Parameter, parameter_count<Arguments>>;

template <class Arguments>
ParameterList<Arguments> parameters_of(const Arguments& arguments) {
    static_assert(std::is_trivially_copyable_v<Arguments> &&
                      sizeof(Arguments) == parameter_count<Arguments> * sizeof(Parameter),
                  "an arguments struct holds Parameters only");
    return std::bit_cast<ParameterList<Arguments>>(arguments);
}

template <class Arguments>
Arguments arguments_of(const ParameterList<Arguments>& parameters) {
    return std::bit_cast<Arguments>(parameters);
}

// Binds a vectorcall's arguments to the parameters, as a call of a Python function
// with that signature binds them; keyword-only parameters not given are None. Then
// each argument is checked against what its parameter accepts.
void bind_arguments(const char* function, std::span<Parameter> parameters,
                    PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

// Converters of a bound argument, for a body that needs more of it than its parameter
// checks: each error names the function and the parameter.
//
// A whole number from `low` to `high`: an int, or what the interpreter takes as one where
// it needs a whole number (its `__index__`); else TypeError "<function>: <parameter> must
// be an int, not <type>", or ValueError "<function>: <parameter> must be from <low> to
// <high>, not <value>".
long whole_number(const char* function, const Parameter& argument, long low, long high);

// A real number above `low` and below `high`: an int or a float, or a number the
// interpreter converts to a float (not a complex one); else TypeError "<function>:
// <parameter> must be a real number, not <type>", or ValueError "<function>: <parameter>
// must be above <low> and below <high>, not <value>" (NaN too).
double number_between(const char* function, const Parameter& argument, long low, long high);

// The items of a sequence of numbers (a parameter that accepts `sequence_of_numbers`),
// read once into a list of their own, as `list(argument)` reads them: each a number, as
// PyNumber_Check sees it, else TypeError "<function>: <parameter>[<index>] must be a
// number, not <type>"; and each a value that `items` accepts (money, amount), checked as
// such a parameter's value is, under the name "<parameter>[<index>]".
py::list numbers(const char* function, const Parameter& argument, Accepts items);

template <class Arguments>
Arguments bind_arguments(const char* function, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
    ParameterList<Arguments> parameters = parameters_of(Arguments{});
    bind_arguments(function, parameters, args, nargs, kwnames);
    return arguments_of<Arguments>(parameters);
}

}  // namespace varnel
