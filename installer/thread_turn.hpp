// The turn of one thread of this process on a form file. The lock of the operating
// system keeps other processes out, but not always the other threads of this one (a
// file system that emulates it with per-process locks, or one that takes no lock at
// all); the turn does, whatever the file system.
#pragma once

#include <compare>

#include "frame/python.hpp"

namespace varnel {

// A file as the system knows it, whatever the name it was opened by: the device and the
// file's number on it.
struct FileIdentity {
    unsigned long long device;
    unsigned long long index;
    auto operator<=>(const FileIdentity&) const = default;
};

class ThreadTurn {
public:
    // Waits until no other thread of this process has the file's turn, with the
    // interpreter's lock released meanwhile (the holder needs it to finish), and
    // signals handled: KeyboardInterrupt ends the wait. A thread that has the turn
    // already takes it again: an installation that holds a file calls the routine
    // that takes it too.
    explicit ThreadTurn(FileIdentity file);
    ~ThreadTurn();
    ThreadTurn(const ThreadTurn&) = delete;
    ThreadTurn& operator=(const ThreadTurn&) = delete;

    // Whether an outer turn of this thread holds the file already.
    bool nested() const { return nested_; }
    // Whether the outermost turn holds the system's lock on the file as well; the
    // outermost one says so once it has taken that lock.
    bool system_locked() const;
    void note_system_lock() const;

private:
    FileIdentity file_;
    bool nested_ = false;
};

}  // namespace varnel
