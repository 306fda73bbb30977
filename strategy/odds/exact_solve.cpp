#include "odds/exact_solve.hpp"

#include "engine/session_outcomes.hpp"

#include <algorithm>
#include <utility>

namespace varnel::exact {

namespace {

[[noreturn]] void refuse_money(const char* function, const char* why) {
    PyErr_Format(PyExc_ValueError, "%s: no exact solve for these money values: %s", function, why);
    throw_python_error();
}

// A ticker that gives the interpreter its turn whenever one is due, and tells `report`
// each tick: before the turn when the lock is released, so that the turn reports the
// latest.
template <class Turns>
engine::Ticker ticker_of(Turns& turns, engine::Ticker report, bool report_first) {
    return [&turns, report = std::move(report), report_first](engine::Tick tick) {
        if (report_first && report) report(tick);
        if (turns.turn_due()) turns.take_turn();
        if (!report_first && report) report(tick);
    };
}

}  // namespace

// The passes tick after a few microseconds of work, far more in some of their steps
// than in others, and slower still in an instrumented build: the turns follow the
// clock, not a count of ticks.
engine::Ticker interpreter_ticker(InterpreterTurns& turns, engine::Ticker report) {
    return ticker_of(turns, std::move(report), false);
}

engine::Ticker released_ticker(ReleasedLock& released, engine::Ticker report) {
    return ticker_of(released, std::move(report), true);
}

void raise_engine_failure(const char* function) {
    try {
        throw;
    } catch (const SizeBeyondLimits& error) {
        refuse_size(function, error.size, error.count);
    } catch (const BuildOutOfTime& error) {
        refuse_build_time(function, error.size, error.found);
    } catch (const engine::NoExactSolve& error) {
        refuse_money(function, error.why);
    } catch (const engine::TiedPeaks& error) {
        refuse_money(function, error.what());
    } catch (const engine::NightBeyondLimits& error) {
        refuse_night(function, error);
    } catch (const engine::EndlessSession& error) {
        PyErr_Format(PyExc_ValueError, "%s: a session with these money values may never end (%s)",
                     function, error.what());
        throw_python_error();
    }
}

}  // namespace varnel::exact

namespace varnel {

exact::HostBalances balances_for(const engine::Game<HostNumber>& game) {
    return exact::HostBalances(game.start_balance);
}

engine::BuildLimits limits_for(const engine::Game<HostNumber>&) {
    return {static_cast<std::size_t>(exact::max_positions),
            std::chrono::steady_clock::now() + exact::host_build_time};
}

}  // namespace varnel

namespace varnel::engine {

template class ChainBuilder<HostNumber>;
template BuiltChain<HostNumber> build_chain(const Game<HostNumber>&, const Ticker&);
template std::array<double, 1> solve_game<HostNumber, 1>(const Game<HostNumber>&,
                                                         const Valuation<1>&, const Ticker&);
template std::array<double, 7> solve_game<HostNumber, 7>(const Game<HostNumber>&,
                                                         const Valuation<7>&, const Ticker&);
template std::vector<SessionOutcome<HostNumber>> session_outcomes(const Game<HostNumber>&,
                                                                  const Ticker&);

}  // namespace varnel::engine
