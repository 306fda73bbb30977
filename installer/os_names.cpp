/*
 * Holds the single definition of the shared os names.
 */
#include "os_names.hpp"

namespace varnel::names {
// Without the header's extern, const would make these file-local.
const Name fspath{"fspath"}, dirname{"dirname"}, st_mode{"st_mode"};
}  // namespace varnel::names
