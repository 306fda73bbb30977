/*
 * Keeps one Python exception class for the whole process and raises instances of it that carry
 * their counts. add_size_limit_error() must have succeeded before raise_size_limit() is called,
 * since the class pointer is null until then.
 */
#include "odds/size_limit_error.hpp"

#include <string>

#include "frame/names.hpp"

namespace varnel::names {
const Name sizes{"sizes"}, limits{"limits"};
}  // namespace varnel::names

namespace varnel::exact {

namespace {

// The class, made by the first import of the module and kept for the process.
PyObject* size_limit_error = nullptr;

constexpr const char* documentation =
    "The work of the call is beyond the size limits of an exact answer. A ValueError; its\n"
    "sizes are what was counted (or estimated) and its limits what they were held to, as\n"
    "two dicts keyed alike, e.g. sizes['states'] against limits['states'].";

py::object counts(std::initializer_list<Count> listed) {
    py::dict found;
    for (const auto& [name, count] : listed) found.set(name, count);
    return found;
}

}  // namespace

int add_size_limit_error(PyObject* module) noexcept {
    // A second import binds the same class again, so handlers that hold the first one still catch
    // the error. In a module named `a.b` the class is called `a.b.SizeLimitError`.
    if (size_limit_error == nullptr) {
        const char* module_name = PyModule_GetName(module);
        if (module_name == nullptr) return -1;
        const std::string name = std::string(module_name) + ".SizeLimitError";
        size_limit_error = PyErr_NewExceptionWithDoc(name.c_str(), documentation,
                                                     PyExc_ValueError, nullptr);
        if (size_limit_error == nullptr) return -1;
    }
    // This call takes a reference of its own, so the static pointer keeps the class alive even if
    // the module's attribute is deleted.
    return PyModule_AddObjectRef(module, "SizeLimitError", size_limit_error);
}

void raise_size_limit(const std::string& message, std::initializer_list<Count> sizes,
                      std::initializer_list<Count> limits) {
    const py::object error = py::handle(size_limit_error)(py::str(message));
    error.set_attr(names::sizes, counts(sizes));
    error.set_attr(names::limits, counts(limits));
    // The instance is set only once both dicts are attached, so a handler finds them complete.
    PyErr_SetObject(size_limit_error, error.ptr());
    throw_python_error();
}

}  // namespace varnel::exact
