// The installer's routines as the method table binds them, and the installation that
// the module body runs with them.
#pragma once

#include "frame/module_function.hpp"

namespace varnel {

// Line-anchored insertion (file_path, code_to_add, target_line, by position or keyword).
struct InsertionArguments {
    py::handle file_path, code_to_add, target_line;
};
extern const ModuleFunction<InsertionArguments, 3> add_code_after_line;
extern const ModuleFunction<InsertionArguments, 3> add_code_after_two_lines;
extern const ModuleFunction<InsertionArguments, 3> add_code_after_three_lines;

// Whether the text file at file_path holds text; false when it cannot be read as text.
bool file_holds(py::handle module, py::handle file_path, py::handle text);

// The module body after its imports and routines: binds the snippets and the form's
// paths, then makes the four insertions into the host's form.
void install(py::handle module);

}  // namespace varnel
