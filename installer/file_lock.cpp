// The lock of a form file. On POSIX systems it is flock() on the form file itself: no
// file is made for it, and it works in a folder that the user may not write to. flock()
// belongs to the open file description, so closing another descriptor of the file (the
// installation reads it through its own) does not drop it, as it would drop an fcntl()
// lock. On Windows a file that is held open cannot be replaced, so the lock is
// LockFileEx() on a lock file beside the form file, "<file>.varnel.lock" (named after the
// path as given), which its last holder removes. Either way the thread's turn on the file
// (the form file, or the lock file on Windows) is taken first: flock() keeps another
// thread of this process out only where the file system does not emulate it with the
// process's own locks, and a thread whose installation holds the file and then calls a
// routine that takes the lock again must not wait for itself.
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "file_lock.hpp"
#include "frame/operations.hpp"

namespace varnel {

namespace {

// The pause between two attempts on a lock that another holds: short at first (an
// installation holds a form file for about a millisecond), and never longer than the
// interpreter's default switch interval, 5 ms, so that Ctrl+C ends the wait about as
// soon as the interpreter's own loop would handle it.
class Backoff {
public:
    void pause() {
        Py_BEGIN_ALLOW_THREADS
        std::this_thread::sleep_for(delay_);
        Py_END_ALLOW_THREADS
        delay_ = std::min(delay_ * 2, longest);
        if (PyErr_CheckSignals() < 0) throw_python_error();
    }

private:
    static constexpr std::chrono::microseconds longest{5000};
    std::chrono::microseconds delay_{250};
};

// A path that cannot be converted is left to the installation, which reports what it
// meets; an interruption passes.
void drop_ordinary_error(const py::error_already_set& error) {
    if (!error.matches(PyExc_Exception)) throw error;
}

#ifdef _WIN32
using Native = HANDLE;
const Native no_file = INVALID_HANDLE_VALUE;
void close_native(Native handle) { CloseHandle(handle); }
#else
using Native = int;
constexpr Native no_file = -1;
void close_native(Native descriptor) { ::close(descriptor); }
#endif

// An open descriptor or handle, closed unless it is kept.
class Opened {
public:
    explicit Opened(Native file) : file_(file) {}
    ~Opened() {
        if (file_ != no_file) close_native(file_);
    }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
    Native keep() { return std::exchange(file_, no_file); }

private:
    Native file_;
};

#ifdef _WIN32

std::wstring lock_file_path(py::handle file_path) {
    const py::object name = filesystem_text(file_path);
    wchar_t* wide = PyUnicode_AsWideCharString(name.ptr(), nullptr);
    if (wide == nullptr) throw_python_error();
    std::wstring path = std::wstring(wide) + L".varnel.lock";
    PyMem_Free(wide);
    return path;
}

bool lock_exclusively(HANDLE handle, Backoff& backoff) {
    for (;;) {
        OVERLAPPED first_byte{};
        if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                       &first_byte))
            return true;
        if (GetLastError() != ERROR_LOCK_VIOLATION) return false;
        backoff.pause();
    }
}

// The lock file of a holder that is done with it is removed as soon as its last handle
// closes; a process that waited on it takes the lock of the next one.
bool being_removed(HANDLE handle) {
    FILE_STANDARD_INFO info;
    return !GetFileInformationByHandleEx(handle, FileStandardInfo, &info, sizeof info) ||
           info.DeletePending;
}

std::optional<FileIdentity> identity_of(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) |
                            info.nFileIndexLow};
}

// How many times a lock file that refuses to open is tried again: one that is being
// removed opens again within milliseconds; one that this user may not open never does.
constexpr int patience = 400;

}  // namespace

