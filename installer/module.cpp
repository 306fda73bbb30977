// The Add_strategy_Varnel module: its entry point and its body, which imports os and
// sys, binds the insertion routines and then installs the strategy into the host's
// form before the import returns.
#include "boundary.hpp"
#include "routines.hpp"

namespace varnel {
namespace {

constexpr const char* load_time_imports[] = {"os", "sys"};

int import_and_bind(PyObject* module, const char* name) {
    PyObject* imported =
        PyImport_ImportModuleLevel(name, PyModule_GetDict(module), nullptr, nullptr, 0);
    if (imported == nullptr) return -1;
    // PyModule_AddObjectRef keeps its own reference; ours is released here in every case.
    const int status = PyModule_AddObjectRef(module, name, imported);
    Py_DECREF(imported);
    return status;
}

// The routines take their arguments by position or keyword (METH_FASTCALL | METH_KEYWORDS).
using FastcallWithKeywords = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);

PyCFunction as_method(FastcallWithKeywords function) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

PyMethodDef installer_functions[] = {
    {"add_code_after_line", as_method(add_code_after_line), METH_FASTCALL | METH_KEYWORDS,
     add_code_after_line_doc},
    {"add_code_after_two_lines", as_method(add_code_after_two_lines),
     METH_FASTCALL | METH_KEYWORDS, add_code_after_two_lines_doc},
    {"add_code_after_three_lines", as_method(add_code_after_three_lines),
     METH_FASTCALL | METH_KEYWORDS, add_code_after_three_lines_doc},
    {nullptr, nullptr, 0, nullptr},
};

int installer_exec(PyObject* module) {
    for (const char* name : load_time_imports)
        if (import_and_bind(module, name) < 0) return -1;
    if (PyModule_AddFunctions(module, installer_functions) < 0) return -1;
    PyObject* done = guarded([module] {
        install(module);
        return py::none();
    });
    if (done == nullptr) return -1;
    Py_DECREF(done);
    return 0;
}

PyModuleDef_Slot installer_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(installer_exec)},
    {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
    {0, nullptr},
};

PyModuleDef installer_module = {
    PyModuleDef_HEAD_INIT,
    "Add_strategy_Varnel",
    "Installs the Varnel strategy into the host's form: importing the module adds the\n"
    "strategy's entry, its variant menu and the script that shows that menu to the\n"
    "host's index.html and scripts.js.",
    0,
    nullptr,  // the routines are bound by the exec slot, after the imports
    installer_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace
}  // namespace varnel

PyMODINIT_FUNC PyInit_Add_strategy_Varnel(void) {
    return PyModuleDef_Init(&varnel::installer_module);
}
