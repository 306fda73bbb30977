#include "frame/arguments.hpp"

#include <string>

namespace varnel {

namespace {

[[noreturn]] void type_error(const std::string& message) {
    PyErr_SetString(PyExc_TypeError, message.c_str());
    throw_python_error();
}

std::string quoted_list(const std::span<const char* const> parameters,
                        const std::span<PyObject*> bound) {
    std::string names;
    std::size_t missing = 0, total = 0;
    for (std::size_t i = 0; i < bound.size(); ++i) total += bound[i] == nullptr;
    for (std::size_t i = 0; i < bound.size(); ++i) {
        if (bound[i] != nullptr) continue;
        ++missing;
        if (missing > 1) names += (missing == total) ? (total > 2 ? ", and " : " and ") : ", ";
        names += std::string("'") + parameters[i] + "'";
    }
    return names;
}

std::size_t parameter_index(const std::span<const char* const> parameters, PyObject* keyword) {
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (PyUnicode_CompareWithASCIIString(keyword, parameters[i]) == 0) return i;
    return parameters.size();
}

}  // namespace

void bind_arguments(const char* function, std::span<const char* const> parameters,
                    PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    std::span<PyObject*> bound) {
    // The interpreter's own order of checks: the keywords first, then the number of
    // positional arguments, then what is missing.
    const auto count = static_cast<Py_ssize_t>(parameters.size());
    for (Py_ssize_t i = 0; i < nargs && i < count; ++i) bound[i] = args[i];

    const Py_ssize_t keywords = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t k = 0; k < keywords; ++k) {
        PyObject* keyword = PyTuple_GET_ITEM(kwnames, k);
        const std::size_t index = parameter_index(parameters, keyword);
        if (index == parameters.size()) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'",
                         function, keyword);
            throw_python_error();
        }
        if (bound[index] != nullptr)
            type_error(std::string(function) + "() got multiple values for argument '" +
                       parameters[index] + "'");
        bound[index] = args[nargs + k];
    }
    if (nargs > count)
        type_error(std::string(function) + "() takes " + std::to_string(count) +
                   " positional arguments but " + std::to_string(nargs) + " were given");

    std::size_t missing = 0;
    for (PyObject* argument : bound) missing += argument == nullptr;
    if (missing != 0)
        type_error(std::string(function) + "() missing " + std::to_string(missing) +
                   " required positional argument" + (missing > 1 ? "s" : "") + ": " +
                   quoted_list(parameters, bound));
}

}  // namespace varnel
