/*
 * Interns names once and resolves them to objects at each use. lookup wraps lookup_borrowed,
 * turning a null result into a thrown error and a borrowed reference into an owned one. builtin
 * goes straight to the interpreter's built-ins, so a name rebound in the module does not affect
 * it.
 */
#include "names.hpp"

namespace varnel {

Name::Name(const char* text) : object_(PyUnicode_InternFromString(text)) {
    // Names are built while the module is first imported, with the interpreter running;
    // failing to intern a short ASCII name means the interpreter is out of memory.
    if (object_ == nullptr) PyErr_Clear();
}

namespace {

PyObject* missing_name(PyObject* name) {
    PyErr_Format(PyExc_NameError, "name '%U' is not defined", name);
    return nullptr;
}

}  // namespace

// The result is borrowed: a caller that then runs code able to rebind the name must take its own
// reference first.
PyObject* lookup_borrowed(PyObject* module, PyObject* name) noexcept {
    // A null name is one that failed to intern; its constructor cleared the error, so the failure
    // is reported here, at use.
    if (name == nullptr) {
        PyErr_NoMemory();
        return nullptr;
    }
    PyObject* found = PyDict_GetItemWithError(PyModule_GetDict(module), name);
    // Null means either an absent key or a failed search; only absence with no error pending goes
    // on to the built-ins.
    if (found != nullptr || PyErr_Occurred()) return found;
    PyObject* builtins = PyEval_GetBuiltins();
    if (builtins == nullptr) return missing_name(name);
    found = PyDict_GetItemWithError(builtins, name);
    if (found != nullptr || PyErr_Occurred()) return found;
    return missing_name(name);
}

py::object lookup(py::handle module, const Name& name) {
    PyObject* found = lookup_borrowed(module.ptr(), name);
    if (found == nullptr) throw_python_error();
    return py::reinterpret_borrow<py::object>(found);
}

py::object builtin(const Name& name) {
    PyObject* builtins = PyEval_GetBuiltins();
    PyObject* found = builtins ? PyDict_GetItemWithError(builtins, name) : nullptr;
    if (found == nullptr) {
        if (!PyErr_Occurred()) missing_name(name);
        throw_python_error();
    }
    return py::reinterpret_borrow<py::object>(found);
}

namespace names {
const Name Rondaro{"Rondaro"}, Oddsmere{"Oddsmere"}, Vistrel{"Vistrel"}, time{"time"},
    datetime{"datetime"}, os{"os"}, json{"json"}, pyautogui{"pyautogui"};
const Name Varnel_Simulator{"Varnel_Simulator"}, Varnel_Percentage{"Varnel_Percentage"},
    read_data_from_file{"read_data_from_file"}, process_glory_four{"process_glory_four"};
const Name print{"print"}, open{"open"}, round{"round"}, max{"max"};
}  // namespace names

}  // namespace varnel
