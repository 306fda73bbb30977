// An exclusive lock of the operating system on one of the host's form files, so that
// installations in several processes (or threads) at once take turns on each file: the
// one that holds it checks for its snippet and rewrites the file before the next one
// checks.
#pragma once

#include "frame/python.hpp"

namespace varnel {

class FileLock {
public:
    // Waits until the lock is held; meanwhile the interpreter's other threads run and
    // signals are handled (KeyboardInterrupt ends the wait). A file that cannot be
    // opened, a file system without locks, or, where the lock is taken on the file
    // itself, a file that is not a regular one, gives no lock: the installation goes on
    // and reports what it meets in the file.
    explicit FileLock(py::handle file_path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const;

private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int descriptor_ = -1;
#endif
};

}  // namespace varnel
