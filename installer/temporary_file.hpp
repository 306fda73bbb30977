// The temporary file through which a form file is rewritten: where it lies, its name,
// and the removal of those that runs killed during their rewrite left behind.
#pragma once

#include "frame/python.hpp"

namespace varnel {

// The file that a write through the path writes: the target of a symbolic link. Its
// temporary file lies beside it.
py::object written_file(py::handle os, py::handle path);

// "<target>.varnel-<pid>-<rewrite>.tmp", of the same type (text or bytes) as the target,
// with the number of this rewrite among the process's rewrites: a name that no other
// rewrite of this process, in any thread, writes.
py::object temporary_path(py::handle os, py::handle target);

// Removes the file at path, unless the file system refuses (OSError: it is gone already,
// or the folder may not be written).
void remove_if_possible(py::handle os, py::handle path);

// Removes the temporary files beside the file at file_path whose process has ended: a
// run killed in its rewrite leaves its temporary file, which no one else would remove.
// Called only while the file's lock is held, so that no other installation is between
// its check and its rewrite; a file of another process that still runs is kept all the
// same, for a rewrite that another program runs without the lock. Nothing of this stops the
// installation: an ordinary error is dropped, an interruption passes.
void remove_abandoned_temporaries(py::handle module, py::handle file_path);

}  // namespace varnel
