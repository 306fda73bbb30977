#include "odds/exact_solve.hpp"

#include <algorithm>
#include <utility>

namespace varnel::exact {

namespace {

// The balances of a game: native ones on the grid of its balance step, between the
// loss floor and the highest balance a spin below the goal can reach.
odds::NativeBalances balances_for(const odds::Game<NativeNumber>& game) {
    const GameSize size{game.base_unit.value, game.initial_balance.value, game.goal.value,
                        game.max_loss.value, HUGE_VAL};
    const double floor = size.initial_balance - size.max_loss,
                 target = size.initial_balance + size.goal;
    const double step = balance_step(size);
    return odds::NativeBalances(floor - step, target + (target - floor) + step,
                                std::llround(step * 100.0));
}

odds::HostBalances balances_for(const odds::Game<HostNumber>&) { return {}; }

odds::BuildLimits limits_for(const odds::Game<NativeNumber>&) {
    return {static_cast<std::size_t>(max_positions), std::nullopt};
}

odds::BuildLimits limits_for(const odds::Game<HostNumber>&) {
    return {static_cast<std::size_t>(max_positions),
            std::chrono::steady_clock::now() + host_build_time};
}

std::size_t positions_of(const odds::Chain& chain) {
    std::size_t count = 0;
    for (const odds::Level& level : chain.levels) count += level.size();
    return count;
}

[[noreturn]] void refuse_money(const char* function, const char* why) {
    PyErr_Format(PyExc_ValueError, "%s: no exact solve for these money values: %s", function, why);
    throw_python_error();
}

// A ticker that takes the interpreter's turn (`take_turn()`) every turn interval, and
// tells `report` each share done: before the turn when the lock is released, so that the
// turn reports the latest.
template <class TakeTurn>
odds::Ticker ticker_of(TakeTurn take_turn, odds::Ticker report, bool report_first) {
    using Clock = std::chrono::steady_clock;
    return [take_turn, report = std::move(report), report_first,
            last = Clock::now()](double done) mutable {
        if (report_first && report) report(done);
        if (Clock::now() - last >= turn_interval) {
            take_turn();
            last = Clock::now();
        }
        if (!report_first && report) report(done);
    };
}

}  // namespace

// The passes tick after a few microseconds of work, far more in some of their steps
// than in others, and slower still in an instrumented build: the turns follow the
// clock, not a count of ticks.
odds::Ticker interpreter_ticker(InterpreterTurns& turns, odds::Ticker report) {
    return ticker_of([&turns] { turns.take_now(); }, std::move(report), false);
}

odds::Ticker released_ticker(ReleasedLock& released, odds::Ticker report) {
    return ticker_of([&released] { released.take_turn(); }, std::move(report), true);
}

void raise_engine_failure(const char* function) {
    try {
        throw;
    } catch (const SizeBeyondLimits& error) {
        refuse_size(function, error.size);
    } catch (const BuildOutOfTime& error) {
        refuse_build_time(function, error.size, error.found);
    } catch (const odds::NoExactSolve& error) {
        refuse_money(function, error.why);
    } catch (const odds::TiedPeaks& error) {
        refuse_money(function, error.what());
    } catch (const odds::EndlessSession& error) {
        PyErr_Format(PyExc_ValueError, "%s: a session with these money values may never end (%s)",
                     function, error.what());
        throw_python_error();
    }
}

template <class Money>
BuiltChain<Money> build_chain(const odds::Game<Money>& game, const odds::Ticker& tick) {
    const ChainSize estimate = estimated_size(game);
    if (!within_limits(estimate)) throw SizeBeyondLimits{estimate};
    BuiltChain<Money> built{{}, balances_for(game)};
    try {
        built.chain = odds::ChainBuilder<Money>(game, built.balances, limits_for(game), tick).build();
    } catch (const odds::TooManyPositions& error) {
        throw SizeBeyondLimits{{estimate.states,
                                std::max(estimate.positions, static_cast<double>(error.found))}};
    } catch (const odds::BuildTooLong& error) {
        throw BuildOutOfTime{estimate, error.found};
    }
    const ChainSize size{static_cast<double>(odds::solve_count(built.chain, tick)),
                         static_cast<double>(positions_of(built.chain))};
    if (!within_limits(size)) throw SizeBeyondLimits{size};
    return built;
}

template <class Money, int value_count>
std::array<double, value_count> solve_game(const odds::Game<Money>& game,
                                           const odds::Valuation<value_count>& valuation,
                                           const odds::Ticker& tick) {
    const BuiltChain<Money> built = build_chain(game, tick);
    return odds::solve(built.chain, valuation, tick);
}

template BuiltChain<NativeNumber> build_chain(const odds::Game<NativeNumber>&, const odds::Ticker&);
template BuiltChain<HostNumber> build_chain(const odds::Game<HostNumber>&, const odds::Ticker&);
template std::array<double, 1> solve_game<NativeNumber, 1>(const odds::Game<NativeNumber>&, const odds::Valuation<1>&,
                                          const odds::Ticker&);
template std::array<double, 1> solve_game<HostNumber, 1>(const odds::Game<HostNumber>&, const odds::Valuation<1>&,
                                          const odds::Ticker&);
template std::array<double, 7> solve_game<NativeNumber, 7>(const odds::Game<NativeNumber>&, const odds::Valuation<7>&,
                                          const odds::Ticker&);
template std::array<double, 7> solve_game<HostNumber, 7>(const odds::Game<HostNumber>&, const odds::Valuation<7>&,
                                          const odds::Ticker&);

}  // namespace varnel::exact
