// Varnel_Night: the distribution of the net result of a night of independent live
// sessions, the sum of each one's final balance less the start balance. One session's
// net results are put on an exact integer grid (whole cents for native money, the
// common denominator of their exact ratios for the host's own), where every sum is a
// whole number of grid steps; the night is that distribution summed `sessions` times.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "engine/session_outcomes.hpp"
#include "frame/progress.hpp"
#include "odds/night_progress.hpp"
#include "engine/night_sum.hpp"
#include "odds/outcomes.hpp"
#include "odds/exact_parameters.hpp"
#include "frame/module_function.hpp"
#include "frame/names.hpp"

namespace varnel {

struct SessionsParameter {
    VARNEL_PARAMETER(sessions);
};
struct NightArguments : LiveGameParameters, SessionsParameter, ProgressParameter {};
extern const ModuleFunction<NightArguments> Varnel_Night;

namespace names {
const Name Ahead{"Ahead"}, Even{"Even"}, Behind{"Behind"}, expected_result{"expected_result"},
    percentiles{"percentiles"}, distribution{"distribution"}, as_integer_ratio{"as_integer_ratio"};
}  // namespace names

namespace {

// The longest night held: the points of its grid from its lowest net result to its
// highest. A night at the limit takes about a second and well under 1 GB here, most
// of both for the list of its results.
constexpr double max_night_points = 1e6;
constexpr long max_sessions = 1000;
// Points of the night's results between ticks: looked at for the percentiles, listed.
constexpr std::uint32_t percentile_points_per_tick = 4096;
constexpr std::uint32_t listed_points_per_tick = 1024;

// Whole numbers of the interpreter, for the grid's exact arithmetic.
py::object whole(long long n) { return py::int_(n); }
py::object floor_divide(py::handle a, py::handle b) {
    return steal_or_throw(PyNumber_FloorDivide(a.ptr(), b.ptr()));
}
py::object remainder(py::handle a, py::handle b) {
    return steal_or_throw(PyNumber_Remainder(a.ptr(), b.ptr()));
}
bool is_zero(py::handle n) { return !truth(n); }
py::object gcd(py::object a, py::object b) {
    if (compare(a, whole(0), Py_LT)) a = whole(0) - a;
    while (!is_zero(b)) a = std::exchange(b, remainder(a, b));
    return a;
}
long long as_long_long(py::handle n) {
    const long long value = PyLong_AsLongLong(n.ptr());
    if (value == -1 && PyErr_Occurred()) throw_python_error();
    return value;
}

// A net result as an exact ratio of whole numbers.
struct Ratio {
    py::object numerator, denominator;
};

// A native balance in whole cents. The live session rounds its balances to cents but
// one: a La Partage refund is added to the balance without rounding it again, which can
// leave a float balance a few units of its last digit off its cent (20.900000000000002).
// Such a balance counts as that cent; one farther off, or beyond the cents a double
// holds, has none.
bool as_cents(double value, long long& cents) {
    const double scaled = std::nearbyint(value * 100.0);
    if (!(std::fabs(scaled) < 9e15)) return false;
    const double off = std::fabs(scaled / 100.0 - value);
    if (off > 8.0 * std::numeric_limits<double>::epsilon() * std::fabs(value)) return false;
    cents = static_cast<long long>(scaled);
    return true;
}

// The native net result: whole cents where both balances are, else the doubles' own
// binary ratio.
Ratio net_ratio(const NativeNumber& final_balance, const NativeNumber& initial_balance) {
    long long final_cents, initial_cents;
    if (as_cents(final_balance.value, final_cents) && as_cents(initial_balance.value, initial_cents))
        return {whole(final_cents - initial_cents), whole(100)};
    const py::object net = py::float_(final_balance.value - initial_balance.value);
    const auto [numerator, denominator] = unpack_pair(net.attr(names::as_integer_ratio)());
    return {numerator, denominator};
}

Ratio net_ratio(const HostNumber& final_balance, const HostNumber& initial_balance) {
    const HostNumber net = final_balance - initial_balance;
    const auto [numerator, denominator] = unpack_pair(net.object().attr(names::as_integer_ratio)());
    return {numerator, denominator};
}

// The ValueError of a night whose grid would hold more points than the limit.
[[noreturn]] void refuse_long_night(double one_points, std::uint32_t sessions) {
    const double points = static_cast<double>(
        engine::sum_points(static_cast<std::uint64_t>(std::min(one_points, 1e15)), sessions));
    const std::string message =
        std::string(Varnel_Night.name) + ": " + std::to_string(sessions) +
        " sessions of these money values make " + "about " + exact::with_thousands(points) +
        " net results (one session's results span " + exact::with_thousands(one_points) +
        " steps of their grid) to hold; the limit is " + exact::with_thousands(max_night_points) +
        " net results. A base unit this small against this balance, goal and loss limit is "
        "beyond an exact night of this many sessions: fewer sessions, or a larger base unit, "
        "stay within it.";
    PyErr_SetString(PyExc_ValueError, message.c_str());
    throw_python_error();
}

// One session's net results on the grid: point i is (lowest + i * step) / denominator.
template <class Money>
struct NetGrid {
    engine::GridDistribution one;
    py::object lowest, step, denominator;  // whole numbers
    Money lowest_net, step_net;            // the same as the session's money
};

template <class Money>
NetGrid<Money> net_grid(const std::vector<engine::SessionOutcome<Money>>& found,
                        const Money& initial_balance, std::uint32_t sessions) {
    std::vector<Ratio> ratios;
    py::object denominator = whole(1);
    for (const auto& outcome : found) {
        ratios.push_back(net_ratio(outcome.final_balance, initial_balance));
        const py::object& d = ratios.back().denominator;
        denominator = floor_divide(denominator * d, gcd(denominator, d));
    }
    // On the common denominator; the outcomes ascend, so the first is the lowest.
    std::vector<py::object> scaled;
    for (const Ratio& ratio : ratios)
        scaled.push_back(ratio.numerator * floor_divide(denominator, ratio.denominator));
    NetGrid<Money> grid{{}, scaled.front(), whole(0), denominator, {}, {}};
    for (const py::object& n : scaled) grid.step = gcd(grid.step, n - grid.lowest);
    if (is_zero(grid.step)) grid.step = whole(1);
    const py::object span = floor_divide(scaled.back() - grid.lowest, grid.step);
    const double one_points = PyLong_AsDouble(span.ptr()) + 1.0;
    if (one_points == 0.0 && PyErr_Occurred()) throw_python_error();
    if (static_cast<double>(engine::sum_points(static_cast<std::uint64_t>(std::min(one_points, 1e15)),
                                             sessions)) > max_night_points)
        refuse_long_night(one_points, sessions);
    grid.one.chance.assign(static_cast<std::size_t>(one_points), 0.0);
    grid.one.possible.assign(grid.one.size(), 0);
    for (std::size_t j = 0; j < found.size(); ++j) {
        const auto point = static_cast<std::size_t>(
            as_long_long(floor_divide(scaled[j] - grid.lowest, grid.step)));
        grid.one.chance[point] += found[j].chance;
        grid.one.possible[point] = 1;
    }
    grid.lowest_net = found.front().final_balance - initial_balance;
    if constexpr (std::is_same_v<Money, HostNumber>) {
        // One step as the host's money: the highest net result less the lowest, over the
        // steps between them (exact where the money's own division is).
        const long long steps = static_cast<long long>(grid.one.size()) - 1;
        grid.step_net = steps == 0 ? grid.lowest_net - grid.lowest_net
                                   : (found.back().final_balance - initial_balance -
                                      grid.lowest_net) /
                                         HostNumber(whole(steps));
    }
    return grid;
}

// The net results of a night of `sessions` on its grid, as the host receives them.
class NightResults {
public:
    NightResults(const NetGrid<NativeNumber>& grid, std::uint32_t sessions)
        : grid_(grid.lowest, grid.step, grid.denominator, sessions) {}
    NightResults(const NetGrid<HostNumber>& grid, std::uint32_t sessions)
        : grid_(grid.lowest, grid.step, grid.denominator, sessions),
          host_lowest_(grid.lowest_net * HostNumber(whole(sessions))),
          host_step_(grid.step_net) {}

