// A module definition with multi-phase initialisation: the exec function fills the
// namespace step by step and returns -1 at the first failure, with the error left set,
// so that the importer receives that error unchanged and a later import runs again.
#pragma once

#include "python.hpp"

namespace varnel {

class ModuleDefinition {
public:
    ModuleDefinition(const char* name, const char* doc, int (*exec)(PyObject* module)) noexcept
        : slots_{{Py_mod_exec, reinterpret_cast<void*>(exec)},
                 // The shared frame keeps its state per process.
                 {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
                 {0, nullptr}},
          definition_{PyModuleDef_HEAD_INIT, name, doc, 0,
                      nullptr,  // the functions are bound by the exec function
                      slots_, nullptr, nullptr, nullptr} {}
    ModuleDefinition(const ModuleDefinition&) = delete;
    ModuleDefinition& operator=(const ModuleDefinition&) = delete;

    // What the module's PyInit_ function returns.
    PyObject* init() noexcept { return PyModuleDef_Init(&definition_); }

private:
    PyModuleDef_Slot slots_[3];
    PyModuleDef definition_;
};

}  // namespace varnel
