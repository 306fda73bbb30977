// The names of the os module's functions and results that several of the installer's
// files use; each file defines the other names it uses itself.
#pragma once

#include "frame/names.hpp"

namespace varnel::names {
extern const Name fspath, dirname, st_mode;
}  // namespace varnel::names
