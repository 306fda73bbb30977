// A module definition with multi-phase initialisation: the exec function fills the
// namespace step by step and returns -1 at the first failure, with the error left set,
// so that the importer receives that error unchanged and a later import runs again.
#pragma once

#include "frame/python.hpp"

namespace varnel {

// The frame keeps state per process (interned names, the interpreter turn, the dict
// watcher), so a module loads in the main interpreter only. Isolated subinterpreters
// are refused by the slot below; legacy ones, which share the main interpreter's lock,
// do not enforce the slot, and are refused here: 0 in the main interpreter, else -1
// with ImportError set.
inline int refuse_subinterpreters(const char* module) noexcept {
    if (PyInterpreterState_Get() == PyInterpreterState_Main()) return 0;
    PyErr_Format(PyExc_ImportError,
                 "%s can be imported only in the main interpreter, not in a subinterpreter",
                 module);
    return -1;
}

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
