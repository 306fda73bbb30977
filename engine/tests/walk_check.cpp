// Reads cases from standard input, one a line, and writes what the engine computes of
// each, for the tests to hold against their own direct computations:
//
//   walk SESSIONS LOWEST WIN_AT PLAY_FROM POINTS c0 c1 ...   (a stop given as "none" is not there)
//     a night that stops, walked: the chance of each way it ends (win stop, loss stop,
//     every session played), the expected sessions, the lowest net result and the count
//     of the results' points, then a line per point: its chance and whether it is possible
//   bust SESSIONS LOWEST LINE HIGHEST POINTS c0 c1 ...
//     the chances of going bust: the least bankroll that never goes bust, then a line
//     per bankroll from the line to HIGHEST: the chance of going bust, the expected sessions
//   kernel POINTS k0 k1 ... VALUES v0 v1 ...
//     a convolution with a fixed kernel against the same convolution made directly: the
//     largest difference of a point, the largest point, the count of points
//
// A session's chances are given per point of its grid from LOWEST on (0 where the point
// cannot occur).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "engine/bust_chances.hpp"
#include "engine/kernel_convolution.hpp"
#include "engine/night_walk.hpp"

namespace {

using namespace varnel::engine;

const Ticker no_tick = [](Tick) {};

std::optional<std::int64_t> read_stop() {
    std::string word;
    std::cin >> word;
    if (word == "none") return std::nullopt;
    return std::stoll(word);
}

std::vector<double> read_list() {
    std::size_t count;
    std::cin >> count;
    std::vector<double> values(count);
    for (double& value : values) std::cin >> value;
    return values;
}

SessionResults read_session(std::int64_t lowest) {
    SessionResults session{{read_list(), {}}, lowest};
    for (const double chance : session.one.chance) session.one.possible.push_back(chance > 0.0);
    return session;
}

void walk() {
    std::uint32_t sessions;
    std::int64_t lowest;
    std::cin >> sessions >> lowest;
    NightStops stops;
    stops.win_at = read_stop();
    stops.play_from = read_stop();
    const SessionResults session = read_session(lowest);
    const WalkedNight night = walk_night(session, sessions, stops, no_tick);
    std::printf("%.17g %.17g %.17g %.17g %lld %zu\n", night.ended[0], night.ended[1], night.ended[2],
                night.expected_sessions, static_cast<long long>(night.lowest), night.results.size());
    for (std::size_t m = 0; m < night.results.size(); ++m)
        std::printf("%.17g %d\n", night.results.chance[m], night.results.possible[m]);
}

void bust() {
    std::uint32_t sessions;
    std::int64_t lowest, line, highest;
    std::cin >> sessions >> lowest >> line >> highest;
    const SessionResults session = read_session(lowest);
    const BustLine bust_at = bust_line(session, sessions, line);
    const BustChances chances = bust_chances(session, sessions, bust_at, highest, no_tick);
    std::printf("%lld\n", static_cast<long long>(bust_at.never));
    for (std::size_t b = 0; b < chances.bust.size(); ++b)
        std::printf("%.17g %.17g\n", chances.bust[b], chances.sessions[b]);
}

void kernel() {
    std::vector<double> kernel = read_list();
    std::string values_word;
    std::cin >> values_word;
    const std::vector<double> values = read_list();
    KernelConvolution convolution(kernel);
    const std::vector<double> found = convolution.of(values, no_tick);
    std::vector<double> direct(values.size() + kernel.size() - 1, 0.0);
    for (std::size_t x = 0; x < kernel.size(); ++x)
        for (std::size_t y = 0; y < values.size(); ++y) direct[x + y] += kernel[x] * values[y];
    double largest = 0.0, difference = 0.0;
    for (std::size_t m = 0; m < direct.size(); ++m) {
        largest = std::max(largest, std::fabs(direct[m]));
        difference = std::max(difference, std::fabs(found[m] - direct[m]));
    }
    std::printf("%.17g %.17g %zu\n", difference, largest, found.size());
}

}  // namespace

int main() {
    std::string kind;
    while (std::cin >> kind) {
        if (kind == "walk") walk();
        else if (kind == "bust") bust();
        else if (kind == "kernel") kernel();
        else return 2;
        std::fflush(stdout);
    }
    return 0;
}
