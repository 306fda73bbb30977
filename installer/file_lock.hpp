// An exclusive lock on one of the host's form files, so that installations and
// routines in several processes and threads at once take turns on each file: the one
// that holds it reads (and checks for its snippet) and rewrites the file before the next
// one reads it. It is the operating system's lock, which keeps other processes out, with
// this thread's turn on the file, which keeps the other threads of this process out.
#pragma once

#include <optional>

#include "frame/python.hpp"
#include "thread_turn.hpp"

namespace varnel {

class FileLock {
public:
    // Waits until the lock is held; meanwhile the interpreter's other threads run and
    // signals are handled (KeyboardInterrupt ends the wait). A file that cannot be
    // opened, or, where the lock is taken on the file itself, a file that is not a
    // regular one, gives no lock: the installation goes on and reports what it meets in
    // the file. A file system without locks gives the thread's turn alone. A thread
    // that holds the lock of the file already holds it again.
    explicit FileLock(py::handle file_path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Whether the operating system's lock is held, here or by this thread's outer lock.
    bool held() const { return held_; }

private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int descriptor_ = -1;
#endif
    bool held_ = false;
    // Released after the system's lock, so that a thread that gets the turn next finds
    // the file free.
    std::optional<ThreadTurn> turn_;
};

}  // namespace varnel
