// What a long pass tells as it goes: a tick every few microseconds of work, with the
// share of the pass done when the pass knows it. The one who ticks it gives the
// interpreter its turns, reports progress, or stops the pass by throwing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace varnel::engine {

// The stages of a game's solve, in their order. The build explores first; each later
// stage begins with a tick that names it and its size, once that size is known.
enum class Stage {
    explore,  // each live position's spins played by the money's own arithmetic
    rank,     // the balances ordered, then each level's positions ranked; size: positions
    regions,  // each peak's region and the count of its states; size: positions
    pass,     // a pass over the states, which knows its share done; size: states
};

class Tick {
public:
    // A step of a stage that does not know how far it has come.
    static Tick unknown() { return Tick(Kind::unknown, 0.0); }
    // The share of the pass done, from 0 to 1.
    static Tick share(double done) { return Tick(Kind::share, done); }
    // A step of a stage that counts what it has done: the positions explored, or ranked.
    static Tick counted(double done) { return Tick(Kind::counted, done); }
    // The start of a stage of this size (in its own units).
    static Tick begins(Stage stage, double size) { return Tick(Kind::begins, size, stage); }

    bool known() const { return kind_ == Kind::share; }
    double done() const { return figure_; }
    // What a counting stage has done so far.
    std::optional<double> count() const {
        return kind_ == Kind::counted ? std::optional<double>(figure_) : std::nullopt;
    }
    // The stage that begins, at its first tick.
    std::optional<Stage> stage_begun() const {
        return kind_ == Kind::begins ? std::optional<Stage>(stage_) : std::nullopt;
    }
    // The size of the stage that begins.
    double size() const { return figure_; }

private:
    enum class Kind { unknown, share, counted, begins };
    Tick(Kind kind, double figure, Stage stage = Stage::explore)
        : kind_(kind), figure_(figure), stage_(stage) {}

    Kind kind_;
    double figure_;
    Stage stage_;
};

using Ticker = std::function<void(Tick)>;

// Ticks once every `steps` steps of a loop, so that a loop whose step is cheap ticks
// after a few microseconds of work rather than at every step.
class TickEvery {
public:
    TickEvery(const Ticker& tick, std::uint32_t steps) : tick_(tick), steps_(steps) {}

    void step() {
        if (++count_ == steps_) {
            count_ = 0;
            tick_(Tick::unknown());
        }
    }
    // A step of a pass that knows its share done: `share()`, asked at a tick only.
    template <class Share>
    void step(Share&& share) {
        if (++count_ == steps_) {
            count_ = 0;
            tick_(Tick::share(share()));
        }
    }

    // A step of a stage that counts what it has done: `count()`, asked at a tick only.
    template <class Count>
    void step_counted(Count&& count) {
        if (++count_ == steps_) {
            count_ = 0;
            tick_(Tick::counted(count()));
        }
    }

private:
    const Ticker& tick_;
    std::uint32_t steps_;
    std::uint32_t count_ = 0;
};

// Runs `stretch(from, to)` over the steps from 0 to `count`, `steps` of them at a time,
// with a tick between stretches: a loop whose steps are cheap stays one plain loop in
// each stretch, which the compiler makes as fast as it can.
template <class Stretch>
void in_stretches(std::size_t count, std::size_t steps, const Ticker& tick, Stretch&& stretch) {
    for (std::size_t from = 0; from < count; from += steps) {
        const std::size_t to = count - from > steps ? from + steps : count;
        stretch(from, to);
        if (to < count) tick(Tick::unknown());
    }
}

}  // namespace varnel::engine
