// The turns of this process's threads on the form files: one registry of the files whose
// turn a thread has, the holder and how many times over. A thread waits for a file's
// turn in short slices, with the registry's mutex released while it sleeps and the
// interpreter's lock released throughout, so that the holder runs on and Ctrl+C is
// handled between two slices.
#ifndef _WIN32
#include <pthread.h>
#endif

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <new>
#include <thread>

#include "thread_turn.hpp"

namespace varnel {

namespace {

struct Holder {
    std::thread::id owner;
    int depth = 0;  // the holder's turns on the file, the nested ones counted
    bool system_locked = false;
};

struct Turns {
    std::mutex mutex;
    std::condition_variable released;
    std::map<FileIdentity, Holder> holders;
};

// No longer than the interpreter's default switch interval, as the wait for the
// system's lock: Ctrl+C ends the wait about as soon as the interpreter's loop would.
constexpr std::chrono::milliseconds slice{5};

// Made on first use and never destroyed: a thread may still wait when the interpreter
// ends.
Turns* registry = nullptr;
std::once_flag registry_made;

#ifndef _WIN32
// A forked child has the thread that forked and no other. The registry is held across
// the fork, so that the child's copy is whole; the child keeps the forking thread's
// turns and forgets the others' with their threads, in a registry of its own (the old
// one's condition may have had waiters that the child lacks).
void hold_across_fork() { registry->mutex.lock(); }
void release_in_parent() { registry->mutex.unlock(); }
void keep_forking_threads_turns() {
    Turns* kept = new Turns;
    const std::thread::id self = std::this_thread::get_id();
    for (const auto& [file, holder] : registry->holders)
        if (holder.owner == self) kept->holders.emplace(file, holder);
    registry = kept;
}
#endif

Turns& turns() {
    std::call_once(registry_made, [] {
        registry = new Turns;
#ifndef _WIN32
        pthread_atfork(hold_across_fork, release_in_parent, keep_forking_threads_turns);
#endif
    });
    return *registry;
}

enum class Taken { no, outer, nested };

Taken take(Turns& all, FileIdentity file) {
    const auto [place, made] = all.holders.try_emplace(file);
    Holder& holder = place->second;
    if (made) holder.owner = std::this_thread::get_id();
    else if (holder.owner != std::this_thread::get_id()) return Taken::no;
    ++holder.depth;
    return made ? Taken::outer : Taken::nested;
}

// One slice of the wait: the turn, when it is free or this thread's, at once or within
// the slice.
Taken take_within_slice(FileIdentity file) {
    Turns& all = turns();
    std::unique_lock guard(all.mutex);
    const Taken taken = take(all, file);
    if (taken != Taken::no) return taken;
    all.released.wait_for(guard, slice);
    return take(all, file);
}

}  // namespace

ThreadTurn::ThreadTurn(FileIdentity file) : file_(file) {
    for (;;) {
        Taken taken = Taken::no;
        bool out_of_memory = false;
        Py_BEGIN_ALLOW_THREADS
        try {
            taken = take_within_slice(file);
        } catch (const std::bad_alloc&) {
            out_of_memory = true;
        }
        Py_END_ALLOW_THREADS
        if (out_of_memory) {
            PyErr_NoMemory();
            throw_python_error();
        }
        if (taken != Taken::no) {
            nested_ = taken == Taken::nested;
            return;
        }
        if (PyErr_CheckSignals() < 0) throw_python_error();
    }
}

// The registry's mutex is taken here with the interpreter's lock held: no one who holds
// it waits for the interpreter.
ThreadTurn::~ThreadTurn() {
    Turns& all = turns();
    {
        const std::lock_guard guard(all.mutex);
        const auto place = all.holders.find(file_);
        // A turn that a forked child forgot has no entry.
        if (place == all.holders.end() || --place->second.depth > 0) return;
        all.holders.erase(place);
    }
    all.released.notify_all();
}

bool ThreadTurn::system_locked() const {
    Turns& all = turns();
    const std::lock_guard guard(all.mutex);
    const auto place = all.holders.find(file_);
    return place != all.holders.end() && place->second.system_locked;
}

void ThreadTurn::note_system_lock() const {
    Turns& all = turns();
    const std::lock_guard guard(all.mutex);
    const auto place = all.holders.find(file_);
    if (place != all.holders.end()) place->second.system_locked = true;
}

}  // namespace varnel
