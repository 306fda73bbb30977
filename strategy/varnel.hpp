// What the Varnel module's units share: the names of the host's modules and services,
// bound at load. Each function's parameters are declared beside its body; the module's
// table (module.cpp) binds the functions in their order.
#pragma once

#include "frame/module_function.hpp"
#include "frame/names.hpp"

namespace varnel {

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
