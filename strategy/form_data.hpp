// The two functions of the host's saved form, by the names the live session looks up.
#pragma once

#include "frame/names.hpp"

namespace varnel::names {
extern const Name read_data_from_file, process_glory_four;
}  // namespace varnel::names
