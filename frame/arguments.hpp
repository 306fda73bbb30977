// The parameters of a module function, declared once as the fields of its arguments
// struct, and the binding of a call's arguments to them with the interpreter's
// TypeError for a missing, extra, repeated or unknown argument.
//
//     struct OddsArguments {
//         VARNEL_PARAMETER(base_unit);
//         VARNEL_PARAMETER(goal);
//         VARNEL_KEYWORD_ONLY(progress);
//     };
//
// declares `(base_unit, goal, *, progress=None)`: each field holds its own name, so the
// signature, the binding and the body's `arguments.goal` all come from that one line,
// in the order of the fields. A call of the body from C++ names its arguments too:
// `OddsArguments{.base_unit = x, .goal = y}` (a keyword-only one left out is None).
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

// One parameter, and the argument bound to it: a borrowed reference valid for the call.
// The declaration (name and kind) is read from a struct made afresh, `Arguments{}`; a
// struct made for a call from C++ holds only its arguments.
class Parameter : public py::handle {
public:
    // The declaration of a parameter.
    constexpr explicit Parameter(const char* name,
                                 ParameterKind kind = ParameterKind::required) noexcept
        : name_(name), kind_(kind) {}
    // An argument, for a call made from C++.
    Parameter(py::handle argument) noexcept : py::handle(argument) {}

    // Binds an argument to the declared parameter.
    void bind(PyObject* argument) noexcept { pointer_ = argument; }

    const char* name() const noexcept { return name_; }
    ParameterKind kind() const noexcept { return kind_; }

private:
    const char* name_ = nullptr;
    ParameterKind kind_ = ParameterKind::required;
};

#define VARNEL_PARAMETER(name) ::varnel::Parameter name{#name}
#define VARNEL_KEYWORD_ONLY(name) \
    ::varnel::Parameter name { #name, ::varnel::ParameterKind::keyword_only }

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
// with that signature binds them; keyword-only parameters not given are None.
void bind_arguments(const char* function, std::span<Parameter> parameters,
                    PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

template <class Arguments>
Arguments bind_arguments(const char* function, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
    ParameterList<Arguments> parameters = parameters_of(Arguments{});
    bind_arguments(function, parameters, args, nargs, kwnames);
    return arguments_of<Arguments>(parameters);
}

}  // namespace varnel
