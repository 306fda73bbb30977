// The interpreter's own operations on values the host passed, as Python code performs
// them: the truth test of `if`, a comparison whose result is then tested, `in`,
// `a, b = value`, the conversion of a path that the file functions make, the import
// statement that binds a module's globals and the look-up of a module imported already.
#pragma once

#include <array>
#include <utility>

#include "frame/python.hpp"

namespace varnel {

// `bool(value)` as `if value:` takes it.
bool truth(py::handle value);

// `if left <op> right:`: the comparison, then the truth test of its result (no identity
// shortcut, as `a == b` has none).
bool compare(py::handle left, py::handle right, int op);
inline bool equals(py::handle left, py::handle right) { return compare(left, right, Py_EQ); }

// `item in container`.
bool contains(py::handle container, py::handle item);

// `a, b = value`: exactly two items, with the interpreter's errors for any other count.
std::pair<py::object, py::object> unpack_pair(py::handle value);

// A path (str, bytes or os.PathLike) as the interpreter's file functions convert it:
// bytes in the file system's encoding, or text; the interpreter's error for anything
// else (TypeError) or for a path it cannot convert.
py::object filesystem_bytes(py::handle path);
py::object filesystem_text(py::handle path);

// The module that sys.modules holds under `name`, never imported here; an empty object
// when there is none.
py::object loaded_module(PyObject* name);

// One import statement of a module body: `import module [as bound_as]`, or
// `from module import name[, name]`.
struct Import {
    const char* module;
    std::array<const char*, 2> from;  // names taken from the module, or none
    const char* bound_as;             // for a plain import: the name it is bound to
};

// Runs the import and binds its names in `module`, each as soon as it is imported:
// 0, or -1 with the import's own error set.
int import_and_bind(PyObject* module, const Import& import) noexcept;

}  // namespace varnel
