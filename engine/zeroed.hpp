// A long vector of zeros, made a stretch at a time with a tick between stretches: the
// first touch of a long vector's memory, page by page, is most of what it costs, and
// longer still on a machine short of memory.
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
    in_stretches(count, stretch, tick,
                 [&values](std::size_t, std::size_t to) { values.resize(to); });
    return values;
}

}  // namespace varnel::engine