FileLock::FileLock(py::handle file_path) {
    std::wstring path;
    try {
        path = lock_file_path(file_path);
    } catch (const py::error_already_set& error) {
        drop_ordinary_error(error);
        return;
    }
    Backoff backoff;
    for (int refused = 0;; turn_.reset()) {
        HANDLE handle;
        DWORD error;
        Py_BEGIN_ALLOW_THREADS
        handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY,
                             nullptr);
        error = GetLastError();
        Py_END_ALLOW_THREADS
        if (handle == INVALID_HANDLE_VALUE) {
            // A folder that takes no lock file goes on without the lock.
            const bool removing = error == ERROR_ACCESS_DENIED &&
                                  GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
            if (!removing || ++refused > patience) return;
            backoff.pause();
            continue;
        }
        Opened opened(handle);
        const std::optional<FileIdentity> file = identity_of(handle);
        if (!file) return;
        turn_.emplace(*file);
        if (turn_->nested()) {
            held_ = turn_->system_locked();
            return;
        }
        if (!lock_exclusively(handle, backoff)) return;
        if (!being_removed(handle)) {
            turn_->note_system_lock();
            handle_ = opened.keep();
            held_ = true;
            return;
        }
    }
}

FileLock::~FileLock() {
    if (handle_ == nullptr) return;
    // Marked for removal while still locked, so that no one takes the lock of this file
    // once it is released.
    FILE_DISPOSITION_INFO removal{TRUE};
    SetFileInformationByHandle(handle_, FileDispositionInfo, &removal, sizeof removal);
    // Unlocked before the handle closes: a lock that is left to the closing is released
    // only when the system gets round to it.
    OVERLAPPED first_byte{};
    UnlockFileEx(handle_, 0, 1, 0, &first_byte);
    CloseHandle(handle_);
}

#else

bool lock_exclusively(int descriptor, Backoff& backoff) {
    while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        backoff.pause();
    }
    return true;
}

// Whether the path names a regular file (a link is followed). Anything else is not
// opened at all: the open of a device can act on it, and the installation refuses it.
bool names_regular_file(const char* path) {
    bool regular;
    Py_BEGIN_ALLOW_THREADS
    struct stat named;
    regular = ::stat(path, &named) == 0 && S_ISREG(named.st_mode);
    Py_END_ALLOW_THREADS
    return regular;
}

FileIdentity identity_of(const struct stat& status) {
    return {static_cast<unsigned long long>(status.st_dev),
            static_cast<unsigned long long>(status.st_ino)};
}

// The file open at the descriptor, when it is a regular one: the name's check comes
// before the open, and another file may have taken the name in between.
std::optional<FileIdentity> regular_file_at(int descriptor) {
    struct stat opened;
    if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) return std::nullopt;
    return identity_of(opened);
}

// Whether the file still has the name: the holder that was waited for may have replaced
// it with a new file, whose lock is the one to take.
bool still_named(FileIdentity file, const char* path) {
    bool same;
    Py_BEGIN_ALLOW_THREADS
    struct stat named;
    same = ::stat(path, &named) == 0 && identity_of(named) == file;
    Py_END_ALLOW_THREADS
    return same;
}

}  // namespace

FileLock::FileLock(py::handle file_path) {
    py::object encoded;
    try {
        encoded = filesystem_bytes(file_path);
    } catch (const py::error_already_set& error) {
        drop_ordinary_error(error);
        return;
    }
    const char* path = PyBytes_AS_STRING(encoded.ptr());
    Backoff backoff;
    // A turn that is let go for a new try goes after the descriptor it was taken through.
    for (;; turn_.reset()) {
        if (!names_regular_file(path)) return;
        int descriptor;
        Py_BEGIN_ALLOW_THREADS
        // Not blocking: a named pipe put in the file's place meanwhile is not waited on.
        descriptor = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        Py_END_ALLOW_THREADS
        if (descriptor < 0) return;
        Opened opened(descriptor);
        const std::optional<FileIdentity> file = regular_file_at(descriptor);
        if (!file) return;
        turn_.emplace(*file);
        if (turn_->nested()) {
            held_ = turn_->system_locked();
            return;
        }
        // Without the system's lock (a file system that has none) the turn still keeps
        // this process's threads apart.
        const bool locked = lock_exclusively(descriptor, backoff);
        if (still_named(*file, path)) {
            if (locked) {
                turn_->note_system_lock();
                descriptor_ = opened.keep();
                held_ = true;
            }
            return;
        }
    }
}

// Unlocked before the descriptor closes: a child that this process forked meanwhile has
// the same open file description, and would keep the lock until it ends.
FileLock::~FileLock() {
    if (descriptor_ < 0) return;
    ::flock(descriptor_, LOCK_UN);
    ::close(descriptor_);
}

#endif

}  // namespace varnel
