// The Varnel module's functions, as the method table binds them in this order, with
// their parameters, and the names its units share.
#pragma once

#include "frame/module_function.hpp"
#include "frame/names.hpp"
#include "frame/progress.hpp"

namespace varnel {

// Form data.
struct FilePathArgument {
    VARNEL_PARAMETER(file_path);
};
struct DataArgument {
    VARNEL_PARAMETER(data);
};
extern const OnePositionalFunction<FilePathArgument> read_data_from_file;
extern const OnePositionalFunction<DataArgument> process_glory_four;

// The live session.
struct StrategyArguments {
    VARNEL_PARAMETER(casino);
    VARNEL_PARAMETER(table);
    VARNEL_PARAMETER(currency);
    VARNEL_PARAMETER(base_unit);
    VARNEL_PARAMETER(initial_balance);
    VARNEL_PARAMETER(goal);
    VARNEL_PARAMETER(max_loss);
    VARNEL_PARAMETER(number);
    VARNEL_PARAMETER(to_addr);
    VARNEL_PARAMETER(version);
    VARNEL_PARAMETER(liveStats);
};
extern const ModuleFunction<StrategyArguments> Varnel_Strategy;

// Simulation and estimates.
struct MoneyValues {
    VARNEL_PARAMETER(base_unit);
    VARNEL_PARAMETER(initial_balance);
    VARNEL_PARAMETER(goal);
    VARNEL_PARAMETER(max_loss);
};
struct EstimateArguments {
    VARNEL_PARAMETER(base_unit);
    VARNEL_PARAMETER(initial_balance);
    VARNEL_PARAMETER(goal);
    VARNEL_PARAMETER(max_loss);
    VARNEL_PARAMETER(quiet);
};
// Both searches of the table's base units, the estimated and the exact.
struct SearchArguments {
    VARNEL_PARAMETER(casino);
    VARNEL_PARAMETER(table);
    VARNEL_PARAMETER(currency);
    VARNEL_PARAMETER(initial_balance);
    VARNEL_PARAMETER(goal);
    VARNEL_PARAMETER(max_loss);
};
extern const ModuleFunction<MoneyValues> Varnel_Simulator;
extern const ModuleFunction<EstimateArguments> Varnel_Percentage;
extern const ModuleFunction<SearchArguments> Varnel_Optimal_Base_Unit;

// Exact odds on a fair wheel. Their money values must be numbers, and each reports its
// progress to the host's callable given as `progress`.
struct ExactMoneyValues {
    VARNEL_PARAMETER(base_unit, number);
    VARNEL_PARAMETER(initial_balance, number);
    VARNEL_PARAMETER(goal, number);
    VARNEL_PARAMETER(max_loss, number);
    VARNEL_KEYWORD_ONLY(progress, callable_or_none);
};
struct OddsArguments {
    VARNEL_PARAMETER(base_unit, number);
    VARNEL_PARAMETER(initial_balance, number);
    VARNEL_PARAMETER(goal, number);
    VARNEL_PARAMETER(max_loss, number);
    VARNEL_PARAMETER(max_color, number);
    VARNEL_PARAMETER(la_partage);
    VARNEL_KEYWORD_ONLY(progress, callable_or_none);
};
struct ExactSearchArguments {
    VARNEL_PARAMETER(casino);
    VARNEL_PARAMETER(table);
    VARNEL_PARAMETER(currency);
    VARNEL_PARAMETER(initial_balance, number);
    VARNEL_PARAMETER(goal, number);
    VARNEL_PARAMETER(max_loss, number);
    VARNEL_KEYWORD_ONLY(progress, callable_or_none);
};
extern const ModuleFunction<ExactMoneyValues> Varnel_Exact_Percentage;
extern const ModuleFunction<OddsArguments> Varnel_Odds;
extern const ModuleFunction<ExactSearchArguments> Varnel_Best_Base_Unit;

// Varnel_Odds on its arguments (their progress aside), telling `tick` the share of its
// solve done: what Varnel_Best_Base_Unit runs while the name is still the module's own.
py::object table_odds_with(const OddsArguments& arguments, const Progress::Report& report);

// The whole distribution of one session's final balance, and of a night of sessions, in
// the game of Varnel_Odds: the same parameters, checked the same way, and the same
// progress.
struct OutcomesArguments {
    VARNEL_PARAMETER(base_unit, number);
    VARNEL_PARAMETER(initial_balance, number);
    VARNEL_PARAMETER(goal, number);
    VARNEL_PARAMETER(max_loss, number);
    VARNEL_PARAMETER(max_color, number);
    VARNEL_PARAMETER(la_partage);
    VARNEL_KEYWORD_ONLY(progress, callable_or_none);
};
struct NightArguments {
    VARNEL_PARAMETER(base_unit, number);
    VARNEL_PARAMETER(initial_balance, number);
    VARNEL_PARAMETER(goal, number);
    VARNEL_PARAMETER(max_loss, number);
    VARNEL_PARAMETER(max_color, number);
    VARNEL_PARAMETER(la_partage);
    VARNEL_PARAMETER(sessions);
    VARNEL_KEYWORD_ONLY(progress, callable_or_none);
};
extern const ModuleFunction<OutcomesArguments> Varnel_Outcomes;
extern const ModuleFunction<NightArguments> Varnel_Night;

namespace names {
// Host modules and libraries bound at load.
extern const Name Rondaro, Oddsmere, Vistrel, time, datetime, json, pyautogui;
// The table services that both the live session and the exact odds ask.
extern const Name max_bets, la_partage_tables;
// The strategy's name, as the live window, the records and the e-mail receive it.
extern const Name display_name;
}  // namespace names

// Where the table's maximum colour bet stands in `Rondaro.max_bets(casino, table)`.
inline constexpr long max_color_index = 6;

}  // namespace varnel
