// Varnel_Bankroll: the least money for a night, on the grid of its net results, with
// which a night of up to `sessions` sessions, stopped at its loss stop by that money (as
// Varnel_Night with stop_loss), goes bust with a chance of at most `risk` percent. One
// pass backward over the sessions gives the chance of going bust for every bankroll at
// once (engine/bust_chances.hpp); a bankroll of the sessions times the most one session
// can lose never goes bust, so the answer lies below it, unless that is beyond the
// night's limits.
#include <cstdint>
#include <string>

#include "engine/bust_chances.hpp"
#include "odds/night.hpp"
#include "odds/night_results.hpp"
#include "odds/size_limit_error.hpp"
#include "frame/module_function.hpp"

namespace varnel {

struct RiskParameter {
    VARNEL_PARAMETER(risk);
};
struct BankrollArguments : LiveGameParameters, SessionsParameter, RiskParameter,
                           ProgressParameter {};
extern const ModuleFunction<BankrollArguments> Varnel_Bankroll;

namespace names {
const Name bankroll{"bankroll"}, bust{"bust"}, curve{"curve"};
}  // namespace names

namespace {

using namespace night;

// The curve lists every bankroll up to the answer while they are at most this many, else
// this many less fifty, evenly spread, both ends among them.
constexpr std::size_t curve_points = 201;
constexpr std::size_t spread_points = 151;

// The highest bankroll whose chances the night's limits hold: the one that never goes
// bust, or the highest below it within them (the cost grows with it).
std::int64_t highest_within_limits(const engine::SessionResults& session, std::uint32_t sessions,
                                   const engine::BustLine& line) {
    auto fits = [&](std::int64_t highest) {
        const engine::BustSize size = engine::bust_size(session, sessions, line, highest);
        return engine::within_night_limits(size.points, size.products);
    };
    if (fits(line.never)) return line.never;
    if (!fits(line.line)) {
        const engine::BustSize size = engine::bust_size(session, sessions, line, line.line);
        throw engine::NightBeyondLimits{engine::NightWork::bust, size.points, size.products,
                                        static_cast<double>(session.one.size()), sessions};
    }
    std::int64_t low = line.line, high = line.never;  // fits(low), not fits(high)
    while (high - low > 1) {
        const std::int64_t middle = low + (high - low) / 2;
        (fits(middle) ? low : high) = middle;
    }
    return low;
}

// The SizeLimitError of a risk that no bankroll within the limits meets, naming the best
// chance found, that of the highest bankroll within them, and the size of the chances up
// to the bankroll that never goes bust.
[[noreturn]] void refuse_risk(double risk, const py::object& bankroll, double bust,
                              std::uint32_t sessions, const engine::BustSize& whole_size) {
    const py::object found = steal_or_throw(PyUnicode_FromFormat(
        "%s: no bankroll within the size limits goes bust in %u %s with a chance of at most "
        "%R %%: the best found is %R %%, of the highest bankroll within them, %R; the limits "
        "are ",
        Varnel_Bankroll.name, static_cast<unsigned>(sessions), sessions == 1 ? "session" : "sessions",
        py::float_(risk).ptr(), py::float_(bust * 100.0).ptr(), bankroll.ptr()));
    exact::raise_size_limit(
        PyUnicode_AsUTF8(found.ptr()) + exact::with_thousands(engine::max_night_points) +
            " net results and " + exact::with_thousands(engine::max_walk_products) +
            " products. Fewer sessions, or a larger base unit, stay within them.",
        {{"net_results", whole_size.points}, {"products", whole_size.products}},
        {{"net_results", engine::max_night_points}, {"products", engine::max_walk_products}});
}

// The bankrolls of the curve, as points of the chances: every one up to the answer, or
// an even spread of them from the first to the answer.
std::vector<std::size_t> curve_of(std::size_t answer) {
    std::vector<std::size_t> points;
    if (answer + 1 <= curve_points) {
        for (std::size_t b = 0; b <= answer; ++b) points.push_back(b);
        return points;
    }
    for (std::size_t j = 0; j < spread_points; ++j)
        points.push_back((answer * j + (spread_points - 1) / 2) / (spread_points - 1));
    return points;
}

template <class Money>
py::object bankroll_of(const BankrollArguments& arguments, std::uint32_t sessions, double risk,
                       Progress& progress) {
    const engine::Game<Money> game = checked_game<Money>(Varnel_Bankroll.name, arguments);
    const double solved = progress.reports() ? exact::session_share(game, sessions) : 0.0;
    const NetGrid<Money> grid = session_grid(Varnel_Bankroll.name, game, progress, solved);
    const WalkGrid walk = checked(Varnel_Bankroll.name,
                                  [&] { return walk_grid(grid, sessions, engine::NightWork::bust); });
    const engine::SessionResults& session = walk.session;
    // A session starts while bankroll + net >= max_loss: the bust line is the first point
    // at or above the loss limit.
    const engine::BustLine line = engine::bust_line(
        session, sessions,
        first_point_at_least(exact_ratio(game.max_loss), grid.denominator, walk, 0, walk_reach));
    const std::int64_t highest = checked(Varnel_Bankroll.name, [&] {
        if (line.never >= walk_reach)
            throw engine::NightBeyondLimits{engine::NightWork::bust, HUGE_VAL, 0.0,
                                            static_cast<double>(session.one.size()), sessions};
        return highest_within_limits(session, sessions, line);
    });
    const engine::BustChances chances = exact::on_engine<Money>(
        Varnel_Bankroll.name, share_progress(progress.part(solved, 1.0)),
        [&](const engine::Ticker& tick) {
            return engine::bust_chances(session, sessions, line, highest, tick);
        });
    const GridValues bankrolls = walk_values(grid, walk, line.line);
    std::size_t answer = 0;
    while (answer < chances.bust.size() && !(chances.bust[answer] * 100.0 <= risk)) ++answer;
    if (answer == chances.bust.size())
        refuse_risk(risk, bankrolls.at(answer - 1), chances.bust[answer - 1], sessions,
                    engine::bust_size(session, sessions, line, line.never));
    // A night's expected net result is its expected sessions times one session's.
    const GridValues nets = walk_values(grid, walk, session.lowest);
    double mean = 0.0;
    for (std::size_t i = 0; i < session.one.size(); ++i) mean += session.one.chance[i] * nets.as_double(i);
    py::list curve;
    for (const std::size_t b : curve_of(answer))
        curve.append(py::make_tuple(bankrolls.at(b), chances.bust[b] * 100.0));
    py::dict found;
    found.set(py::handle(names::bankroll), bankrolls.at(answer));
    found.set(py::handle(names::bust), chances.bust[answer] * 100.0);
    found.set(py::handle(names::expected_result), mean * chances.sessions[answer]);
    found.set(py::handle(names::expected_sessions), chances.sessions[answer]);
    found.set(py::handle(names::curve), curve);
    return found;
}

py::object bankroll(PyObject*, const BankrollArguments& arguments) {
    Progress progress(arguments.progress);
    const std::uint32_t sessions = sessions_of(Varnel_Bankroll.name, arguments.sessions);
    const double risk = number_between(Varnel_Bankroll.name, arguments.risk, 0, 100);
    py::object found = exact::with_money(
        {arguments.base_unit, arguments.initial_balance, arguments.goal, arguments.max_loss,
         arguments.max_color},
        [&](auto kind) { return bankroll_of<decltype(kind)>(arguments, sessions, risk, progress); });
    progress.finish();
    return found;
}

}  // namespace

constexpr ModuleFunction<BankrollArguments> Varnel_Bankroll{
    "Varnel_Bankroll", bankroll,
    "Return the least money for a night of up to `sessions` live sessions on a fair wheel, in\n"
    "the game of Varnel_Odds, on the grid of the night's net results, with which the night,\n"
    "stopped at its loss stop by that money (Varnel_Night with stop_loss), goes bust with a\n"
    "chance of at most `risk` percent (0 < risk < 100): a dict of the 'bankroll', its chance\n"
    "of going bust in percent ('bust'), expected_result and expected_sessions of such a\n"
    "night, and the 'curve', a list of (bankroll, chance of going bust in percent) from the\n"
    "loss limit up to the answer.\n"
    "\n"
    "Each session is the game of :func:`Varnel_Odds` with the same arguments but ``sessions``\n"
    "and ``risk``, which mean the same, and the night that of :func:`Varnel_Night` with the\n"
    "money as its ``stop_loss``: a session starts only while its loss limit cannot take the\n"
    "night's net result below minus that money, and a night that ends there goes bust. Each\n"
    "chance is that night's ``\"Loss Stop\"``, up to the rounding of a double; one pass\n"
    "backward over the sessions gives them for every money at once (:ref:`bankroll`).\n"
    "\n"
    ":param sessions: an ``int`` from 1 to 1000, or any whole number that the interpreter\n"
    "    takes as one (by ``__index__``).\n"
    ":param risk: a real number, the chance of going bust in percent, above 0 and below 100.\n"
    ":returns: a ``dict``: ``\"bankroll\"``, the least such money, of the money's type as the\n"
    "    night's net results are; ``\"bust\"``, its chance of going bust in percent;\n"
    "    ``\"expected_result\"`` and ``\"expected_sessions\"``, ``float`` values, of a night\n"
    "    with that money; and ``\"curve\"``, a ``list`` of ``(money, chance of going bust in\n"
    "    percent)`` from the first money on the grid at or above ``max_loss`` up to the\n"
    "    answer: every money of the grid while they are at most 201, else 151 of them evenly\n"
    "    spread, both ends among them.\n"
    ":raises TypeError: where :func:`Varnel_Odds` raises it, for a ``sessions`` that is no\n"
    "    whole number, and for a ``risk`` that is no real number.\n"
    ":raises ValueError: where :func:`Varnel_Odds` raises it, for a ``sessions`` outside 1 to\n"
    "    1000, and for a ``risk`` that is NaN or not above 0 and below 100; each under this\n"
    "    function's name, naming the parameter.\n"
    ":raises SizeLimitError: where :func:`Varnel_Odds` raises it, under this function's name;\n"
    "    for chances of going bust beyond the night's limits (:ref:`night-stops`); and, where\n"
    "    the money that never goes bust is beyond those limits and no money within them meets\n"
    "    ``risk``, naming the best chance found.",
    "the work (the session's solve, then the chances of every bankroll)"};

PyMethodDef Varnel_Bankroll_entry() { return method<Varnel_Bankroll>(); }

}  // namespace varnel
