// A module's __version__: the project's version, which the build passes to the module's
// sources as VARNEL_VERSION (cmake/extension.cmake, varnel_module_version), so that it
// is the installed distribution's version and is written in one place only.
#pragma once

#include "frame/python.hpp"

#ifndef VARNEL_VERSION
#error "VARNEL_VERSION is not defined: give the module's target varnel_module_version()"
#endif

namespace varnel {

// Binds __version__ as a str; 0, or -1 with the error set.
inline int add_version(PyObject* module) noexcept {
    return PyModule_AddStringConstant(module, "__version__", VARNEL_VERSION);
}

}  // namespace varnel
