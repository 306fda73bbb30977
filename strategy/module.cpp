// The Varnel module: its entry point, the load-time imports in their order, and the
// table of its functions, bound only after every import has succeeded.
#include <array>
#include <cstring>

#include "functions.hpp"
#include "own_functions.hpp"
#include "python.hpp"

namespace varnel {
namespace {

// One load-time import: `import module [as name]`, or `from module import names...`.
struct Import {
    const char* module;
    std::array<const char*, 2> from;  // names taken from the module, or none
    const char* bound_as;             // for a plain import: the name it is bound to
};

constexpr Import load_time_imports[] = {
    {"Rondaro", {}, "Rondaro"},
    {"time", {}, "time"},
    {"datetime", {"datetime"}, nullptr},
    {"os", {}, "os"},
    {"Oddsmere", {}, "Oddsmere"},
    {"PIL", {"Image", "ImageTk"}, nullptr},
    {"imageio.v3", {}, "iio"},
    {"json", {}, "json"},
    {"random", {}, "random"},
    {"math", {}, "math"},
    {"pyautogui", {}, "pyautogui"},
    {"Vistrel", {}, "Vistrel"},
    {"threading", {}, "threading"},
};

// The name `from_module import name` binds, with the interpreter's ImportError when
// the module has no such attribute.
PyObject* import_from(PyObject* from_module, const char* name) {
    PyObject* value = PyObject_GetAttrString(from_module, name);
    if (value != nullptr || !PyErr_ExceptionMatches(PyExc_AttributeError)) return value;
    PyErr_Clear();
    PyObject* module_name = PyObject_GetAttrString(from_module, "__name__");
    if (module_name == nullptr) PyErr_Clear();
    PyErr_Format(PyExc_ImportError, "cannot import name '%s' from '%S'", name,
                 module_name ? module_name : Py_None);
    Py_XDECREF(module_name);
    return nullptr;
}

int bind(PyObject* module, const char* name, PyObject* value) {
    // PyModule_AddObjectRef keeps its own reference; ours is released here in every case.
    const int status = PyModule_AddObjectRef(module, name, value);
    Py_DECREF(value);
    return status;
}

// The module `import name` made available: for a dotted name the submodule, as
// registered in sys.modules, not the top-level package that the import returns.
PyObject* imported_leaf(PyObject* imported, const char* name) {
    if (std::strchr(name, '.') == nullptr) return Py_NewRef(imported);
    PyObject* key = PyUnicode_FromString(name);
    if (key == nullptr) return nullptr;
    PyObject* leaf = PyImport_GetModule(key);
    if (leaf == nullptr && !PyErr_Occurred())
        PyErr_Format(PyExc_ModuleNotFoundError, "No module named '%U'", key);
    Py_DECREF(key);
    return leaf;
}

int run_import(PyObject* module, const Import& import) {
    PyObject* globals = PyModule_GetDict(module);
    const bool has_from_list = import.from[0] != nullptr;
    PyObject* from_list = nullptr;
    if (has_from_list) {
        from_list = PyTuple_New(import.from[1] ? 2 : 1);
        if (from_list == nullptr) return -1;
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(from_list); ++i) {
            PyObject* name = PyUnicode_FromString(import.from[i]);
            if (name == nullptr) {
                Py_DECREF(from_list);
                return -1;
            }
            PyTuple_SET_ITEM(from_list, i, name);
        }
    }
    PyObject* imported = PyImport_ImportModuleLevel(import.module, globals, nullptr, from_list, 0);
    Py_XDECREF(from_list);
    if (imported == nullptr) return -1;

    int status = 0;
    if (!has_from_list) {
        // `import package.sub as name` binds the submodule itself.
        PyObject* leaf = imported_leaf(imported, import.module);
        status = leaf ? bind(module, import.bound_as, leaf) : -1;
    } else {
        for (const char* name : import.from) {
            if (name == nullptr) break;
            PyObject* value = import_from(imported, name);
            if (value == nullptr || bind(module, name, value) < 0) {
                status = -1;
                break;
            }
        }
    }
    Py_DECREF(imported);
    return status;
}

PyMethodDef varnel_functions[] = {
    {"read_data_from_file", reinterpret_cast<PyCFunction>(read_data_from_file), METH_O,
     read_data_from_file_doc},
    {"process_glory_four", reinterpret_cast<PyCFunction>(process_glory_four), METH_O,
     process_glory_four_doc},
    {"Varnel_Strategy", method_pointer(Varnel_Strategy), METH_FASTCALL | METH_KEYWORDS,
     Varnel_Strategy_doc},
    {"Varnel_Simulator", method_pointer(Varnel_Simulator), METH_FASTCALL | METH_KEYWORDS,
     Varnel_Simulator_doc},
    {"Varnel_Percentage", method_pointer(Varnel_Percentage), METH_FASTCALL | METH_KEYWORDS,
     Varnel_Percentage_doc},
    {"Varnel_Optimal_Base_Unit", method_pointer(Varnel_Optimal_Base_Unit),
     METH_FASTCALL | METH_KEYWORDS, Varnel_Optimal_Base_Unit_doc},
    {nullptr, nullptr, 0, nullptr},
};

int varnel_exec(PyObject* module) {
    for (const Import& import : load_time_imports)
        if (run_import(module, import) < 0) return -1;
    return PyModule_AddFunctions(module, varnel_functions);
}

PyModuleDef_Slot varnel_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(varnel_exec)},
    {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
    {0, nullptr},
};

PyModuleDef varnel_module = {
    PyModuleDef_HEAD_INIT,
    "Varnel",
    "The Varnel roulette strategy: live sessions through the host, simulated sessions,\n"
    "win-probability estimates and the search for the best base unit.",
    0,
    nullptr,  // the functions are bound by the exec slot, after the imports
    varnel_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace
}  // namespace varnel

PyMODINIT_FUNC PyInit_Varnel(void) { return PyModuleDef_Init(&varnel::varnel_module); }
