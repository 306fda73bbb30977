#include "odds/solve_progress.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace varnel::exact {

namespace {

// The build and the ordering of a chain tick about once for every so many positions of
// its estimated size (from one in thirty to one in ten here).
constexpr double positions_per_tick = 15.0;
// Their ticks count up to this share of their stage, however many more there are.
constexpr double counted_stage = 0.95;

class SolveProgress {
public:
    SolveProgress(odds::Ticker report, const ChainSize& size, double build_share)
        : report_(std::move(report)),
          build_share_(build_share),
          build_ticks_(std::max(1.0, size.positions / positions_per_tick)) {}

    // The backward solve is the first stage to tick with a share above 0: every tick
    // until then is the build's or the ordering's.
    void operator()(double done) {
        if (done > 0.0) solving_ = true;
        if (solving_)
            report_(build_share_ + (1.0 - build_share_) * done);
        else
            report_(build_share_ * std::min(counted_stage, ++build_ticked_ / build_ticks_));
    }

private:
    odds::Ticker report_;
    double build_share_;
    double build_ticks_;
    double build_ticked_ = 0.0;
    bool solving_ = false;
};

// The build's share of the whole; half of it for a size beyond counting (such a game is
// refused before anything ticks).
template <class Money>
double build_share(const ChainSize& size) {
    const double share = size.positions * built_per_solved<Money> / estimated_work<Money>(size);
    return std::isfinite(share) ? share : 0.5;
}

}  // namespace

template <class Money>
odds::Ticker solve_progress(const odds::Game<Money>& game, odds::Ticker report) {
    if (!report) return {};
    const ChainSize size = estimated_size(game_size(game));
    return SolveProgress(std::move(report), size, build_share<Money>(size));
}

template odds::Ticker solve_progress(const odds::Game<NativeNumber>&, odds::Ticker);
template odds::Ticker solve_progress(const odds::Game<HostNumber>&, odds::Ticker);

}  // namespace varnel::exact
