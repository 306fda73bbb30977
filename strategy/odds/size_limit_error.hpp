// SizeLimitError: the error of a call whose work is beyond the size limits, a ValueError
// (so that an `except ValueError` still holds) that carries what was counted and the
// limits it was held to, as two dicts keyed alike: `sizes` and `limits`.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "frame/python.hpp"

namespace varnel::exact {

// A count and its name, as the error's dicts hold it ("states", "net_results").
using Count = std::pair<const char*, double>;

// Makes the module's SizeLimitError, once per process, and binds it in the module's
// namespace: 0, or -1 with the error set.
int add_size_limit_error(PyObject* module) noexcept;

// Raises SizeLimitError(message) with its sizes and limits.
[[noreturn]] void raise_size_limit(const std::string& message, std::initializer_list<Count> sizes,
                                   std::initializer_list<Count> limits);

}  // namespace varnel::exact
