// The opening of a form file. A check by name and then an open by name leave a moment in
// which another program can put a named pipe in the file's place, and an open of a pipe
// waits for a writer. So the interpreter's own open is given an opener that opens without
// waiting (O_NONBLOCK; on Windows, where an open does not wait, as it is) and then asks
// the descriptor what was opened: what is not a regular file or a folder is closed and
// refused before anything reads it, and a regular file gets its blocking mode back for
// the reads and writes that follow. The opener takes the flags the open computed from
// the mode and reports a failed open as the open does, so the stream, its name and every
// error are the ones of the plain call.
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <utility>

#include "form_file.hpp"
#include "frame/boundary.hpp"
#include "frame/names.hpp"
#include "frame/operations.hpp"
#include "os_names.hpp"

namespace varnel {

namespace names {
const Name underscore_io{"_io"};
}  // namespace names

namespace {

// The type bits of a file mode, and two of the types they tell.
constexpr int file_type_bits = 0170000, regular_file = 0100000, folder = 0040000;

#ifdef _WIN32
void close_descriptor(int descriptor) { _close(descriptor); }
#else
void close_descriptor(int descriptor) { ::close(descriptor); }
#endif

// A descriptor that is closed unless it is handed on.
class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor() {
        if (descriptor_ >= 0) close_descriptor(descriptor_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return descriptor_; }
    int hand_on() { return std::exchange(descriptor_, -1); }

private:
    int descriptor_;
};

[[noreturn]] void raise_errno(int error, py::handle path) {
    errno = error;
    PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, path.ptr());
    throw_python_error();
}

#ifdef _WIN32

// A disk file: a pipe, the console or another device is anything else. A folder is
// never opened here, the open itself refuses it.
bool opened_regular_file(int descriptor) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
    return GetFileType(handle) == FILE_TYPE_DISK;
}

int open_descriptor(py::handle path, int flags) {
    const py::object name = filesystem_text(path);
    wchar_t* wide = PyUnicode_AsWideCharString(name.ptr(), nullptr);
    if (wide == nullptr) throw_python_error();
    int descriptor, error;
    do {
        Py_BEGIN_ALLOW_THREADS
        descriptor = _wopen(wide, flags, 0666);
        error = errno;
        Py_END_ALLOW_THREADS
    } while (descriptor < 0 && error == EINTR && PyErr_CheckSignals() == 0);
    PyMem_Free(wide);
    if (descriptor >= 0) return descriptor;
    if (PyErr_Occurred()) throw_python_error();
    raise_errno(error, path);
}

void check_opened(const Descriptor& opened, py::handle path) {
    if (!opened_regular_file(opened.get())) refuse_as_not_regular(path);
}

#else

int open_descriptor(py::handle path, int flags) {
    const py::object encoded = filesystem_bytes(path);
    const char* name = PyBytes_AS_STRING(encoded.ptr());
    // No controlling terminal either, should a terminal take the file's place.
    flags |= O_NONBLOCK | O_NOCTTY;
    int descriptor, error;
    do {
        Py_BEGIN_ALLOW_THREADS
        descriptor = ::open(name, flags, 0666);
        error = errno;
        Py_END_ALLOW_THREADS
    } while (descriptor < 0 && error == EINTR && PyErr_CheckSignals() == 0);
    if (descriptor >= 0) return descriptor;
    if (PyErr_Occurred()) throw_python_error();
    // Only what is not a regular file refuses an open without waiting so: a named pipe
    // that no program reads (opened to write), a socket, a device that is not there.
    if (error == ENXIO) refuse_as_not_regular(path);
    raise_errno(error, path);
}

// A folder is handed on as it is: the open refuses it with its own error.
void check_opened(const Descriptor& opened, py::handle path) {
    struct stat status;
    if (::fstat(opened.get(), &status) != 0) raise_errno(errno, path);
    if (S_ISDIR(status.st_mode)) return;
    if (!S_ISREG(status.st_mode)) refuse_as_not_regular(path);
    const int flags = ::fcntl(opened.get(), F_GETFL);
    if (flags < 0 || ::fcntl(opened.get(), F_SETFL, flags & ~O_NONBLOCK) < 0)
        raise_errno(errno, path);
}

#endif

// opener(path, flags), as the interpreter's open calls it: the descriptor of the file
// opened and checked.
PyObject* open_checked(PyObject*, PyObject* const* arguments, Py_ssize_t count) noexcept {
    return guarded([&]() -> py::object {
        if (count != 2) {
            PyErr_SetString(PyExc_TypeError, "opener takes a path and the open's flags");
            throw_python_error();
        }
        const long flags = PyLong_AsLong(arguments[1]);
        if (flags == -1 && PyErr_Occurred()) throw_python_error();
        Descriptor opened(open_descriptor(arguments[0], static_cast<int>(flags)));
        check_opened(opened, arguments[0]);
        return py::int_(opened.hand_on());
    });
}

PyMethodDef opener_definition{
    "opener", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&open_checked)),
    METH_FASTCALL, nullptr};

// Whether `open` is the interpreter's own open (builtins.open is io.open is _io.open,
// unless the host replaced one of them). The module is only looked for, never imported.
bool is_interpreter_open(py::handle open) {
    const py::object io = loaded_module(names::underscore_io);
    if (!io) return false;
    const py::object own = io.attr(names::open, py::object());
    return own && own.ptr() == open.ptr();
}

}  // namespace

void refuse_as_not_regular(py::handle path) {
    PyErr_SetObject(PyExc_OSError, py::str("Not a regular file: {!r}").format(path).ptr());
    throw_python_error();
}

void refuse_special_file(py::handle module, py::handle file_path) {
    py::object os = lookup(module, names::os);
    py::object path, status;
    try {
        path = os.attr(names::fspath)(file_path);
        status = os.attr(names::stat)(path);
    } catch (py::error_already_set& error) {
        if (error.matches(PyExc_OSError) || error.matches(PyExc_ValueError) ||
            error.matches(PyExc_TypeError))
            return;
        throw;
    }
    py::object mode = status.attr(names::st_mode);
    py::object type = mode & py::int_(file_type_bits);
    if (equals(type, py::int_(regular_file)) || equals(type, py::int_(folder))) return;
    refuse_as_not_regular(path);
}

py::object open_form_file(py::handle module, py::handle file_path, const char* mode) {
    py::object open = lookup(module, names::open);
    if (!is_interpreter_open(open)) return open(file_path, mode);
    const py::object opener = steal_or_throw(PyCFunction_New(&opener_definition, nullptr));
    return open(file_path, mode, py::arg{"opener"} = opener);
}

}  // namespace varnel
