#include "odds/solve_progress.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace varnel::exact {

namespace {

using engine::Stage;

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

// The cost of each stage of a solve per unit of its size, in states of a chance's pass,
// as measured here on chains from a hundred thousand to four million positions.
// Exploring a live position plays its spins by the money rules: through the
// interpreter's own arithmetic for the host's money, natively for native money. Ranking
// a position orders its balance and points its steps at the ranked positions. On native
// money both are mostly look-ups of the positions found, which cost the more the more
// there are: exploring from 45 states at two hundred thousand explored to 100 at three
// million, ranking about a quarter of that. The regions walk each position twice (once
// to count the states, once for the pass itself).
struct BuildCosts {
    double explored, ranked;
};

BuildCosts build_costs(const engine::Game<NativeNumber>&, double explored) {
    const double doublings = std::log2(std::max(1.0, explored / 1e5));
    return {30.0 + 14.0 * doublings, 8.0 + 4.0 * doublings};
}
BuildCosts build_costs(const engine::Game<HostNumber>&, double) { return {1200.0, 12.0}; }

constexpr double walked_per_solved = 3.0;

// The ticks of the regions' walks, which do not know how far they have come: about two
// and a half for every 1024 positions.
constexpr double regions_ticks_per_position = 2.5 / 1024.0;

// A pass that works out the seven values of the odds costs about as much as one that
// works out a chance: its time goes mostly to reading the chain.
double pass_cost(int value_count) { return value_count == 1 ? 1.0 : 1.1; }

// How many live positions a build explores, and how many positions and states it finds,
// for each position or state the size estimate counts. Native money whose values are
// not binary fractions (a cent, a tenth) rounds its sums, so that a balance is found as
// several doubles about its cent: measured, 1.1 to 1.5 times the positions explored (1.3 on most chains, 1.5 on the largest), 1.5
// to 1.8 times the positions found and 1.3 to 1.55 times the states. With binary
// fractions and the host's decimal money a build finds about what the estimate counts,
// and explores 0.65 to 0.8 of it (the more the wider the loss limit is against the
// stakes).
struct FoundPerEstimated {
    double explored, positions, states;
};

bool binary_fraction(double value) {
    const double sixty_fourths = value * 64.0;
    return std::isfinite(sixty_fourths) && sixty_fourths == std::nearbyint(sixty_fourths);
}

FoundPerEstimated found_per_estimated(const engine::Game<NativeNumber>& game) {
    const bool binary = binary_fraction(game.base_unit.value) &&
                        binary_fraction(game.initial_balance.value) &&
                        binary_fraction(game.goal.value) && binary_fraction(game.max_loss.value);
    return binary ? FoundPerEstimated{0.72, 1.05, 1.0} : FoundPerEstimated{1.4, 1.7, 1.45};
}

FoundPerEstimated found_per_estimated(const engine::Game<HostNumber>&) { return {0.78, 1.1, 1.0}; }

// The stages of one solve, each given its share of what is left of the whole when it
// begins, by the cost of the stages still to come.
class SolveProgress {
public:
    template <class Money>
    SolveProgress(Progress::Report report, const engine::Game<Money>& game, double per_state)
        : report_(std::move(report)) {
        const ChainSize estimate = estimated_size(game_size(game));
        const FoundPerEstimated found = found_per_estimated(game);
        explored_ = estimate.positions * found.explored;
        positions_ = estimate.positions * found.positions;
        states_ = estimate.states * found.states;
        const BuildCosts build = build_costs(game, explored_);
        cost_per_unit_ = {build.explored, build.ranked, walked_per_solved, per_state};
        begin(Stage::explore);
    }

    void operator()(engine::Tick tick) {
        if (const auto stage = tick.stage_begun()) {
            (*stage == Stage::pass ? states_ : positions_) = tick.size();
            begin(*stage);
        } else if (const auto count = tick.count()) {
            advance(std::min(counted_stage, *count / counted_expected_));
        } else if (tick.known()) {
            advance(tick.done());
        } else if (ticks_expected_ > 0.0) {
            advance(std::min(counted_stage, ++ticks_ / ticks_expected_));
        }
        report_(done_);
    }

private:
    static constexpr std::size_t stage_count = 4;

    static std::size_t index(Stage stage) { return static_cast<std::size_t>(stage); }

    double cost(std::size_t stage) const {
        const double size = stage == index(Stage::explore) ? explored_
                            : stage == index(Stage::pass)  ? states_
                                                           : positions_;
        return size * cost_per_unit_[stage];
    }

    void begin(Stage stage) {
        double left = 0.0;
        for (std::size_t s = index(stage); s < stage_count; ++s) left += cost(s);
        const double share = cost(index(stage)) / left;
        first_ = done_;
        span_ = (1.0 - first_) * (std::isfinite(share) ? share : 0.5);
        ticks_ = 0.0;
        ticks_expected_ = stage == Stage::regions ? positions_ * regions_ticks_per_position : 0.0;
        counted_expected_ = stage == Stage::explore ? explored_ : positions_;
    }

    void advance(double stage_done) {
        if (!std::isnan(stage_done))
            done_ = std::max(done_, first_ + span_ * std::min(1.0, stage_done));
    }

    Progress::Report report_;
    double explored_ = 0.0, positions_ = 0.0, states_ = 0.0;  // expected, then known
    std::array<double, stage_count> cost_per_unit_{};
    double done_ = 0.0, first_ = 0.0, span_ = 0.0;
    double ticks_ = 0.0, ticks_expected_ = 0.0, counted_expected_ = 0.0;
};

}  // namespace

engine::Ticker staged_progress(Progress::Report report, double counted_ticks, double counted_share) {
    if (!report) return {};
    return StagedProgress(std::move(report), counted_ticks, counted_share);
}

template <class Money>
engine::Ticker solve_progress(const engine::Game<Money>& game, Progress::Report report,
                              int value_count) {
    if (!report) return {};
    return SolveProgress(std::move(report), game, pass_cost(value_count));
}

template engine::Ticker solve_progress(const engine::Game<NativeNumber>&, Progress::Report, int);
template engine::Ticker solve_progress(const engine::Game<HostNumber>&, Progress::Report, int);

}  // namespace varnel::exact
