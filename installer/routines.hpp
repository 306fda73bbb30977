// The installer's routines as the method table binds them, and the installation that
// the module body runs with them.
#pragma once

#include "frame/module_function.hpp"
#include "frame/names.hpp"

namespace varnel {

// Line-anchored insertion.
struct InsertionArguments {
    VARNEL_PARAMETER(file_path);
    VARNEL_PARAMETER(code_to_add);
    VARNEL_PARAMETER(target_line);
};
extern const ModuleFunction<InsertionArguments> add_code_after_line;
extern const ModuleFunction<InsertionArguments> add_code_after_two_lines;
extern const ModuleFunction<InsertionArguments> add_code_after_three_lines;

// Their names in the module's namespace, where the installation calls them.
namespace names {
extern const Name add_code_after_line, add_code_after_two_lines, add_code_after_three_lines;
}  // namespace names

// Whether the text file at file_path holds text; false when it cannot be read as text.
bool file_holds(py::handle module, py::handle file_path, py::handle text);

// The module body after its imports and routines: binds the snippets and the form's
// paths, then makes the four insertions into the host's form.
void install(py::handle module);

}  // namespace varnel
