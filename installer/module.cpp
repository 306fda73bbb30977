// The Add_strategy_Varnel module: its entry point and its body, which imports os and
// sys, binds the insertion routines and then installs the strategy into the host's
// form before the import returns.
#include "frame/boundary.hpp"
#include "frame/module_definition.hpp"
#include "frame/names.hpp"
#include "frame/operations.hpp"
#include "routines.hpp"

namespace varnel {
namespace {

constexpr Import load_time_imports[] = {
    {"os", {}, "os"},
    {"sys", {}, "sys"},
};

int installer_exec(PyObject* module) {
    if (refuse_subinterpreters("Add_strategy_Varnel") < 0) return -1;
    if (intern_names() < 0) return -1;
    for (const Import& import : load_time_imports)
        if (import_and_bind(module, import) < 0) return -1;
    if (PyModule_AddFunctions(module, method_table<add_code_after_line, add_code_after_two_lines,
                                                    add_code_after_three_lines>()) < 0)
        return -1;
    return guarded_step([module] { install(module); });
}

ModuleDefinition installer_module{
    "Add_strategy_Varnel",
    "Installs the Varnel strategy into the host's form: importing the module adds the\n"
    "strategy's entry, its variant menu and the script that shows that menu to the\n"
    "host's index.html and scripts.js.",
    installer_exec,
};

}  // namespace
}  // namespace varnel

PyMODINIT_FUNC PyInit_Add_strategy_Varnel(void) { return varnel::installer_module.init(); }
