// Reading the host's chip breakdown and checking that it makes the base unit.
//
// What the chips make is counted in whole cents, exactly: ints, floats, Decimal and
// Fraction chips (any number that gives its exact ratio) are read as exact fractions of
// Python ints, so that chips of several types add up without a rounding of their own.
// A float that round(x, 2) leaves unchanged stands for the whole number of cents it is
// the double of: 0.1 is ten cents, though it is stored a little above, so three of them
// make 30 cents where 0.1 * 3 gives 0.30000000000000004. A chip that is no whole number
// of cents (Decimal("0.105"), or a float that rounding changes) counts by its exact
// value: such chips make the base unit only when their total comes to its whole cents
// exactly (two of Decimal("0.105") make 0.21). Money of the host's own type, which gives
// no exact value, and infinite or NaN floats are summed and rounded in the money's own
// arithmetic by the same rule.
#include "session/chip_breakdown.hpp"

#include <cmath>
#include <optional>
#include <string>

#include "frame/interpreter_turns.hpp"
#include "frame/names.hpp"
#include "frame/operations.hpp"
#include "rules/rounding.hpp"
#include "varnel.hpp"

namespace varnel {

namespace names {
const Name items{"items"};
}  // namespace names

namespace {

// `for _ in range(count)`: the count must be an integer.
Py_ssize_t repetitions(py::handle count) {
    py::object index = steal_or_throw(PyNumber_Index(count.ptr()));
    const Py_ssize_t n = PyLong_AsSsize_t(index.ptr());
    if (n == -1 && PyErr_Occurred()) throw_python_error();
    return n;
}

// Whole-number arithmetic on the interpreter's ints, which have no size limit.
py::object whole(long long n) { return py::int_(n); }
py::object index_of(py::handle value) { return steal_or_throw(PyNumber_Index(value.ptr())); }
py::object remainder(py::handle a, py::handle b) {
    return steal_or_throw(PyNumber_Remainder(a.ptr(), b.ptr()));
}
py::object quotient(py::handle a, py::handle b) {
    return steal_or_throw(PyNumber_FloorDivide(a.ptr(), b.ptr()));
}
py::object negated(py::handle a) { return steal_or_throw(PyNumber_Negative(a.ptr())); }
bool is_zero(py::handle a) { return !truth(a); }
std::string text_of(py::handle value) {
    py::object text = steal_or_throw(PyObject_Str(value.ptr()));
    const char* utf8 = PyUnicode_AsUTF8(text.ptr());
    if (utf8 == nullptr) throw_python_error();
    return utf8;
}

// An amount in cents as an exact fraction, its denominator above 0.
struct Cents {
    py::object numerator, denominator;
};

// n / d rounded to the nearest whole number, ties to even, as round() rounds.
py::object nearest_whole(py::handle n, py::handle d) {
    py::object q = quotient(n, d);
    py::object twice_rest = whole(2) * remainder(n, d);
    if (compare(twice_rest, d, Py_GT) ||
        (equals(twice_rest, d) && !is_zero(remainder(q, whole(2)))))
        q = q + whole(1);
    return q;
}

Cents float_cents(double x) {
    auto [n, d] = unpack_pair(py::float_(x).attr(names::as_integer_ratio)());
    py::object cents = n * whole(100);
    if (round2(x) == x) return {nearest_whole(cents, d), whole(1)};
    return {cents, d};
}

// The exact amount in cents of a number whose exact value can be read: an int, a finite
// float (read by its value, also of a subclass), or a number that gives its exact ratio.
// Nothing for any other number type, nor for an infinite or NaN float.
std::optional<Cents> exact_cents(py::handle value) {
    if (PyLong_Check(value.ptr())) return Cents{index_of(value) * whole(100), whole(1)};
    if (PyFloat_Check(value.ptr())) {
        const double x = PyFloat_AS_DOUBLE(value.ptr());
        if (!std::isfinite(x)) return std::nullopt;
        return float_cents(x);
    }
    const py::object ratio = value.attr(names::as_integer_ratio, py::object());
    if (!ratio) return std::nullopt;
    auto [n, d] = unpack_pair(ratio());
    return Cents{index_of(n) * whole(100), index_of(d)};
}

// The chips that go down (a count of 0 or less puts none), each with its count.
std::vector<const ChipCount*> placed_chips(const std::vector<ChipCount>& breakdown) {
    std::vector<const ChipCount*> placed;
    for (const ChipCount& item : breakdown)
        if (item.count > 0) placed.push_back(&item);
    return placed;
}

bool is_whole(const Cents& amount) {
    return is_zero(remainder(amount.numerator, amount.denominator));
}

// "0.15" for whole cents; else the first six decimals, and "..." where more follow.
std::string amount_text(const Cents& amount) {
    const bool negative = compare(amount.numerator, whole(0), Py_LT);
    const py::object size = negative ? negated(amount.numerator) : amount.numerator;
    const bool whole_cents = is_whole({size, amount.denominator});
    const int decimals = whole_cents ? 2 : 6;
    const py::object scale = whole(whole_cents ? 1 : 10000);
    const py::object scaled = size * scale;
    const py::object in_decimals = quotient(scaled, amount.denominator);
    const py::object one_unit = whole(whole_cents ? 100 : 1000000);
    std::string fraction = text_of(remainder(in_decimals, one_unit));
    fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
    if (!whole_cents) {
        while (fraction.size() > 2 && fraction.back() == '0') fraction.pop_back();
        if (!is_whole({scaled, amount.denominator})) fraction += "...";
    }
    std::string text = negative ? "-" : "";
    text += text_of(quotient(in_decimals, one_unit));
    text += '.';
    text += fraction;
    return text;
}

[[noreturn]] void refuse(const char* made, const char* unit, py::handle table) {
    PyErr_Format(PyExc_ValueError,
                 "Varnel_Strategy: the table's chips make %s, not the base unit %s, at table %R; "
                 "choose a base unit the table's chips can make",
                 made, unit, table.ptr());
    throw_python_error();
}

// The chips' total in exact cents; nothing when a chip or the unit gives no exact value.
std::optional<Cents> exact_total(const std::vector<const ChipCount*>& placed) {
    Cents total{whole(0), whole(1)};
    for (const ChipCount* item : placed) {
        std::optional<Cents> chip = exact_cents(item->chip);
        if (!chip) return std::nullopt;
        const py::object count = steal_or_throw(PyLong_FromSsize_t(item->count));
        total = {total.numerator * chip->denominator +
                     chip->numerator * count * total.denominator,
                 total.denominator * chip->denominator};
    }
    return total;
}

void check_in_exact_cents(const Cents& total, const Cents& unit, py::handle table) {
    const bool makes_unit = is_whole(total) &&
                            equals(total.numerator * unit.denominator,
                                   unit.numerator * total.denominator);
    if (!makes_unit) refuse(amount_text(total).c_str(), amount_text(unit).c_str(), table);
}

// Two amounts of money that neither is below nor above the other, by the money's own
// ordering, which every money type has (some have no equality of their own).
bool same_amount(py::handle a, py::handle b) {
    return compare(a, b, Py_LE) && compare(a, b, Py_GE);
}

// Money of the host's own type: the chips are summed in its own arithmetic; the total is
// rounded to 2 decimals when every chip is a whole number of cents as round() finds it
// (round(chip, 2) is the same amount as the chip), else it must be the unit as it is.
void check_in_own_arithmetic(const std::vector<const ChipCount*>& placed, py::handle unit,
                             py::handle table) {
    py::object total;
    bool whole_chips = true;
    for (const ChipCount* item : placed) {
        py::object amount = item->chip * steal_or_throw(PyLong_FromSsize_t(item->count));
        total = total ? total + amount : amount;
        whole_chips = whole_chips && same_amount(round2(item->chip), item->chip);
    }
    if (!total) total = whole(0);
    const py::object made = whole_chips ? round2(total) : total;
    if (same_amount(made, unit)) return;
    const std::optional<Cents> unit_cents = exact_cents(unit);
    refuse(text_of(made).c_str(), (unit_cents ? amount_text(*unit_cents) : text_of(unit)).c_str(),
           table);
}

}  // namespace

std::vector<ChipCount> read_breakdown(py::handle breakdown) {
    std::vector<ChipCount> items;
    // The items may come from an iterator of C code that runs on and on.
    InterpreterTurns turns;
    for (py::handle pair : breakdown.attr(names::items)()) {
        turns.take();
        auto [chip, count] = unpack_pair(pair);
        items.push_back({std::move(chip), repetitions(count)});
    }
    return items;
}

void check_breakdown_makes(const std::vector<ChipCount>& breakdown, py::handle unit,
                           py::handle table) {
    const std::vector<const ChipCount*> placed = placed_chips(breakdown);
    if (std::optional<Cents> total = exact_total(placed)) {
        if (std::optional<Cents> unit_cents = exact_cents(unit)) {
            check_in_exact_cents(*total, *unit_cents, table);
            return;
        }
    }
    check_in_own_arithmetic(placed, unit, table);
}

}  // namespace varnel