    // The net result of point m: a float from the exact ratio for native money, the
    // host's own arithmetic otherwise.
    py::object at(std::size_t m) const {
        if (host_lowest_) return (*host_lowest_ + *host_step_ * HostNumber(whole(m))).object();
        if (grid_.fits) {
            const long long total = grid_.lowest + static_cast<long long>(m) * grid_.step;
            if (std::fabs(static_cast<double>(total)) < 9e15)
                return py::float_(static_cast<double>(total) / grid_.denominator);
        }
        return grid_.exact(m) / grid_.denominator_object;
    }
    double as_double(std::size_t m) const {
        return (grid_.lowest_double + static_cast<double>(m) * grid_.step_double) /
               grid_.denominator;
    }
    // The first point whose net result is at least 0, and the first above 0.
    std::pair<std::size_t, std::size_t> zero_points(std::size_t points) const {
        // The net result of point m is (lowest + m * step) / denominator, step > 0: it is
        // 0 at m = -lowest / step, where that is whole.
        const py::object minus = whole(0) - grid_.lowest_object;
        const py::object first = floor_divide(minus + grid_.step_object - whole(1), grid_.step_object);
        const bool exact = is_zero(remainder(minus, grid_.step_object));
        auto clamp = [&](const py::object& m) {
            if (compare(m, whole(0), Py_LE)) return std::size_t{0};
            if (compare(m, whole(static_cast<long long>(points)), Py_GE)) return points;
            return static_cast<std::size_t>(as_long_long(m));
        };
        const std::size_t at_zero = clamp(first);
        return {at_zero, exact ? clamp(first + whole(1)) : at_zero};
    }

private:
    struct Grid {
        Grid(const py::object& lowest, const py::object& step, const py::object& denominator,
             std::uint32_t sessions)
            : lowest_object(lowest * whole(sessions)), step_object(step),
              denominator_object(denominator) {
            lowest_double = PyLong_AsDouble(lowest_object.ptr());
            step_double = PyLong_AsDouble(step.ptr());
            this->denominator = PyLong_AsDouble(denominator.ptr());
            if (PyErr_Occurred()) throw_python_error();
            int overflow = 0;
            this->lowest = PyLong_AsLongLongAndOverflow(lowest_object.ptr(), &overflow);
            this->step = overflow ? 0 : PyLong_AsLongLongAndOverflow(step.ptr(), &overflow);
            fits = !overflow && std::fabs(lowest_double) < 4e15 && step_double < 4e15 &&
                   this->denominator < 9e15;
        }
        py::object exact(std::size_t m) const {
            return lowest_object + step_object * whole(static_cast<long long>(m));
        }
        py::object lowest_object, step_object, denominator_object;
        double lowest_double, step_double, denominator;
        long long lowest = 0, step = 0;
        bool fits = false;
    };

