// Name lookup in the module namespace: the module dict first, then the built-ins,
// at the moment of use, as a function written in Python would find its globals.
#pragma once

#include "frame/python.hpp"

namespace varnel {

// An interned string, made when the module is first imported (intern_names) and kept
// for the life of the process. Names are constants of namespace scope: the
// constructor only records the text, so that making them can fail the import cleanly.
class Name {
public:
    explicit Name(const char* text) noexcept;
    Name(const Name&) = delete;
    Name& operator=(const Name&) = delete;

    operator PyObject*() const noexcept { return object_; }
    operator py::handle() const noexcept { return object_; }

private:
    friend int intern_names() noexcept;

    const char* text_;
    PyObject* object_ = nullptr;
    const Name* next_;  // every Name of the library, in one list
};

// Interns every Name of the library that is not interned yet: 0, or -1 with the error set.
int intern_names() noexcept;

// The object bound to `name` in the module's namespace, else among the built-ins;
// NameError when neither has it.
py::object lookup(py::handle module, const Name& name);

// Keeps the interpreter's built-ins as the builtins module holds them now, when a module
// is loaded: 0, or -1 with the error set.
int keep_builtins() noexcept;

// The interpreter's own built-in of that name (`round`, `max`), not the namespace's: as
// the module found it when it was loaded, so that a built-in replaced later (a host
// that rebinds `builtins.round`) changes nothing here, whatever the money's type.
py::object builtin(const Name& name);

// Name constants live in namespace `names`, each spelled as the Python name it holds; a
// name with leading underscores, which C++ reserves, spells them out (`dunder_file` for
// `__file__`, `underscore_io` for `_io`), and a text that is not a Python name (a
// message, a label) is named for what it says.
// These are the names of the frame's own operations and those both modules use.
namespace names {
extern const Name format, dunder_name, dunder_enter, dunder_exit;
extern const Name os, path, join, stat, print, open, round, max;
// float() and the exact ratio of a number, as the money's operations ask them.
extern const Name dunder_float, as_integer_ratio;
}  // namespace names

}  // namespace varnel
