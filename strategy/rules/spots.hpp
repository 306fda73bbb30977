// The four spots of a simulated spin (even, low half, first and second dozen) and
// what a winning number wins on them. Whole numbers are classified by one table;
// a winning number of any other type is tested for membership in real lists of the
// spots' numbers, as `result in Even` would test it, with its own comparisons.
#pragma once

#include <array>

#include "frame/python.hpp"
#include "rules/session_rules.hpp"

namespace varnel {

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

// The spots of one simulated session. The lists are built the first time a winning
// number that is not a whole number has to be tested, and kept for the session.
class Spots {
public:
    Spots() = default;
    Spots(const Spots&) = delete;
    Spots& operator=(const Spots&) = delete;
    ~Spots();

    // `result in <spot's list>`.
    bool wins(Spot spot, PyObject* result) {
        long number;
        if (as_whole_number(result, number)) return is_on(spot, number);
        return list_contains(spot, result);
    }

    // `result in <the credit's lists>`: the dozen is the first, or else the second.
    bool wins(Credit credit, PyObject* result) {
        switch (credit) {
            case Credit::even_money_1: return wins(Spot::even, result);
            case Credit::even_money_2: return wins(Spot::low, result);
            case Credit::dozen:
                return wins(Spot::first_dozen, result) || wins(Spot::second_dozen, result);
        }
        return false;
    }

    // The three winning tests of a spin, in the order even, low half, first dozen or
    // else second dozen.
    Outcome outcome(PyObject* result) {
        long number;
        if (as_whole_number(result, number))
            return number >= 0 && number < pockets ? outcome_table[number] : Outcome{};
        Outcome outcome;
        outcome.even = list_contains(Spot::even, result);
        outcome.low = list_contains(Spot::low, result);
        outcome.dozen = list_contains(Spot::first_dozen, result) ||
                        list_contains(Spot::second_dozen, result);
        outcome.hits = outcome.even + outcome.low + outcome.dozen;
        return outcome;
    }

private:
    // An exact int or a bool compares with the spots' ints by value alone. A value
    // beyond a long is on no spot, and stands as -1.
    static bool as_whole_number(PyObject* result, long& number) {
        if (PyLong_CheckExact(result) || PyBool_Check(result)) {
            if (PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject*>(result))) {
                number = static_cast<long>(
                    PyUnstable_Long_CompactValue(reinterpret_cast<PyLongObject*>(result)));
            } else {
                int overflow = 0;
                number = PyLong_AsLongAndOverflow(result, &overflow);
                if (overflow != 0) number = -1;
            }
            return true;
        }
        return false;
    }

    bool list_contains(Spot spot, PyObject* result);

    std::array<PyObject*, spot_count> lists_{};
};

}  // namespace varnel
