// The four spots of a spin (even, low half, first and second dozen) and what each
// number of the wheel wins on them.
#pragma once

#include <array>

#include "engine/session_rules.hpp"

namespace varnel::engine {

enum class Spot { even, low, first_dozen, second_dozen };
inline constexpr int spot_count = 4;

// What one spin wins: the three winning tests (even, low half, a dozen) and how
// many of them succeeded.
struct Outcome {
    bool even = false;
    bool low = false;
    bool dozen = false;  // the first dozen, or else the second
    int hits = 0;

    // Whether the spots of a credit won: the even-money spots are even and the low
    // half.
    bool wins(Credit credit) const {
        switch (credit) {
            case Credit::even_money_1: return even;
            case Credit::even_money_2: return low;
            case Credit::dozen: return dozen;
        }
        return false;
    }
};

// The numbers on each spot: Even 2, 4, ..., 36; Low 1 to 18; First_Dozen 1 to 12;
// Second_Dozen 13 to 24. Zero is on none of them.
constexpr bool is_on(Spot spot, long number) {
    switch (spot) {
        case Spot::even: return number >= 2 && number <= 36 && number % 2 == 0;
        case Spot::low: return number >= 1 && number <= 18;
        case Spot::first_dozen: return number >= 1 && number <= 12;
        case Spot::second_dozen: return number >= 13 && number <= 24;
    }
    return false;
}

inline constexpr long pockets = 37;  // 0 to 36

inline constexpr std::array<Outcome, pockets> outcome_table = [] {
    std::array<Outcome, pockets> table{};
    for (long number = 0; number < pockets; ++number) {
        Outcome& outcome = table[number];
        outcome.even = is_on(Spot::even, number);
        outcome.low = is_on(Spot::low, number);
        outcome.dozen = is_on(Spot::first_dozen, number) || is_on(Spot::second_dozen, number);
        outcome.hits = outcome.even + outcome.low + outcome.dozen;
    }
    return table;
}();

}  // namespace varnel::engine
