// The spots of a simulated spin on the host's winning numbers. Whole numbers are
// classified by the wheel's table; a winning number of any other type is tested for
// membership in real lists of the spots' numbers, as `result in Even` would test it,
// with its own comparisons.
#pragma once

#include <array>

#include "engine/wheel.hpp"
#include "frame/python.hpp"
#include "rules/session_rules.hpp"

namespace varnel {

using engine::is_on;
using engine::Outcome;
using engine::outcome_table;
using engine::pockets;
using engine::Spot;
using engine::spot_count;

// The spots of one simulated session. The lists are built the first time a winning
// number that is not a whole number has to be tested, and kept for the session.
class Spots {
public:
    Spots() = default;
    Spots(const Spots&) = delete;
    Spots& operator=(const Spots&) = delete;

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

    std::array<py::object, spot_count> lists_{};
};

}  // namespace varnel
