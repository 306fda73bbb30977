// A module function, declared once: its name, its C++ body, its parameters and its
// summary. The interpreter's entry point (argument binding inside the error boundary),
// the method-table entry and the text signature `inspect.signature` reads all come
// from that one declaration. The body receives the module and its arguments by name,
// in a struct of borrowed handles that are valid for the call.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <string>

#include "frame/arguments.hpp"
#include "frame/boundary.hpp"
#include "frame/python.hpp"

namespace varnel {

enum class Parameters {
    positional_or_keyword,  // every parameter required, by position or keyword
    one_positional,         // a single parameter, by position only
};

template <class Arguments, std::size_t N, Parameters Kind = Parameters::positional_or_keyword>
struct ModuleFunction {
    using arguments_type = Arguments;
    static constexpr std::size_t parameter_count = N;
    static constexpr Parameters kind = Kind;

    const char* name;
    py::object (*body)(PyObject* module, const Arguments& arguments);
    std::array<const char*, N> parameters;
    const char* summary;
};

// A function of one parameter, given by position only (METH_O).
template <class Argument>
using OnePositionalFunction = ModuleFunction<Argument, 1, Parameters::one_positional>;

namespace module_function_detail {

// A struct of N handles and N pointers are the same bytes.
template <class Arguments, std::size_t N>
Arguments as_arguments(const std::array<PyObject*, N>& bound) {
    static_assert(sizeof(Arguments) == N * sizeof(PyObject*),
                  "the arguments struct holds one handle per parameter, in order");
    return std::bit_cast<Arguments>(bound);
}

template <const auto& function>
PyObject* with_keywords(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) noexcept {
    using Function = std::remove_cvref_t<decltype(function)>;
    return guarded([&] {
        const auto bound = bind_arguments(function.name, function.parameters, args, nargs, kwnames);
        return function.body(module, as_arguments<typename Function::arguments_type>(bound));
    });
}

template <const auto& function>
PyObject* one_positional(PyObject* module, PyObject* argument) noexcept {
    using Function = std::remove_cvref_t<decltype(function)>;
    return guarded([&] {
        return function.body(
            module, as_arguments<typename Function::arguments_type>(std::array{argument}));
    });
}

// The docstring: `name($module, /, a, b)` (or `name($module, a, /)`), a line `--`, the
// summary.
template <class Function>
std::string docstring(const Function& function) {
    std::string text = std::string(function.name) + "($module, ";
    if (Function::kind == Parameters::positional_or_keyword) text += "/, ";
    for (std::size_t i = 0; i < Function::parameter_count; ++i)
        text += std::string(i ? ", " : "") + function.parameters[i];
    if (Function::kind == Parameters::one_positional) text += ", /";
    return text + ")\n--\n\n" + function.summary;
}

}  // namespace module_function_detail

// The C function the interpreter calls for `function`.
template <const auto& function>
PyCFunction entry_point() noexcept {
    using namespace module_function_detail;
    using Function = std::remove_cvref_t<decltype(function)>;
    // Through void (*)(), the one function type that converts to any other silently.
    if constexpr (Function::kind == Parameters::one_positional)
        return reinterpret_cast<PyCFunction>(
            reinterpret_cast<void (*)()>(&one_positional<function>));
    else
        return reinterpret_cast<PyCFunction>(
            reinterpret_cast<void (*)()>(&with_keywords<function>));
}

// The method-table entry of `function`.
template <const auto& function>
PyMethodDef method() {
    using Function = std::remove_cvref_t<decltype(function)>;
    static const std::string doc = module_function_detail::docstring(function);
    constexpr int flags =
        Function::kind == Parameters::one_positional ? METH_O : METH_FASTCALL | METH_KEYWORDS;
    return {function.name, entry_point<function>(), flags, doc.c_str()};
}

// A module's method table: the entries of its functions, in this order, and the end.
template <const auto&... functions>
PyMethodDef* method_table() {
    static PyMethodDef table[] = {method<functions>()..., {nullptr, nullptr, 0, nullptr}};
    return table;
}

// ---------------------------------------------------------------------------------
// Calls between the module's own functions. A function finds its sibling by name in
// the namespace at every call, like any other global; while the name is still bound
// to the module's own builtin, the caller runs the sibling's body directly on the
// arguments it already holds, without a call through the interpreter.

// Whether `found` is this module's own builtin for `function`.
template <const auto& function>
bool is_own(PyObject* found, PyObject* module) noexcept {
    return PyCFunction_Check(found) && PyCFunction_GET_FUNCTION(found) == entry_point<function>() &&
           PyCFunction_GET_SELF(found) == module;
}

// `callable(*arguments)`, all by position.
template <class Arguments>
py::object call_positionally(py::handle callable, const Arguments& arguments) {
    constexpr std::size_t count = sizeof(Arguments) / sizeof(PyObject*);
    const auto array = std::bit_cast<std::array<PyObject*, count>>(arguments);
    return steal_or_throw(PyObject_Vectorcall(callable.ptr(), array.data(), count, nullptr));
}

// `function(*arguments)` as the namespace binds `function` now: its body when that is
// still the module's own builtin, else a call of whatever the name is bound to.
template <const auto& function, class Arguments>
py::object call_sibling(PyObject* module, py::handle found, const Arguments& arguments) {
    if (is_own<function>(found.ptr(), module)) return function.body(module, arguments);
    return call_positionally(found, arguments);
}

}  // namespace varnel
