#include "odds/exact_solve.hpp"

#include <algorithm>
#include <numeric>
#include <string>

#include "rules/stakes.hpp"

namespace varnel::exact {

double balance_step(const GameSize& size) {
    const double unit_cents = size.base_unit * 100.0, start_cents = size.initial_balance * 100.0;
    auto whole = [](double cents) {
        return std::fabs(cents - std::round(cents)) < 1e-6 && cents < 9e15;
    };
    if (!whole(unit_cents) || !whole(start_cents) || std::round(unit_cents) <= 0) return 0.01;
    const auto step = std::gcd(static_cast<long long>(std::round(unit_cents)),
                               static_cast<long long>(std::fabs(std::round(start_cents))));
    return static_cast<double>(step) / 100.0;
}

// Every peak between the start and the goal, at every stake level, with the balances a
// session can have at that level below that peak: no lower than the loss floor (plus
// the level's stake), and no lower than the peak less the stakes lost on the way there.
ChainSize estimated_size(const GameSize& size) {
    const double floor = size.initial_balance - size.max_loss,
                 target = size.initial_balance + size.goal;
    if (!(size.initial_balance < target && size.initial_balance >= floor)) return {1.0, 1.0};
    if (!std::isfinite(target - floor)) return {HUGE_VAL, HUGE_VAL};
    const double step = balance_step(size);
    const double peaks = size.goal / step + 1.0;
    const double middle_peak = size.initial_balance + size.goal / 2.0;
    ChainSize chain{0.0, 0.0};
    const NativeNumber base_unit{size.base_unit, false};
    double reach = 0.0;
    int levels = 0;
    for (NativeNumber stake = fresh_stake(base_unit);
         stake.value <= target - floor && stake.value <= size.max_color && levels < 4096;
         stake = doubled_up_stake(stake, base_unit), ++levels) {
        const double span = std::min(reach, middle_peak - floor - stake.value);
        chain.states += peaks * (std::max(0.0, span) / step + 1.0);
        // Every balance from the loss floor to the goal, and past it by a won spin.
        chain.positions += (target - floor + 0.75 * stake.value) / step + 1.0;
        reach += stake.value + 0.01;
    }
    return chain;
}

namespace {

// 1234567 as "1,234,567".
std::string with_thousands(double count) {
    const std::string digits = std::to_string(static_cast<unsigned long long>(count));
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

std::string about(double count) {
    return std::isfinite(count) && count < 1e19 ? "about " + with_thousands(count)
                                                : "an unbounded number of";
}

}  // namespace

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

}  // namespace varnel::exact
