// A module function, declared once: its name, its C++ body and its summary, with its
// parameters declared by the fields of its arguments struct (frame/arguments.hpp). The
// interpreter's entry point (argument binding inside the error boundary), the
// method-table entry and the text signature `inspect.signature` reads all come from
// that one declaration. The body receives the module and its arguments by name. A
// function that reports its progress (frame/progress.hpp) names what its fraction is
// of, and its docstring ends with the one paragraph that says how progress is called.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "frame/arguments.hpp"
#include "frame/boundary.hpp"
#include "frame/python.hpp"

namespace varnel {

enum class Calling {
    with_keywords,   // by position or keyword, as the parameters declare
    one_positional,  // a single parameter, by position only
};

template <class Arguments, Calling How = Calling::with_keywords>
struct ModuleFunction {
    using arguments_type = Arguments;
    static constexpr Calling calling = How;
    static_assert(How == Calling::with_keywords || parameter_count<Arguments> == 1,
                  "a function called with one positional argument has one parameter");

    const char* name;
    py::object (*body)(PyObject* module, const Arguments& arguments);
    const char* summary;
    // What the fraction reported to `progress` is of ("the work", "the whole search"),
    // for a function that reports it.
    const char* progress_of = nullptr;
};

// A function of one parameter, given by position only (METH_O).
template <class Argument>
using OnePositionalFunction = ModuleFunction<Argument, Calling::one_positional>;

namespace module_function_detail {

template <class Function>
using ArgumentsOf = typename std::remove_cvref_t<Function>::arguments_type;

template <const auto& function>
PyObject* with_keywords(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) noexcept {
    return guarded([&] {
        return function.body(module, bind_arguments<ArgumentsOf<decltype(function)>>(
                                         function.name, args, nargs, kwnames));
    });
}

template <const auto& function>
PyObject* one_positional(PyObject* module, PyObject* argument) noexcept {
    return guarded([&] {
        using Arguments = ArgumentsOf<decltype(function)>;
        ParameterList<Arguments> bound = parameters_of(Arguments{});
        bound[0].bind(argument);
        return function.body(module, arguments_of<Arguments>(bound));
    });
}

// A paragraph in lines of at most 88 characters, broken between words.
inline std::string wrapped(std::string_view paragraph) {
    constexpr std::size_t width = 88;
    std::string text;
    std::size_t line = 0;  // characters on the line so far
    while (!paragraph.empty()) {
        const std::size_t space = paragraph.find(' ');
        const std::string_view word = paragraph.substr(0, space);
        if (line > 0 && line + 1 + word.size() > width) {
            text.push_back('\n');
            line = 0;
        } else if (line > 0) {
            text.push_back(' ');
            ++line;
        }
        text.append(word);
        line += word.size();
        paragraph.remove_prefix(space == std::string_view::npos ? paragraph.size() : space + 1);
    }
    return text;
}

// The docstring: `name($module, /, a, b, *, c=None)` (or `name($module, a, /)`), a line
// `--`, the summary, and for a function that reports its progress the paragraph that says
// how, after a blank line.
template <class Function>
std::string docstring(const Function& function) {
    std::string text = std::string(function.name) + "($module, ";
    if (Function::calling == Calling::with_keywords) text += "/, ";
    bool first = true, keyword_only = false;
    for (const Parameter& parameter : parameters_of(typename Function::arguments_type{})) {
        if (!first) text += ", ";
        first = false;
        if (parameter.kind() == ParameterKind::keyword_only) {
            if (!keyword_only) text += "*, ";
            keyword_only = true;
            text += std::string(parameter.name()) + "=None";
        } else {
            text += parameter.name();
        }
    }
    if (Function::calling == Calling::one_positional) text += ", /";
    text.append(")\n--\n\n").append(function.summary);
    if (function.progress_of != nullptr) {
        std::string paragraph = "progress, if given, is called with the fraction of ";
        paragraph.append(function.progress_of)
            .append(" done, from 0 to 1, at most about every 0.1 s and with 1.0 at the end; "
                    "what it raises ends the call.");
        text.append("\n\n").append(wrapped(paragraph));
    }
    return text;
}

}  // namespace module_function_detail

// The C function the interpreter calls for `function`.
template <const auto& function>
PyCFunction entry_point() noexcept {
    using namespace module_function_detail;
    using Function = std::remove_cvref_t<decltype(function)>;
    // Through void (*)(), the one function type that converts to any other silently.
    if constexpr (Function::calling == Calling::one_positional)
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
        Function::calling == Calling::one_positional ? METH_O : METH_FASTCALL | METH_KEYWORDS;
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

// `callable(*required, **keyword_only)`: the required arguments by position, then the
// keyword-only ones that are given (not None) by keyword.
template <class Arguments>
py::object call_with(py::handle callable, const Arguments& arguments) {
    const ParameterList<Arguments> declared = parameters_of(Arguments{});
    const ParameterList<Arguments> given = parameters_of(arguments);
    PyObject* values[parameter_count<Arguments>];
    const char* names[parameter_count<Arguments>];
    std::size_t count = 0, positional = 0;
    for (std::size_t i = 0; i < given.size(); ++i) {
        if (declared[i].kind() != ParameterKind::required) continue;
        values[count] = given[i].ptr();
        names[count++] = nullptr;
        ++positional;
    }
    for (std::size_t i = 0; i < given.size(); ++i) {
        if (declared[i].kind() != ParameterKind::keyword_only || !given[i] || given[i].is_none())
            continue;
        values[count] = given[i].ptr();
        names[count++] = declared[i].name();
    }
    return py::detail::call(callable.ptr(), values, count, positional, names);
}

// `function(**arguments)` as the namespace binds `function` now: its body when that is
// still the module's own builtin, else a call of whatever the name is bound to.
template <const auto& function, class Arguments>
py::object call_sibling(PyObject* module, py::handle found, const Arguments& arguments) {
    if (is_own<function>(found.ptr(), module)) return function.body(module, arguments);
    return call_with(found, arguments);
}

}  // namespace varnel
