// The name the system shows for a thread of the engine, so that a look at a process's
// threads (/proc/<pid>/task/*/comm on Linux) tells the workers of a solve ("varnel-worker")
// from the threads that only give a finished solve's memory back ("varnel-free"). Elsewhere
// threads keep the names the system gives them.
#pragma once

#if defined(__linux__)
#include <pthread.h>
#endif

namespace varnel::engine {

inline constexpr const char* worker_thread_name = "varnel-worker";
inline constexpr const char* freeing_thread_name = "varnel-free";

// Names the calling thread (at most 15 characters are kept).
inline void name_this_thread(const char* name) noexcept {
#if defined(__linux__)
    pthread_setname_np(pthread_self(), name);
#else
    (void)name;
#endif
}

}  // namespace varnel::engine
