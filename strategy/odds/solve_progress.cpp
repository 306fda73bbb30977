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
    StagedProgress(odds::Ticker report, double counted_ticks, double counted_share)
        : report_(std::move(report)), counted_share_(counted_share), counted_ticks_(counted_ticks) {}

    // The measured stage is the first to tick with a share above 0: every tick until then
    // is the counted stage's.
    void operator()(double done) {
        if (done > 0.0) measuring_ = true;
        if (measuring_)
            report_(counted_share_ + (1.0 - counted_share_) * done);
        else
            report_(counted_share_ * std::min(counted_stage, ++ticked_ / counted_ticks_));
    }

private:
    odds::Ticker report_;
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

odds::Ticker staged_progress(odds::Ticker report, double counted_ticks, double counted_share) {
    if (!report) return {};
    return StagedProgress(std::move(report), counted_ticks, counted_share);
}

template <class Money>
odds::Ticker solve_progress(const odds::Game<Money>& game, odds::Ticker report) {
    if (!report) return {};
    const ChainSize size = estimated_size(game_size(game));
    return staged_progress(std::move(report), std::max(1.0, size.positions / positions_per_tick),
                           build_share<Money>(size));
}

template odds::Ticker solve_progress(const odds::Game<NativeNumber>&, odds::Ticker);
template odds::Ticker solve_progress(const odds::Game<HostNumber>&, odds::Ticker);

}  // namespace varnel::exact
