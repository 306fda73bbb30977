#include "simulation/watched_lookup.hpp"

#include <utility>

namespace varnel {

namespace names {
const Name spin_wheel{"spin_wheel"};
}  // namespace names

namespace {

std::uint64_t generation = 1;

int on_change(PyDict_WatchEvent, PyObject*, PyObject*, PyObject*) noexcept {
    ++generation;
    return 0;
}

// Watches `dict` for changes. False when the interpreter has no watcher left for the
// module; then nothing is kept, and every lookup is made anew.
bool watch(PyObject* dict) noexcept {
    static const int watcher = [] {
        const int id = PyDict_AddWatcher(on_change);
        if (id < 0) PyErr_Clear();
        return id;
    }();
    if (watcher < 0) return false;
    if (PyDict_Watch(watcher, dict) == 0) return true;
    PyErr_Clear();
    return false;
}

py::object borrow(PyObject* object) { return py::borrow(object); }

// dict[name], or a null object when the dict has no such key.
py::object find_in(PyObject* dict, PyObject* name) {
    PyObject* found = PyDict_GetItemWithError(dict, name);
    if (found == nullptr && PyErr_Occurred()) throw_python_error();
    return borrow(found);
}

}  // namespace

py::handle GlobalLookup::find(PyObject* module) {
    const std::uint64_t now = generation;
    if (generation_ == now) return found_;

    // Anything a lookup runs (a key's own comparison, a replaced object's finaliser)
    // may change a dict; the generation read before it then no longer matches.
    PyObject* globals = PyModule_GetDict(module);
    py::object found = find_in(globals, name_);
    const bool kept = found && watch(globals);
    if (!found) found = lookup(module, name_);  // the built-ins, which are not watched
    found_ = std::move(found);
    generation_ = kept ? now : 0;
    return found_;
}

py::handle SpinWheelLookup::find(PyObject* module) {
    const std::uint64_t now = generation;
    // An exact module's attribute is its dict's entry: the module type has none of that
    // name. A module whose class was changed since gets the full attribute lookup.
    if (generation_ == now && Py_IS_TYPE(oddsmere_.ptr(), &PyModule_Type)) return spin_wheel_;

    PyObject* globals = PyModule_GetDict(module);
    py::object oddsmere = find_in(globals, names::Oddsmere);
    bool kept = oddsmere && watch(globals);
    if (!oddsmere) oddsmere = lookup(module, names::Oddsmere);

    py::object spin_wheel;
    if (PyModule_CheckExact(oddsmere.ptr())) {
        PyObject* attributes = PyModule_GetDict(oddsmere.ptr());
        spin_wheel = find_in(attributes, names::spin_wheel);
        kept = kept && spin_wheel && watch(attributes);
    } else {
        kept = false;
    }
    // A module's __getattr__, or any other kind of object: getattr itself.
    if (!spin_wheel)
        spin_wheel = steal_or_throw(PyObject_GetAttr(oddsmere.ptr(), names::spin_wheel));

    oddsmere_ = std::move(oddsmere);
    spin_wheel_ = std::move(spin_wheel);
    generation_ = kept ? now : 0;
    return spin_wheel_;
}

}  // namespace varnel
