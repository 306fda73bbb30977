// The varnel_odds module (varnel_odds._odds, which the package varnel_odds re-exports):
// the exact odds of a live session and of a night on a fair wheel without a host. It
// binds Varnel's own exact functions, compiled once for both modules, and imports
// nothing when it loads: none of the host's modules, no library that needs a display.
// The functions it binds find no name in its namespace; the search of the table's best
// base unit, which asks the host for the table, is Varnel's alone.
#include "frame/interpreter_turns.hpp"
#include "frame/module_definition.hpp"
#include "frame/module_version.hpp"
#include "frame/names.hpp"
#include "odds/exact_functions.hpp"

namespace varnel {

namespace {

PyMethodDef* functions() {
    static PyMethodDef table[] = {
        Varnel_Exact_Percentage_entry(), Varnel_Odds_entry(),
        Varnel_Outcomes_entry(),         Varnel_Night_entry(),
        Varnel_Bankroll_entry(),         Varnel_Map_entry(),
        {nullptr, nullptr, 0, nullptr},
    };
    return table;
}

int odds_exec(PyObject* module) {
    if (refuse_subinterpreters("varnel_odds") < 0) return -1;
    if (intern_names() < 0 || keep_builtins() < 0 || prepare_interpreter_turns() < 0)
        return -1;
    if (PyModule_AddFunctions(module, functions()) < 0) return -1;
    // The error the functions' size refusals raise, after them.
    if (exact::add_size_limit_error(module) < 0) return -1;
    // Last, so that every name before it keeps its place.
    return add_version(module);
}

ModuleDefinition odds_module{
    "varnel_odds._odds",
    "The compiled functions of varnel_odds, the exact odds without a host, which the\n"
    "package varnel_odds gives as its own.",
    odds_exec,
};

}  // namespace
}  // namespace varnel

PyMODINIT_FUNC PyInit__odds(void) { return varnel::odds_module.init(); }
