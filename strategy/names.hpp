// Name lookup in the module namespace: the module dict first, then the built-ins,
// at the moment of use, as a function written in Python would find its globals.
#pragma once

#include "python.hpp"

namespace varnel {

// An interned name, created once and kept for the life of the process.
class Name {
public:
    explicit Name(const char* text);
    PyObject* get() const { return object_; }
    operator PyObject*() const { return object_; }

private:
    PyObject* object_;
};

// The object bound to `name` in the module's namespace, else among the built-ins;
// NameError when neither has it.
py::object lookup(py::handle module, const Name& name);

// Borrowed-reference variant for hot loops; nullptr with NameError set when missing.
PyObject* lookup_borrowed(PyObject* module, PyObject* name) noexcept;

// The interpreter's own built-in of that name (`round`, `max`), not the namespace's.
py::object builtin(const Name& name);

namespace names {
// Host modules and library names bound at load.
extern const Name Rondaro, Oddsmere, Vistrel, time, datetime, os, json, pyautogui;
// The module's own functions, found by name like any other global.
extern const Name Varnel_Simulator, Varnel_Percentage, read_data_from_file, process_glory_four;
// Built-ins.
extern const Name print, open, round, max;
}  // namespace names

}  // namespace varnel