    Grid grid_;
    std::optional<HostNumber> host_lowest_, host_step_;
};

// Each of the percentiles 5, 25, 50, 75 and 95: the smallest net result r with
// P(net <= r) >= q / 100. The running sum is held to that share less a rounding's worth,
// so that a share the chances reach exactly is not missed by the last bit.
py::dict percentiles(const engine::GridDistribution& night, const NightResults& results,
                     const engine::Ticker& tick) {
    static constexpr int quantiles[] = {5, 25, 50, 75, 95};
    py::dict found;
    std::size_t next = 0, last = 0;
    double below = 0.0;
    engine::TickEvery pace(tick, percentile_points_per_tick);
    for (std::size_t m = 0; m < night.size() && next < std::size(quantiles); ++m) {
        pace.step();
        if (!night.possible[m]) continue;
        below += night.chance[m];
        last = m;
        while (next < std::size(quantiles) && below >= quantiles[next] / 100.0 - 1e-12)
            found.set(quantiles[next++], results.at(m));
    }
    // Chances that fall short of the whole by their rounding: the highest result.
    for (; next < std::size(quantiles); ++next) found.set(quantiles[next], results.at(last));
    return found;
}

// What a night's distribution says: the chance to be ahead, even and behind, the
// expected net result, the percentiles and every net result with its chance.
py::object night_summary(const engine::GridDistribution& night, const NightResults& results,
                         const engine::Ticker& tick) {
    const auto [zero, above] = results.zero_points(night.size());
    double behind = 0.0, even = 0.0, ahead = 0.0, expected = 0.0;
    py::list distribution;
    engine::TickEvery pace(tick, listed_points_per_tick);
    for (std::size_t m = 0; m < night.size(); ++m) {
        pace.step([&] { return static_cast<double>(m) / static_cast<double>(night.size()); });
        if (!night.possible[m]) continue;
        const double chance = night.chance[m];
        (m < zero ? behind : m < above ? even : ahead) += chance;
        expected += chance * results.as_double(m);
        distribution.append(py::make_tuple(results.at(m), chance * 100.0));
    }
    py::dict summary;
    summary.set(py::handle(names::Ahead), ahead * 100.0);
    summary.set(py::handle(names::Even), even * 100.0);
    summary.set(py::handle(names::Behind), behind * 100.0);
    summary.set(py::handle(names::expected_result), expected);
    summary.set(py::handle(names::percentiles), percentiles(night, results, tick));
    summary.set(py::handle(names::distribution), distribution);
    return summary;
}

template <class Money>
py::object night_of(const NightArguments& arguments, std::uint32_t sessions, Progress& progress) {
    const engine::Game<Money> game = outcomes::live_game<Money>(arguments);
    // One fraction over the whole night: the session's solve, then the sum and the summary.
    const double solved = progress.reports() ? exact::session_share(game, sessions) : 0.0;
    const auto found = exact::on_engine<Money>(
        Varnel_Night.name, exact::solve_progress(game, progress.part(0.0, solved)),
        [&](const engine::Ticker& tick) { return engine::session_outcomes(game, tick); });
    const NetGrid<Money> grid = net_grid(found, game.initial_balance, sessions);
    // The sum and the summary share one count of their ticks.
    engine::Ticker summed = exact::night_sum_progress(engine::sum_points(grid.one.size(), sessions),
                                                    sessions, progress.part(solved, 1.0));
    const engine::Ticker report = [&summed](engine::Tick tick) {
        if (summed) summed(tick);
    };
    const engine::GridDistribution night = exact::on_engine<Money>(
        Varnel_Night.name, report,
        [&](const engine::Ticker& tick) { return engine::sum_of(grid.one, sessions, tick); });
    InterpreterTurns turns;
    return night_summary(night, NightResults(grid, sessions), exact::interpreter_ticker(turns, report));
}

py::object night_distribution(PyObject*, const NightArguments& arguments) {
    Progress progress(arguments.progress);
    // A whole number from 1 to the most a night holds.
    const auto sessions =
        static_cast<std::uint32_t>(whole_number(Varnel_Night.name, arguments.sessions, 1, max_sessions));
    py::object summary = exact::with_money(
        {arguments.base_unit, arguments.initial_balance, arguments.goal, arguments.max_loss,
         arguments.max_color},
        [&](auto kind) { return night_of<decltype(kind)>(arguments, sessions, progress); });
    progress.finish();
    return summary;
}

}  // namespace

constexpr ModuleFunction<NightArguments> Varnel_Night{
    "Varnel_Night", night_distribution,
    "Return the exact distribution of the net result of `sessions` independent live sessions\n"
    "on a fair wheel, in the game of Varnel_Odds: the chances in percent to be 'Ahead', 'Even'\n"
    "and 'Behind', expected_result, percentiles (5, 25, 50, 75, 95) and the distribution, a\n"
    "list of (net_result, chance) tuples in ascending order of net result.\n"
    "\n"
    "Each session is the game of :func:`Varnel_Odds` with the same arguments but\n"
    "``sessions``, which mean the same, started afresh from ``initial_balance``; the night's\n"
    "net result is the sum of the sessions' final balances less their start balances. The net\n"
    "results are exact sums on the money's own grid: whole cents for ``int`` and ``float``\n"
    "money values, given as floats (``-149.0``, ``12.35``; a float balance a last digit off\n"
    "its cent counts as that cent), the money's own type for others (``Decimal('-82.00')``).\n"
    "How the sum is made, and how exact its chances are, is under :ref:`night`.\n"
    "\n"
    ":param sessions: an ``int`` from 1 to 1000, or any whole number that the interpreter\n"
    "    takes as one (by ``__index__``).\n"
    ":returns: a ``dict``: ``\"Ahead\"``, ``\"Even\"`` and ``\"Behind\"``, the chances in percent\n"
    "    that the night's net result is above, at or below 0 (together 100);\n"
    "    ``\"expected_result\"``, a ``float``, ``sessions`` times one session's expected net\n"
    "    result; ``\"percentiles\"``, a ``dict`` from each q of 5, 25, 50, 75 and 95 to the\n"
    "    smallest net result r with a chance of at least q % that the night ends at r or\n"
    "    below; and ``\"distribution\"``, every net result that can occur, once, with its\n"
    "    chance in percent.\n"
    ":raises TypeError: where :func:`Varnel_Odds` raises it, and for a ``sessions`` that is\n"
    "    no whole number.\n"
    ":raises ValueError: where :func:`Varnel_Odds` raises it, for a ``sessions`` outside 1 to\n"
    "    1000, and for a night whose grid holds more than 1,000,000 net results from its\n"
    "    lowest to its highest.",
    "the whole night (the session's solve, then the sum)"};

PyMethodDef Varnel_Night_entry() { return method<Varnel_Night>(); }

}  // namespace varnel
