/*
 * Turns the raw arguments of a call from Python into bound Parameters and refuses, with Python
 * exceptions, what does not fit. bind_arguments comes first: it matches positional and keyword
 * arguments, fills omitted keyword-only parameters with None, then checks types and money values
 * in one pass over the bound parameters. whole_number, number_between and numbers then work on a
 * single bound argument, turning it into a C++ number or a list of checked items. Every refusal
 * sets the interpreter's error before throw_python_error carries it out as a C++ exception, so a
 * normal return means the checks passed.
 */
#include "frame/arguments.hpp"

#include <string>

#include "frame/number_reading.hpp"

namespace varnel {

namespace {

[[noreturn]] void type_error(const std::string& message) {
    PyErr_SetString(PyExc_TypeError, message.c_str());
    throw_python_error();
}

std::string plural(std::size_t count, const char* word) {
    // Only a count of 1 goes without the "s": 0 gives "0 positional arguments".
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// 'a', 'a' and 'b', or 'a', 'b', and 'c': the names of the required parameters that
// received nothing.
std::string missing_names(std::span<const Parameter> positional) {
    std::string names;
    std::size_t total = 0, listed = 0;
    // The total is needed before the first name is written, since the last separator depends on
    // it: two names are joined by " and ", three or more take a comma before the "and" too.
    for (const Parameter& parameter : positional) total += !parameter;
    for (const Parameter& parameter : positional) {
        if (parameter) continue;
        ++listed;
        if (listed > 1) names += (listed == total) ? (total > 2 ? ", and " : " and ") : ", ";
        names += std::string("'") + parameter.name() + "'";
    }
    return names;
}

// The result points into the caller's span, so binding through it changes the caller's parameter;
// null means that no parameter has this name.
Parameter* parameter_named(std::span<Parameter> parameters, PyObject* keyword) {
    for (Parameter& parameter : parameters)
        if (PyUnicode_CompareWithASCIIString(keyword, parameter.name()) == 0) return &parameter;
    return nullptr;
}

// Looks at the type alone, so a complex number or a NaN still passes as money here. None is no
// number to PyNumber_Check, which is why the kinds that allow it test for it first.
bool is_accepted(Accepts accepts, PyObject* argument) {
    switch (accepts) {
        case Accepts::money:
        case Accepts::amount:
            return PyNumber_Check(argument) == 1;
        case Accepts::positive_or_none:
            return argument == Py_None || PyNumber_Check(argument) == 1;
        case Accepts::callable_or_none:
            return argument == Py_None || PyCallable_Check(argument) == 1;
        case Accepts::sequence_of_numbers:
            // The items of a text are texts: it is refused as a whole.
            return PySequence_Check(argument) == 1 && !PyUnicode_Check(argument) &&
                   !PyBytes_Check(argument) && !PyByteArray_Check(argument);
        case Accepts::anything:
            break;
    }
    return true;
}

// The default serves money and amount; Accepts::anything is never refused, so its wording is not
// asked for.
const char* what_is_accepted(Accepts accepts) {
    switch (accepts) {
        case Accepts::positive_or_none:
            return "a number or None";
        case Accepts::callable_or_none:
            return "callable or None";
        case Accepts::sequence_of_numbers:
            return "a sequence of numbers";
        default:
            return "a number";
    }
}

// The ValueError of a money value, shown by its name: what it must be, then the value as
// its repr shows it (but for NaN, whose repr adds nothing).
[[noreturn]] void refuse_value(const char* function, const char* shown, py::handle value,
                               const char* wanted, bool with_value) {
    if (!with_value) {
        PyErr_Format(PyExc_ValueError, "%s: %s %s", function, shown, wanted);
        throw_python_error();
    }
    // The repr can run Python code and raise, in which case that error leaves instead of the
    // ValueError. The object must live until PyErr_Format has copied its text.
    const py::object repr = steal_or_throw(PyObject_Repr(value.ptr()));
    PyErr_Format(PyExc_ValueError, "%s: %s %s, not %U", function, shown, wanted, repr.ptr());
    throw_python_error();
}

bool is_money(Accepts accepts) {
    return accepts == Accepts::money || accepts == Accepts::amount ||
           accepts == Accepts::positive_or_none;
}

// The value of a money value, where it can be read: not NaN, and as much above 0 as
// `accepts` asks.
void check_money_value(const char* function, const char* shown, py::handle value,
                       Accepts accepts) {
    // None gets this far only where is_accepted let it through.
    if (!is_money(accepts) || value.is_none()) return;
    const NumberReading reading = read_number(value);
    // A number whose value cannot be read is let through without an error.
    if (!reading.known) return;
    if (reading.nan) refuse_value(function, shown, value, "must not be NaN", false);
    // Zero passes as an amount but not as positive_or_none, and -5 passes as plain money, which is
    // only refused for NaN.
    if (accepts == Accepts::amount && reading.negative)
        refuse_value(function, shown, value, "must be at least 0", true);
    if (accepts == Accepts::positive_or_none && (reading.negative || reading.zero))
        refuse_value(function, shown, value, "must be greater than 0", true);
}

void check_value(const char* function, const Parameter& parameter) {
    check_money_value(function, parameter.name(), parameter, parameter.accepts());
}

// Only the interpreter's own checks are made before: an argument is refused once the
// call is known to bind, and before anything else runs.
void check_accepted(const char* function, std::span<const Parameter> parameters) {
    // Type and value are checked parameter by parameter, so a bad value in the first is reported
    // before a wrong type in the second.
    for (const Parameter& parameter : parameters) {
        if (!is_accepted(parameter.accepts(), parameter.ptr())) {
            PyErr_Format(PyExc_TypeError, "%s: %s must be %s, not %.200s", function,
                         parameter.name(), what_is_accepted(parameter.accepts()),
                         Py_TYPE(parameter.ptr())->tp_name);
            throw_python_error();
        }
        check_value(function, parameter);
    }
}

}  // namespace

// Expects every parameter unbound on entry, and args holding the nargs positional values followed
// by the keyword values in the order of kwnames, which may be null.
void bind_arguments(const char* function, std::span<Parameter> parameters,
                    PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    // The required parameters come first, then the keyword-only ones.
    std::size_t required = 0;
    // Counting stops at the first parameter of another kind; a required one placed after it would
    // be filled with None when omitted instead of being reported missing.
    while (required < parameters.size() && parameters[required].kind() == ParameterKind::required)
        ++required;
    const std::span<Parameter> positional = parameters.first(required);
    const auto given = static_cast<std::size_t>(nargs);

    // The interpreter's own order of checks: the keywords first, then the number of
    // positional arguments, then what is missing.
    for (std::size_t i = 0; i < given && i < required; ++i) positional[i].bind(args[i]);
    const Py_ssize_t keywords = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    std::size_t keyword_only_given = 0;
    for (Py_ssize_t k = 0; k < keywords; ++k) {
        PyObject* keyword = PyTuple_GET_ITEM(kwnames, k);
        Parameter* parameter = parameter_named(parameters, keyword);
        if (parameter == nullptr) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'",
                         function, keyword);
            throw_python_error();
        }
        // Already bound by position or by an earlier keyword.
        if (*parameter)
            type_error(std::string(function) + "() got multiple values for argument '" +
                       parameter->name() + "'");
        // With two positional arguments, the first keyword's value is args[2].
        parameter->bind(args[nargs + k]);
        keyword_only_given += parameter->kind() == ParameterKind::keyword_only;
    }
    // Surplus positional arguments were left unbound above and are refused here. With two required
    // parameters, three positional values and one keyword-only, the message ends "takes 2
    // positional arguments but 3 positional arguments (and 1 keyword-only argument) were given";
    // without the keyword-only one it ends "but 3 were given".
    if (given > required) {
        const std::string and_keyword_only =
            keyword_only_given == 0
                ? ""
                : std::string(" positional argument") + (given != 1 ? "s" : "") + " (and " +
                      plural(keyword_only_given, "keyword-only argument") + ")";
        type_error(std::string(function) + "() takes " +
                   plural(required, "positional argument") + " but " + std::to_string(given) +
                   and_keyword_only +
                   (given == 1 && keyword_only_given == 0 ? " was" : " were") + " given");
    }

