// The size of a game's chain before anything is built, and the refusal of one too
// large to solve.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "odds/exact_solve.hpp"
#include "frame/names.hpp"
#include "odds/balances.hpp"
#include "odds/size_limit_error.hpp"

namespace varnel::exact {

// 1234567 as "1,234,567"; both limits' refusals print their counts so.
std::string with_thousands(double count) {
    const std::string digits = std::to_string(static_cast<unsigned long long>(count));
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

namespace {

// Read without running the value's own code where its type allows: a float's or an
// int's stored value (subclasses too), a Decimal's or a Fraction's by its base type;
// any other type by its own float(), one of the operations asked of money.
double size_double(const HostNumber& value, const ExactTypes& exact) {
    return engine::bounded(value_double(value, exact));
}

// A count as estimated ("about"), or as found by a build that stopped at the limit
// ("at least").
std::string about(double count, SizeCount how = SizeCount::estimated) {
    if (how == SizeCount::found) return "at least " + with_thousands(count);
    return std::isfinite(count) && count < 1e19 ? "about " + with_thousands(count)
                                                : "an unbounded number of";
}

}  // namespace

}  // namespace varnel::exact

namespace varnel {

engine::GameSize game_size(const engine::Game<HostNumber>& game) {
    const exact::ExactTypes exact;
    return engine::GameSize{exact::size_double(game.base_unit, exact),
                            exact::size_double(game.initial_balance, exact),
                            exact::size_double(game.goal, exact),
                            exact::size_double(game.max_loss, exact),
                            game.max_color ? exact::size_double(*game.max_color, exact) : HUGE_VAL};
}

}  // namespace varnel

namespace varnel::exact {

namespace {

// The limits of every chain; a build of the host's money has its time besides.
constexpr Count states_limit{"states", max_states}, positions_limit{"positions", max_positions};

[[noreturn]] void refuse(const char* function, const std::string& size,
                         std::initializer_list<Count> sizes, std::initializer_list<Count> limits) {
    const std::string message =
        std::string(function) + ": these money values make " + size + "; the limits are " +
        with_thousands(max_states) + " states and " + with_thousands(max_positions) +
        " positions. A base unit this small against this balance, goal and loss limit is "
        "beyond an exact solve: Varnel_Percentage estimates the chance instead.";
    raise_size_limit(message, sizes, limits);
}

}  // namespace

[[noreturn]] void refuse_size(const char* function, const ChainSize& size, SizeCount how) {
    refuse(function,
           about(size.states, how) + " states (balance, stake and peak) to solve, with " +
               about(size.positions, how) + " positions (balance and stake) to hold",
           {{"states", size.states}, {"positions", size.positions}},
           {states_limit, positions_limit});
}

[[noreturn]] void refuse_build_time(const char* function, const ChainSize& size,
                                    std::size_t found) {
    const auto seconds = static_cast<double>(host_build_time.count());
    refuse(function,
           about(size.states, SizeCount::found) +
               " states (balance, stake and peak) to solve, with more positions "
               "(balance and stake) than a build of this money finds in " +
               std::to_string(host_build_time.count()) + " seconds (" +
               with_thousands(static_cast<double>(found)) + " found)",
           {{"states", size.states}, {"positions", static_cast<double>(found)}, {"seconds", seconds}},
           {states_limit, positions_limit, {"seconds", seconds}});
}

[[noreturn]] void refuse_unbounded(const char* function, const Unbounded& unbounded) {
    raise_size_limit(std::string(function) + ": " + unbounded.parameter +
                         " is infinite: a session that plays on " + unbounded.plays_on +
                         " has an unbounded number of states (balance, stake and peak) to "
                         "solve; the limits are " +
                         with_thousands(max_states) + " states and " +
                         with_thousands(max_positions) + " positions.",
                     {{"states", HUGE_VAL}, {"positions", HUGE_VAL}},
                     {states_limit, positions_limit});
}

}  // namespace varnel::exact
