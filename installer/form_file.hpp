// How the routines open a form file: through the namespace's `open`, as
// `open(file_path, mode)`, and never into a wait for another program or a read without
// end.
#pragma once

#include "frame/python.hpp"

namespace varnel {

// The OSError that refuses a file that is not a regular one, naming `path` (a text or
// bytes path) as repr() shows it.
[[noreturn]] void refuse_as_not_regular(py::handle path);

// Refuses, before any open, a path that names something other than a regular file
// once links are followed: the open of a named pipe waits until some program writes
// into it, a device such as /dev/zero is read without end, and the open of a device can
// act on it. A folder, which the open refuses at once, and a path that cannot be looked
// at are left to the open, which raises its own error for them.
void refuse_special_file(py::handle module, py::handle file_path);

// `open(file_path, mode)` with the namespace's open. When that is the interpreter's own,
// the file is opened without blocking and the file opened is checked before anything
// reads or writes it, so that a named pipe or a device put in the file's place after any
// check is refused as refuse_special_file refuses it, never waited on; the stream is
// then the one the plain call makes. Another open (one of the host's) is called as it is.
py::object open_form_file(py::handle module, py::handle file_path, const char* mode);

}  // namespace varnel