    std::size_t missing = 0;
    for (const Parameter& parameter : positional) missing += !parameter;
    if (missing != 0)
        type_error(std::string(function) + "() missing " +
                   plural(missing, "required positional argument") + ": " +
                   missing_names(positional));
    // The None put in here goes through check_accepted like a given value, so a keyword-only
    // parameter must be of a kind that accepts None or its omission raises a TypeError.
    for (Parameter& parameter : parameters.subspan(required))
        if (!parameter) parameter.bind(Py_None);
    check_accepted(function, parameters);
}

// Both bounds are allowed values. Only objects with __index__ are taken, so 3.0 is refused and
// True counts as 1.
long whole_number(const char* function, const Parameter& argument, long low, long high) {
    if (!PyIndex_Check(argument.ptr())) {
        PyErr_Format(PyExc_TypeError, "%s: %s must be an int, not %.200s", function,
                     argument.name(), Py_TYPE(argument.ptr())->tp_name);
        throw_python_error();
    }
    const py::object whole = steal_or_throw(PyNumber_Index(argument.ptr()));
    int overflow = 0;
    const long value = PyLong_AsLongAndOverflow(whole.ptr(), &overflow);
    // -1 is also a legitimate value, so only a pending error marks a failure.
    if (value == -1 && PyErr_Occurred()) throw_python_error();
    // On overflow the value is -1 with no error set, which a range such as -5 to 5 would accept;
    // the flag has to be tested as well.
    if (overflow != 0 || value < low || value > high) {
        const py::object shown = steal_or_throw(PyObject_Repr(whole.ptr()));
        PyErr_Format(PyExc_ValueError, "%s: %s must be from %ld to %ld, not %U", function,
                     argument.name(), low, high, shown.ptr());
        throw_python_error();
    }
    return value;
}

