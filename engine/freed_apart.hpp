// Memory given back on a thread of its own. The kernel takes back the pages of a large
// chain one by one, some 0.15 ms a MB here: freeing a chain near the limits takes tens of
// milliseconds, which a call that ends, or that its host cancels, would spend before it
// returns. Such memory is handed to a thread that frees it and ends; the call returns at
// once. Small values are freed where they are, at once.
#pragma once

#include <cstddef>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/thread_name.hpp"

namespace varnel::engine {

// From this size on (about a millisecond of freeing), memory is freed apart.
inline constexpr std::size_t freed_apart_bytes = std::size_t{8} << 20;

// Frees `value`, which holds about `bytes` of memory: on a detached thread of its own
// when that is much, else here. Without a thread to be had, here as well.
template <class T>
void free_apart(T&& value, std::size_t bytes) noexcept {
    using Held = std::remove_cvref_t<T>;
    if (bytes < freed_apart_bytes) {
        const Held gone(std::move(value));
        return;
    }
    try {
        // The thread owns the value, and frees it as it ends.
        std::thread freeing([held = Held(std::move(value))] {});
        name_thread(freeing, freeing_thread_name);
        freeing.detach();
    } catch (...) {
        // No thread to be had: the value went with the callable that was not started.
    }
}

// The memory a table of tables holds, about.
template <class Row>
std::size_t bytes_of(const std::vector<Row>& rows) {
    std::size_t bytes = 0;
    for (const Row& row : rows) bytes += row.capacity() * sizeof(typename Row::value_type);
    return bytes;
}

// A table of rows (per level, per position) whose memory is freed apart when it goes,
// however its owner ends: returning, or unwinding from a stop.
template <class Row>
class FreedApartTable {
public:
    FreedApartTable() = default;
    FreedApartTable(const FreedApartTable&) = delete;
    FreedApartTable& operator=(const FreedApartTable&) = delete;
    ~FreedApartTable() { free_apart(std::move(rows_), bytes_of(rows_)); }

    void resize(std::size_t rows) { rows_.resize(rows); }
    Row& operator[](std::size_t k) { return rows_[k]; }
    const Row& operator[](std::size_t k) const { return rows_[k]; }

private:
    std::vector<Row> rows_;
};

}  // namespace varnel::engine
