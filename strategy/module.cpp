// The Varnel module: its entry point, the load-time imports in their order, the table
// of its functions, bound only after every import has succeeded, and its version.
#include "frame/interpreter_turns.hpp"
#include "frame/module_definition.hpp"
#include "frame/module_version.hpp"
#include "frame/operations.hpp"
#include "varnel.hpp"

namespace varnel {

namespace names {
const Name Rondaro{"Rondaro"}, Oddsmere{"Oddsmere"}, Vistrel{"Vistrel"}, time{"time"},
    datetime{"datetime"}, json{"json"}, pyautogui{"pyautogui"};
const Name max_bets{"max_bets"}, la_partage_tables{"la_partage_tables"};
const Name display_name{"Qor Varnel"};
}  // namespace names

namespace {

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
    if (intern_names() < 0 || prepare_interpreter_turns() < 0)
        return -1;
    for (const Import& import : load_time_imports)
        if (import_and_bind(module, import) < 0) return -1;
    // The host's six, then the exact odds on a fair wheel, bound after them.
    if (PyModule_AddFunctions(
            module, method_table<read_data_from_file, process_glory_four, Varnel_Strategy,
                                 Varnel_Simulator, Varnel_Percentage, Varnel_Optimal_Base_Unit,
                                 Varnel_Exact_Percentage, Varnel_Odds, Varnel_Best_Base_Unit,
                                 Varnel_Outcomes, Varnel_Night>()) < 0)
        return -1;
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