double number_between(const char* function, const Parameter& argument, long low, long high) {
    PyObject* object = argument.ptr();
    // PyNumber_Check accepts complex numbers, hence the separate test.
    if (!PyNumber_Check(object) || PyComplex_Check(object)) {
        PyErr_Format(PyExc_TypeError, "%s: %s must be a real number, not %.200s", function,
                     argument.name(), Py_TYPE(object)->tp_name);
        throw_python_error();
    }
    const double value = PyFloat_AsDouble(object);
    if (value == -1.0 && PyErr_Occurred()) throw_python_error();
    // Both bounds are excluded: between 0 and 100, 0.5 passes and 100 does not. The negated form
    // also refuses NaN, for which every comparison is false.
    if (!(value > static_cast<double>(low) && value < static_cast<double>(high))) {
        const py::object shown = steal_or_throw(PyObject_Repr(object));
        PyErr_Format(PyExc_ValueError, "%s: %s must be above %ld and below %ld, not %U", function,
                     argument.name(), low, high, shown.ptr());
        throw_python_error();
    }
    return value;
}

py::list numbers(const char* function, const Parameter& argument, Accepts items_accepted) {
    // A copy, even of a list: what the host does to its own afterwards changes nothing.
    const py::list items(steal_or_throw(PySequence_List(argument.ptr())));
    for (std::size_t i = 0; i < items.size(); ++i) {
        PyObject* item = PyList_GET_ITEM(items.ptr(), static_cast<Py_ssize_t>(i));
        // Tested before the value, so a None item is refused even when items_accepted is
        // positive_or_none.
        if (PyNumber_Check(item) != 1) {
            PyErr_Format(PyExc_TypeError, "%s: %s[%zu] must be a number, not %.200s", function,
                         argument.name(), i, Py_TYPE(item)->tp_name);
            throw_python_error();
        }
        // The item is named by its index from 0, so an error points at the third item as name[2].
        const std::string shown = std::string(argument.name()) + "[" + std::to_string(i) + "]";
        check_money_value(function, shown.c_str(), item, items_accepted);
    }
    return items;
}

}  // namespace varnel
