// The name the system shows for a thread of the engine, so that a look at a process's
// threads (/proc/<pid>/task/*/comm on Linux) tells the workers of a solve ("varnel-worker")
// from the threads that only give a finished solve's memory back ("varnel-free"). Elsewhere
// threads keep the names the system gives them.
#pragma once

#include <thread>

#if defined(__linux__)
#include <pthread.h>
#endif

namespace varnel::engine {

inline constexpr const char* worker_thread_name = "varnel-worker";
inline constexpr const char* freeing_thread_name = "varnel-free";

// Names `thread` (at most 15 characters are kept), from the thread that started it and
// before that one goes on: until a new thread runs it carries its starter's name, so a
// thread that named itself could be seen under the name of the one that made it (a
// freeing thread as a worker) long after its starter had gone on, on a machine that
// runs it late.
inline void name_thread(std::thread& thread, const char* name) noexcept {
#if defined(__linux__)
    pthread_setname_np(thread.native_handle(), name);
#else
    (void)thread;
    (void)name;
#endif
}

}  // namespace varnel::engine
