/*
 * Each Name links itself into one list as it is constructed, and intern_names later walks that
 * list to make the Python strings. Until that has succeeded a Name converts to a null pointer, so
 * it must come before lookup or builtin. lookup reads the live module dict and then the current
 * built-ins, while builtin reads the copy that keep_builtins took.
 */
#include "frame/names.hpp"

namespace varnel {

namespace {

// Constant-initialised, so it is empty before any Name is constructed.
constinit const Name* all_names = nullptr;

// A copy of the builtins module's namespace as it was at load, kept for the life of the
// process.
PyObject* builtins_at_load = nullptr;

PyObject* missing_name(PyObject* name) {
    PyErr_Format(PyExc_NameError, "name '%U' is not defined", name);
    return nullptr;
}

// The object bound to `name`, borrowed; nullptr with the error set.
PyObject* lookup_borrowed(PyObject* module, PyObject* name) noexcept {
    PyObject* found = PyDict_GetItemWithError(PyModule_GetDict(module), name);
    // Null means either an absent key or a failed lookup; only the error indicator tells them
    // apart, and a failure must not fall through to the built-ins.
    if (found != nullptr || PyErr_Occurred()) return found;
    PyObject* builtins = PyEval_GetBuiltins();
    if (builtins == nullptr) return missing_name(name);
    found = PyDict_GetItemWithError(builtins, name);
    if (found != nullptr || PyErr_Occurred()) return found;
    return missing_name(name);
}

}  // namespace

Name::Name(const char* text) noexcept : text_(text), next_(all_names) { all_names = this; }

int intern_names() noexcept {
    for (const Name* name = all_names; name != nullptr; name = name->next_) {
        // After a failure partway, a second call keeps the strings already made and resumes with
        // the rest.
        if (name->object_ != nullptr) continue;
        PyObject* object = PyUnicode_InternFromString(name->text_);
        if (object == nullptr) return -1;
        const_cast<Name*>(name)->object_ = object;
    }
    return 0;
}

py::object lookup(py::handle module, const Name& name) {
    PyObject* found = lookup_borrowed(module.ptr(), name);
    if (found == nullptr) throw_python_error();
    // Takes a reference of its own, since rebinding the name could drop the dict's.
    return py::borrow(found);
}

int keep_builtins() noexcept {
    PyObject* module = PyImport_ImportModule("builtins");
    if (module == nullptr) return -1;
    PyObject* kept = PyDict_Copy(PyModule_GetDict(module));
    Py_DECREF(module);
    if (kept == nullptr) return -1;
    // A repeated call replaces the earlier copy, and a failed one leaves it in place.
    Py_XSETREF(builtins_at_load, kept);
    return 0;
}

py::object builtin(const Name& name) {
    // Before keep_builtins has succeeded, the current built-ins serve instead.
    PyObject* builtins = builtins_at_load ? builtins_at_load : PyEval_GetBuiltins();
    PyObject* found = builtins ? PyDict_GetItemWithError(builtins, name) : nullptr;
    if (found == nullptr) {
        if (!PyErr_Occurred()) missing_name(name);
        throw_python_error();
    }
    return py::borrow(found);
}

namespace names {
const Name format{"format"}, dunder_name{"__name__"}, dunder_enter{"__enter__"},
    dunder_exit{"__exit__"};
const Name os{"os"}, path{"path"}, join{"join"}, stat{"stat"}, print{"print"}, open{"open"},
    round{"round"}, max{"max"};
const Name dunder_float{"__float__"}, as_integer_ratio{"as_integer_ratio"};
}  // namespace names

}  // namespace varnel
