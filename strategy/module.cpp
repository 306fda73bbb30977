// The Varnel module: its entry point, the load-time imports in their order, the table
// of its functions, bound only after every import has succeeded, and its version.
#include "frame/interpreter_turns.hpp"
#include "frame/module_definition.hpp"
#include "frame/module_version.hpp"
#include "frame/operations.hpp"
#include "odds/exact_functions.hpp"
#include "varnel.hpp"

namespace varnel {

namespace names {
const Name Rondaro{"Rondaro"}, Oddsmere{"Oddsmere"}, Vistrel{"Vistrel"}, time{"time"},
    datetime{"datetime"}, json{"json"}, pyautogui{"pyautogui"};
const Name max_bets{"max_bets"}, la_partage_tables{"la_partage_tables"};
const Name display_name{"Qor Varnel"};
}  // namespace names

// Each function's entry of the table, made beside its body; those of the exact functions
// that varnel_odds binds too are declared in odds/exact_functions.hpp.
PyMethodDef read_data_from_file_entry();
PyMethodDef process_glory_four_entry();
PyMethodDef Varnel_Strategy_entry();
PyMethodDef Varnel_Simulator_entry();
PyMethodDef Varnel_Percentage_entry();
PyMethodDef Varnel_Optimal_Base_Unit_entry();
PyMethodDef Varnel_Best_Base_Unit_entry();

namespace {

// The host's six, then the exact odds on a fair wheel, bound after them.
PyMethodDef* functions() {
    static PyMethodDef table[] = {
        read_data_from_file_entry(),      process_glory_four_entry(),
        Varnel_Strategy_entry(),          Varnel_Simulator_entry(),
        Varnel_Percentage_entry(),        Varnel_Optimal_Base_Unit_entry(),
        Varnel_Exact_Percentage_entry(),  Varnel_Odds_entry(),
        Varnel_Best_Base_Unit_entry(),    Varnel_Outcomes_entry(),
        Varnel_Night_entry(),             Varnel_Bankroll_entry(),
        Varnel_Map_entry(),
        {nullptr, nullptr, 0, nullptr},
    };
    return table;
}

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

int varnel_exec(PyObject* module) {
    if (refuse_subinterpreters("Varnel") < 0) return -1;
    if (intern_names() < 0 || keep_builtins() < 0 || prepare_interpreter_turns() < 0)
        return -1;
    for (const Import& import : load_time_imports)
        if (import_and_bind(module, import) < 0) return -1;
    if (PyModule_AddFunctions(module, functions()) < 0) return -1;
    // The error the functions' size refusals raise, after them.
    if (exact::add_size_limit_error(module) < 0) return -1;
    // Last, so that every name before it keeps its place.
    return add_version(module);
}

ModuleDefinition varnel_module{
    "Varnel",
    "The Varnel roulette strategy: live sessions through the host, simulated sessions,\n"
    "win-probability estimates and the search for the best base unit.",
    varnel_exec,
};

}  // namespace
}  // namespace varnel

PyMODINIT_FUNC PyInit_Varnel(void) { return varnel::varnel_module.init(); }
