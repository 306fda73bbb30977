#include "engine/night_walk.hpp"

#include <algorithm>
#include <utility>

#include "engine/kernel_convolution.hpp"
#include "engine/night_limits.hpp"
#include "engine/zeroed.hpp"

namespace varnel::engine {

namespace {

// Points of the nights looked at between ticks.
constexpr std::uint32_t points_per_tick = 16384;

// A stretch of consecutive points of the grid, from `first` to `last`; empty when last <
// first.
struct Stretch {
    std::int64_t first, last;

    bool empty() const { return last < first; }
    std::size_t size() const { return empty() ? 0 : static_cast<std::size_t>(last - first + 1); }
};

// Where the nights still playing may be: within `reach`, at or above the loss stop and
// below the win stop.
Stretch still_playing(Stretch reach, const NightStops& stops) {
    if (stops.play_from) reach.first = std::max(reach.first, *stops.play_from);
    if (stops.win_at) reach.last = std::min(reach.last, *stops.win_at - 1);
    return reach;
}

// Where one more session takes the nights of `from`.
Stretch after_session(Stretch from, const SessionResults& session) {
    return {from.first + session.lowest, from.last + session.highest()};
}

// The nights still playing: the chance of each net result from `first` on.
struct Playing {
    std::int64_t first = 0;
    std::vector<double> chance{1.0};
    std::vector<std::uint8_t> possible{1};

    bool empty() const { return chance.empty(); }
    std::int64_t last() const { return first + static_cast<std::int64_t>(chance.size()) - 1; }
};

class Walk {
public:
    Walk(const SessionResults& session, const NightStops& stops, const WalkSize& size,
         const Ticker& tick)
        : session_(session), stops_(stops), tick_(tick) {
        night_.lowest = size.lowest;
        night_.results.chance = zeroed<double>(static_cast<std::size_t>(size.points()), tick);
        night_.results.possible = zeroed<std::uint8_t>(night_.results.size(), tick);
        night_.ended.fill(0.0);
        night_.expected_sessions = 0.0;
    }

    // Before a session: the nights at a stop end there; those that play on keep only
    // the stretch of their possible results.
    void stop_where_due() {
        TickEvery pace(tick_, points_per_tick);
        for (std::size_t x = 0; x < playing_.chance.size(); ++x) {
            const std::int64_t net = playing_.first + static_cast<std::int64_t>(x);
            if (stops_.win_at && net >= *stops_.win_at)
                end(NightEnd::win_stop, x);
            else if (stops_.play_from && net < *stops_.play_from)
                end(NightEnd::loss_stop, x);
            pace.step();
        }
        const Stretch kept = still_playing({playing_.first, playing_.last()}, stops_);
        keep(kept);
    }

    // One more session for the nights still playing.
    void play(KernelConvolution& session, const Ticker& tick) {
        const std::vector<double>& playing = playing_.chance;
        in_stretches(playing.size(), points_per_tick, tick, [&](std::size_t from, std::size_t to) {
            for (std::size_t x = from; x < to; ++x) night_.expected_sessions += playing[x];
        });
        std::vector<double> chance = session.of(playing_.chance, tick);
        std::vector<std::uint8_t> possible = possible_sum(playing_.possible, session_.one.possible, tick);
        keep_to_possible(chance, possible, tick);
        playing_.first += session_.lowest;
        playing_.chance = std::move(chance);
        playing_.possible = std::move(possible);
    }

    // After the last session: the nights at or above the win stop end there, the others
    // with every session played.
    void end_night() {
        TickEvery pace(tick_, points_per_tick);
        for (std::size_t x = 0; x < playing_.chance.size(); ++x) {
            const std::int64_t net = playing_.first + static_cast<std::int64_t>(x);
            end(stops_.win_at && net >= *stops_.win_at ? NightEnd::win_stop : NightEnd::all_played, x);
            pace.step();
        }
        playing_.chance.clear();
        playing_.possible.clear();
    }

    bool playing() const { return !playing_.empty(); }
    std::size_t playing_points() const { return playing_.chance.size(); }
    WalkedNight done() { return std::move(night_); }

private:
    void end(NightEnd way, std::size_t x) {
        if (!playing_.possible[x]) return;
        const double chance = playing_.chance[x];
        const auto at = static_cast<std::size_t>(playing_.first + static_cast<std::int64_t>(x) - night_.lowest);
        night_.results.chance[at] += chance;
        night_.results.possible[at] = 1;
        night_.ended[static_cast<int>(way)] += chance;
    }

    // Keeps the points of `kept` that lie between its first and last possible ones.
    void keep(Stretch kept) {
        if (!kept.empty()) {
            while (kept.first <= kept.last && !playing_.possible[static_cast<std::size_t>(kept.first - playing_.first)]) ++kept.first;
            while (kept.last >= kept.first && !playing_.possible[static_cast<std::size_t>(kept.last - playing_.first)]) --kept.last;
        }
        if (kept.empty()) {
            playing_.chance.clear();
            playing_.possible.clear();
            return;
        }
        const auto from = static_cast<std::size_t>(kept.first - playing_.first);
        playing_.chance.assign(playing_.chance.begin() + from, playing_.chance.begin() + from + kept.size());
        playing_.possible.assign(playing_.possible.begin() + from, playing_.possible.begin() + from + kept.size());
        playing_.first = kept.first;
    }

    const SessionResults& session_;
    const NightStops& stops_;
    const Ticker& tick_;
    Playing playing_;
    WalkedNight night_;
};

}  // namespace

WalkSize walk_size(const SessionResults& session, std::uint32_t sessions, const NightStops& stops) {
    const KernelConvolution convolution(session.one.chance);
    WalkSize size{0, 0, 0.0};
    Stretch playing{0, 0};
    for (std::uint32_t k = 0; k < sessions; ++k) {
        playing = still_playing(playing, stops);
        if (playing.empty()) break;
        size.products += convolution.cost(playing.size());
        playing = after_session(playing, session);
        size.lowest = std::min(size.lowest, playing.first);
        size.highest = std::max(size.highest, playing.last);
    }
    return size;
}

WalkedNight walk_night(const SessionResults& session, std::uint32_t sessions,
                       const NightStops& stops, const Ticker& tick) {
    const WalkSize size = walk_size(session, sessions, stops);
    if (!within_night_limits(size.points(), size.products))
        throw NightBeyondLimits{NightWork::walk, size.points(), size.products,
                                static_cast<double>(session.one.size()), sessions};
    KernelConvolution convolution(session.one.chance);
    // Every tick of a session's convolution tells the share done before it.
    double done = 0.0;
    const Ticker step_tick = [&](Tick) {
        if (tick) tick(Tick::share(size.products > 0.0 ? std::min(1.0, done / size.products) : 0.0));
    };
    Walk walk(session, stops, size, step_tick);
    for (std::uint32_t k = 0; k < sessions; ++k) {
        walk.stop_where_due();
        if (!walk.playing()) break;
        const std::size_t points = walk.playing_points();
        walk.play(convolution, step_tick);
        done += convolution.cost(points);
    }
    walk.end_night();
    return walk.done();
}

}  // namespace varnel::engine
