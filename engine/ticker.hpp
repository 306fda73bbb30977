// What a long pass tells as it goes: a tick every few microseconds of work, with the
// share of the pass done when the pass knows it. The one who ticks it gives the
// interpreter its turns, reports progress, or stops the pass by throwing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace varnel::engine {

class Tick {
public:
    // A step of a stage that does not know how far it has come.
    static Tick unknown() { return Tick(std::nullopt); }
    // The share of the pass done, from 0 to 1.
    static Tick share(double done) { return Tick(done); }

    bool known() const { return done_.has_value(); }
    double done() const { return *done_; }

private:
    explicit Tick(std::optional<double> done) : done_(done) {}
    std::optional<double> done_;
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

private:
    const Ticker& tick_;
    std::uint32_t steps_;
    std::uint32_t count_ = 0;
};

}  // namespace varnel::engine
