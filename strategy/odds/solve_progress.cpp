#include "odds/solve_progress.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace varnel::exact {

namespace {

// Ticks counted up to this share of their stage, however many more there are.
constexpr double counted_stage = 0.95;

class StagedProgress {
public:
    StagedProgress(Progress::Report report, double counted_ticks, double counted_share)
        : report_(std::move(report)), counted_share_(counted_share), counted_ticks_(counted_ticks) {}

    // The measured stage is the first to tick with its share: every tick until then is
    // the counted stage's.
    void operator()(engine::Tick tick) {
        if (tick.known()) measuring_ = true;
        if (measuring_)
            report_(counted_share_ + (1.0 - counted_share_) * (tick.known() ? tick.done() : 0.0));
        else
            report_(counted_share_ * std::min(counted_stage, ++ticked_ / counted_ticks_));
    }

private:
    Progress::Report report_;
    double counted_share_;
    double counted_ticks_;
    double ticked_ = 0.0;
    bool measuring_ = false;
};

// The build and the ordering of a chain tick about once for every so many positions of
// its estimated size (from one in thirty to one in ten here).
constexpr double positions_per_tick = 15.0;

// The build's share of the whole; half of it for a size beyond counting (such a game is
// refused before anything ticks).
template <class Money>
double build_share(const ChainSize& size) {
    const double share = size.positions * built_per_solved<Money> / estimated_work<Money>(size);
    return std::isfinite(share) ? share : 0.5;
}

}  // namespace

engine::Ticker staged_progress(Progress::Report report, double counted_ticks, double counted_share) {
    if (!report) return {};
    return StagedProgress(std::move(report), counted_ticks, counted_share);
}

template <class Money>
engine::Ticker solve_progress(const engine::Game<Money>& game, Progress::Report report) {
    if (!report) return {};
    const ChainSize size = estimated_size(game_size(game));
    return staged_progress(std::move(report), std::max(1.0, size.positions / positions_per_tick),
                           build_share<Money>(size));
}

template engine::Ticker solve_progress(const engine::Game<NativeNumber>&, Progress::Report);
template engine::Ticker solve_progress(const engine::Game<HostNumber>&, Progress::Report);

}  // namespace varnel::exact
