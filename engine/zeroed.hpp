// A long vector of zeros, made a stretch at a time with a tick after each: the first
// touch of a long vector's memory, page by page, is most of what it costs, and longer
// still on a machine short of memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/ticker.hpp"

namespace varnel::engine {

// Bytes of zeros made between ticks.
inline constexpr std::size_t zeroed_bytes_per_tick = std::size_t{1} << 20;

template <class T>
std::vector<T> zeroed(std::size_t count, const Ticker& tick) {
    constexpr std::size_t stretch = std::max<std::size_t>(1, zeroed_bytes_per_tick / sizeof(T));
    std::vector<T> values;
    values.reserve(count);
    while (values.size() < count) {
        values.resize(std::min(count, values.size() + stretch));
        if (tick) tick(Tick::unknown());
    }
    return values;
}

}  // namespace varnel::engine
