// The Varnel module's functions, as the method table binds them in this order, and the
// names its units share.
#pragma once

#include <array>

#include "frame/module_function.hpp"
#include "frame/names.hpp"

namespace varnel {

// Form data.
struct FilePathArgument {
    py::handle file_path;
};
struct DataArgument {
    py::handle data;
};
extern const OnePositionalFunction<FilePathArgument> read_data_from_file;
extern const OnePositionalFunction<DataArgument> process_glory_four;

// The live session.
struct StrategyArguments {
    py::handle casino, table, currency, base_unit, initial_balance, goal, max_loss, number,
        to_addr, version, liveStats;
};
extern const ModuleFunction<StrategyArguments, 11> Varnel_Strategy;

// Simulation and estimates.
struct MoneyValues {
    py::handle base_unit, initial_balance, goal, max_loss;
};
struct EstimateArguments {
    py::handle base_unit, initial_balance, goal, max_loss, quiet;
};
struct SearchArguments {
    py::handle casino, table, currency, initial_balance, goal, max_loss;
};
// The parameters of both searches of the table's base units, the estimated and the exact.
inline constexpr std::array<const char*, 6> search_parameters{"casino",          "table",
                                                               "currency",        "initial_balance",
                                                               "goal",            "max_loss"};
extern const ModuleFunction<MoneyValues, 4> Varnel_Simulator;
extern const ModuleFunction<EstimateArguments, 5> Varnel_Percentage;
extern const ModuleFunction<SearchArguments, 6> Varnel_Optimal_Base_Unit;

// Exact odds on a fair wheel.
struct OddsArguments {
    py::handle base_unit, initial_balance, goal, max_loss, max_color, la_partage;
};
extern const ModuleFunction<MoneyValues, 4> Varnel_Exact_Percentage;
extern const ModuleFunction<OddsArguments, 6> Varnel_Odds;
extern const ModuleFunction<SearchArguments, 6> Varnel_Best_Base_Unit;

namespace names {
// Host modules and libraries bound at load.
extern const Name Rondaro, Oddsmere, Vistrel, time, datetime, json, pyautogui;
}  // namespace names

}  // namespace varnel
