// Exact odds on a fair wheel, where every number 0 to 36 comes up with chance 1/37:
// Varnel_Exact_Percentage, the chance that Varnel_Simulator answers "yes", with its
// own arithmetic; Varnel_Odds, the live session's game at a table that always lets it
// bet; Varnel_Best_Base_Unit, the table's base unit with the best such chance.
#include <cmath>
#include <numeric>
#include <string>

#include "base_unit_search.hpp"
#include "frame/interpreter_turns.hpp"
#include "frame/operations.hpp"
#include "money.hpp"
#include "odds_builder.hpp"
#include "odds_chain.hpp"
#include "session_rules.hpp"
#include "stakes.hpp"

namespace varnel {

namespace names {
const Name max_bets{"max_bets"}, la_partage_tables{"la_partage_tables"},
    Varnel_Odds{varnel::Varnel_Odds.name};
}  // namespace names

namespace texts {
const Name won_label{"Won"};
}  // namespace texts

namespace {

// The solve's limits, set so that a solve at either limit takes about ten seconds and
// well under 2 GB here: the states it solves (balance, stake and peak), and the
// positions (balance and stake) it holds.
constexpr double max_states = 400e6;
constexpr double max_positions = 4e6;

// ---------------------------------------------------------------------------------
// The size of a game, before anything is built

// The money values as doubles, for the estimate of the size only.
struct GameSize {
    double base_unit, initial_balance, goal, max_loss, max_color;
};

// The balance step of a game: a cent, or the whole-cent unit that every stake's
// quarter and the start balance are multiples of.
double balance_step(const GameSize& size) {
    const double unit_cents = size.base_unit * 100.0, start_cents = size.initial_balance * 100.0;
    auto whole = [](double cents) { return std::fabs(cents - std::round(cents)) < 1e-6 && cents < 9e15; };
    if (!whole(unit_cents) || !whole(start_cents) || std::round(unit_cents) <= 0) return 0.01;
    const auto step = std::gcd(static_cast<long long>(std::round(unit_cents)),
                               static_cast<long long>(std::fabs(std::round(start_cents))));
    return static_cast<double>(step) / 100.0;
}

// About how large a game's chain is, before anything is built.
struct ChainSize {
    double states;     // solved: a position with a peak
    double positions;  // held: a balance at a stake level
};

// Every peak between the start and the goal, at every stake level, with every balance
// between the loss floor (plus the level's stake) and the peak.
ChainSize estimated_size(const GameSize& size) {
    const double floor = size.initial_balance - size.max_loss, target = size.initial_balance + size.goal;
    if (!(size.initial_balance < target && size.initial_balance >= floor)) return {1.0, 1.0};
    if (!std::isfinite(target - floor)) return {HUGE_VAL, HUGE_VAL};
    const double step = balance_step(size);
    const double peaks = size.goal / step + 1.0;
    ChainSize chain{peaks, 0.0};
    const NativeNumber base_unit{size.base_unit, false};
    int levels = 0;
    for (NativeNumber stake = fresh_stake(base_unit);
         stake.value <= target - floor && stake.value <= size.max_color && levels < 4096;
         stake = doubled_up_stake(stake, base_unit), ++levels) {
        // The balances at this level where the session goes on: below the start
        // balance at every peak, and up to each peak above it.
        const double below_start = std::max(0.0, size.initial_balance - floor - stake.value) / step;
        chain.states += peaks * below_start + peaks * peaks / 2.0;
        chain.positions += (target - floor - stake.value) / step + 1.0;
    }
    return chain;
}

// 1234567 as "1,234,567".
std::string with_thousands(double count) {
    std::string digits = std::to_string(static_cast<unsigned long long>(count));
    for (auto i = static_cast<std::ptrdiff_t>(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(static_cast<std::size_t>(i), ",");
    return digits;
}

std::string about(double count) {
    return std::isfinite(count) && count < 1e19 ? "about " + with_thousands(count) : "an unbounded number of";
}

bool within_limits(const ChainSize& size) {
    return size.states <= max_states && size.positions <= max_positions;
}

[[noreturn]] void refuse_size(const char* function, const ChainSize& size) {
    const std::string message =
        std::string(function) + ": these money values make " + about(size.states) +
        " states (balance, stake and peak) to solve, with " + about(size.positions) +
        " positions (balance and stake) to hold; the limits are " + with_thousands(max_states) +
        " states and " + with_thousands(max_positions) +
        " positions. A base unit this small against this balance, goal and loss limit is "
        "beyond an exact solve: Varnel_Percentage estimates the chance instead.";
    PyErr_SetString(PyExc_ValueError, message.c_str());
    throw_python_error();
}

double as_double(const NativeNumber& x) { return x.value; }
double as_double(const HostNumber& x) {
    const double value = PyFloat_AsDouble(x.ptr());
    if (value == -1.0 && PyErr_Occurred()) throw_python_error();
    return value;
}

// ---------------------------------------------------------------------------------
// Building and solving one game

// The balances of a game: native ones on the grid of its balance step, between the
// loss floor and the highest balance a spin below the goal can reach.
template <class Money>
odds::BalancesOf<Money> balances_for(const GameSize& size) {
    if constexpr (std::is_same_v<Money, NativeNumber>) {
        const double floor = size.initial_balance - size.max_loss, target = size.initial_balance + size.goal;
        const double step = balance_step(size);
        return odds::NativeBalances(floor - step, target + (target - floor) + step,
                                    std::llround(step * 100.0));
    } else {
        return {};
    }
}

template <int N>
std::size_t positions_of(const odds::Chain<N>& chain) {
    std::size_t count = 0;
    for (const odds::Level<N>& level : chain.levels) count += level.rank.size();
    return count;
}

template <class Money, int N>
std::array<double, N> solve_game(const char* function, const odds::Game<Money>& game,
                                 typename odds::ChainBuilder<Money, N>::EndedValue ended,
                                 typename odds::ChainBuilder<Money, N>::Reward reward) {
    const GameSize size{as_double(game.base_unit), as_double(game.initial_balance), as_double(game.goal),
                        as_double(game.max_loss),
                        game.max_color ? as_double(*game.max_color) : HUGE_VAL};
    const ChainSize estimate = estimated_size(size);
    if (!within_limits(estimate)) refuse_size(function, estimate);

    InterpreterTurns turns;
    const std::function<void()> turn = [&] { turns.take(); };
    odds::Chain<N> chain;
    try {
        chain = odds::ChainBuilder<Money, N>(game, balances_for<Money>(size), std::move(ended),
                                             std::move(reward), static_cast<std::size_t>(max_positions),
                                             turn)
                    .build();
    } catch (const odds::TooManyPositions& error) {
        refuse_size(function, {std::max(estimate.states, static_cast<double>(error.found)),
                               std::max(estimate.positions, static_cast<double>(error.found))});
    } catch (const odds::NoExactSolve& error) {
        PyErr_Format(PyExc_ValueError, "%s: no exact solve for these money values: %s", function,
                     error.why);
        throw_python_error();
    }
    const ChainSize built{static_cast<double>(odds::solve_count(chain)), static_cast<double>(positions_of(chain))};
    if (!within_limits(built)) refuse_size(function, built);
    try {
        return odds::solve(chain, turn);
    } catch (const odds::EndlessSession& error) {
        PyErr_Format(PyExc_ValueError, "%s: a session with these money values may never end (%s)",
                     function, error.what());
        throw_python_error();
    }
}

// Native money when every value is an exact float or a small int, else the host's own.
template <class Body>
py::object with_money(std::initializer_list<py::handle> values, Body&& body) {
    bool native = true;
    for (const py::handle value : values) {
        NativeNumber ignored;
        native = native && to_native(value.ptr(), ignored);
    }
    if (native) return body(NativeNumber{});
    return body(HostNumber{});
}

template <class Money>
Money money_of(py::handle value) {
    if constexpr (std::is_same_v<Money, NativeNumber>) {
        NativeNumber number;
        to_native(value.ptr(), number);
        return number;
    } else {
        return HostNumber(value);
    }
}

// ---------------------------------------------------------------------------------
// Varnel_Exact_Percentage: the simulator's own game

template <class Money>
py::object exact_percentage_of(const MoneyValues& money) {
    odds::Game<Money> game{simulator_rules,
                           money_of<Money>(money.base_unit),
                           money_of<Money>(money.initial_balance),
                           money_of<Money>(money.goal),
                           money_of<Money>(money.max_loss),
                           std::nullopt,
                           false,
                           money_of<Money>(money.initial_balance)};
    check_first_stake(fresh_stake(game.base_unit), money.base_unit);
    auto reached_goal = [&](const SpinMoney<Money>& end, double) {
        const bool won = end_label(end, game.initial_balance, game.goal, game.max_loss) == SessionEnd::won;
        return std::array<double, 1>{won ? 1.0 : 0.0};
    };
    auto nothing = [](const Money&) { return std::array<double, 1>{0.0}; };
    const auto chance = solve_game<Money, 1>(Varnel_Exact_Percentage.name, game, reached_goal, nothing);
    return py::float_(chance[0] * 100.0);
}

py::object exact_percentage(PyObject*, const MoneyValues& money) {
    return with_money({money.base_unit, money.initial_balance, money.goal, money.max_loss},
                      [&](auto kind) { return exact_percentage_of<decltype(kind)>(money); });
}

// ---------------------------------------------------------------------------------
// Varnel_Odds: the live session's game

// The values of an ended session: the chance of each label, the final balance, the
// spins played and the money staked.
enum Component { won, lost, tied, table_limit, final_balance, spins, staked, components };

template <class Money>
py::object odds_of(const OddsArguments& arguments, bool la_partage) {
    // The live session rounds its start values; the balance and the peak start there.
    const Money initial_balance = round2(money_of<Money>(arguments.initial_balance));
    odds::Game<Money> game{live_rules,
                           money_of<Money>(arguments.base_unit),
                           initial_balance,
                           round2(money_of<Money>(arguments.goal)),
                           round2(money_of<Money>(arguments.max_loss)),
                           money_of<Money>(arguments.max_color),
                           la_partage,
                           round2(initial_balance)};
    check_first_stake(fresh_stake(game.base_unit), arguments.base_unit);
    auto ended = [&](const SpinMoney<Money>& end, double balance) {
        std::array<double, components> value{};
        value[static_cast<int>(end_label(end, game.initial_balance, game.goal, game.max_loss))] = 1.0;
        value[final_balance] = balance;
        return value;
    };
    auto reward = [](const Money& stake) {
        std::array<double, components> value{};
        value[spins] = 1.0;
        value[staked] = as_double(stake);
        return value;
    };
    const auto v = solve_game<Money, components>(Varnel_Odds.name, game, ended, reward);
    py::dict odds;
    odds["Won"] = v[won] * 100.0;
    odds["Lost"] = v[lost] * 100.0;
    odds["Tied"] = v[tied] * 100.0;
    odds["Table Limit"] = v[table_limit] * 100.0;
    odds["expected_balance"] = v[final_balance];
    odds["expected_spins"] = v[spins];
    odds["expected_staked"] = v[staked];
    return odds;
}

py::object table_odds(PyObject*, const OddsArguments& arguments) {
    const bool la_partage = truth(arguments.la_partage);
    return with_money({arguments.base_unit, arguments.initial_balance, arguments.goal, arguments.max_loss,
                       arguments.max_color},
                      [&](auto kind) { return odds_of<decltype(kind)>(arguments, la_partage); });
}

// ---------------------------------------------------------------------------------
// Varnel_Best_Base_Unit

py::object best_base_unit(PyObject* module, const SearchArguments& search) {
    const py::object base_units = table_base_units(module, search);
    const py::object rondaro = lookup(module, names::Rondaro);
    const py::object max_color = rondaro.attr(names::max_bets)(search.casino, search.table)[py::int_(6)];
    const py::bool_ la_partage(contains(rondaro.attr(names::la_partage_tables)(), search.table));

    InterpreterTurns turns;
    py::object best, best_odds = py::none(), best_won;
    Py_ssize_t position = 0, chosen = -1;
    for (const py::handle base_unit : base_units) {
        turns.take();
        if (is_eligible(base_unit, search)) {
            const OddsArguments arguments{base_unit,         search.initial_balance, search.goal,
                                          search.max_loss,   max_color,              la_partage};
            py::object odds = call_sibling<Varnel_Odds>(module, lookup(module, names::Varnel_Odds), arguments);
            py::object won = odds[py::handle(texts::won_label)];
            // Of equal chances, the first in the host's order.
            if (chosen < 0 || compare(won, best_won, Py_GT)) {
                chosen = position;
                best_won = std::move(won);
                best_odds = std::move(odds);
            }
        }
        ++position;
    }
    best = base_units[py::int_(chosen < 0 ? 0 : chosen)];
    return py::object(py::make_tuple(best, best_odds));
}

}  // namespace

constexpr ModuleFunction<MoneyValues, 4> Varnel_Exact_Percentage{
    "Varnel_Exact_Percentage",
    {"base_unit", "initial_balance", "goal", "max_loss"},
    "Return the exact chance, in percent, that Varnel_Simulator answers \"yes\" with these\n"
    "money values when every number 0 to 36 is equally likely: the value Varnel_Percentage\n"
    "approaches as its number of sessions grows.",
    exact_percentage,
};

constexpr ModuleFunction<OddsArguments, 6> Varnel_Odds{
    "Varnel_Odds",
    {"base_unit", "initial_balance", "goal", "max_loss", "max_color", "la_partage"},
    "Return the exact odds of a live session on a fair wheel, at a table that always lets it\n"
    "bet, with the table's maximum colour bet and La Partage rule: a dict of the chance of\n"
    "each outcome in percent ('Won', 'Lost', 'Tied', 'Table Limit'), 'expected_balance',\n"
    "'expected_spins' and 'expected_staked'.",
    table_odds,
};

constexpr ModuleFunction<SearchArguments, 6> Varnel_Best_Base_Unit{
    "Varnel_Best_Base_Unit",
    {"casino", "table", "currency", "initial_balance", "goal", "max_loss"},
    "Return the base unit of the table's list with the best exact chance of winning a live\n"
    "session at that table, and its odds (Varnel_Odds), as a pair; with no eligible base\n"
    "unit, the first one and None.",
    best_base_unit,
};

}  // namespace varnel
