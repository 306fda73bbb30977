// The refusal of a night beyond the night's limits: the sum of a night too long, the walk
// of a night that stops, the chances of going bust of every bankroll.
#include <string>

#include "odds/exact_solve.hpp"
#include "odds/size_limit_error.hpp"

namespace varnel::exact {

namespace {

using engine::max_night_points;
using engine::max_walk_products;
using engine::NightWork;

// The count with its noun, so that a night of 1 reads "1 session" and one of 1000 "1000 sessions".
std::string sessions_of(const engine::NightBeyondLimits& night) {
    return std::to_string(night.sessions) + (night.sessions == 1 ? " session" : " sessions");
}

// Opens with a space and ends without a stop, as each message sets it in mid-sentence, right after
// "net results".
std::string one_span(const engine::NightBeyondLimits& night) {
    return " (one session's results span " + with_thousands(night.one_points) +
           " steps of their grid)";
}

// Empty when no products are counted, so the message then speaks of net results alone. Otherwise
// it opens with a comma and must follow a finished clause.
std::string products(const engine::NightBeyondLimits& night) {
    return night.products > 0.0 ? ", and about " + with_thousands(night.products) +
                                      " products of their sums to make"
                                : "";
}

// Shared by the walk and the bust, which are held to both limits. Built while the module loads, so
// with_thousands must not need another file's dynamically initialised objects. The closing space
// lets the advice follow directly.
const std::string both_limits = "; the limits are " + with_thousands(max_night_points) +
                                " net results and " + with_thousands(max_walk_products) +
                                " products. ";

}  // namespace

// No case has a break: each relies on raise_size_limit not returning, or control would run on into
// the next case's message.
void refuse_night(const char* function, const engine::NightBeyondLimits& night) {
    const std::string name(function);
    switch (night.work) {
        case NightWork::sum:
            // The first braces hold what the night asks for, the second the limits, under the same
            // keys so that the two can be compared. A sum has only net results to report.
            raise_size_limit(
                name + ": " + sessions_of(night) + " of these money values make about " +
                    with_thousands(night.points) + " net results" + one_span(night) +
                    " to hold; the limit is " + with_thousands(max_night_points) +
                    " net results. A base unit this small against this balance, goal and loss "
                    "limit is beyond an exact night of this many sessions: fewer sessions, or a "
                    "larger base unit, stay within it.",
                {{"net_results", night.points}}, {{"net_results", max_night_points}});
        case NightWork::walk:
            // The products are passed on here even when they are 0 and the text leaves them out.
            raise_size_limit(
                name + ": " + sessions_of(night) +
                    " of these money values with these stops make about " +
                    with_thousands(night.points) + " net results" + one_span(night) +
                    " to hold" + products(night) + both_limits +
                    "A base unit this small against these stops is beyond an exact night of "
                    "this many sessions: fewer sessions, closer stops, or a larger base unit, "
                    "stay within it.",
                {{"net_results", night.points}, {"products", night.products}},
                {{"net_results", max_night_points}, {"products", max_walk_products}});
        case NightWork::bust:
            // The net results here are those held at each session, and the advice leaves out
            // closer stops, which only the walk's message offers.
            raise_size_limit(
                name + ": the bankrolls of " + sessions_of(night) +
                    " of these money values make about " + with_thousands(night.points) +
                    " net results" + one_span(night) + " to hold at each session" +
                    products(night) + both_limits +
                    "A base unit this small against this loss limit is beyond an exact answer "
                    "for this many sessions: fewer sessions, or a larger base unit, stay within "
                    "it.",
                {{"net_results", night.points}, {"products", night.products}},
                {{"net_results", max_night_points}, {"products", max_walk_products}});
    }
    // Reached only if `work` holds a value that no case names; with no default, compilers that
    // check switches over enums can point out a missing case.
    raise_size_limit(name + ": a night beyond the size limits", {}, {});
}

}  // namespace varnel::exact
