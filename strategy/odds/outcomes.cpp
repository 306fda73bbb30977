// Varnel_Outcomes: the exact distribution of the final balance of one live session on a
// fair wheel, in the game of Varnel_Odds: the chain of that game, and the chance of
// ending at each of its positions by one forward pass from the start.
#include "odds/outcomes.hpp"

#include <algorithm>
#include <tuple>

#include "frame/progress.hpp"
#include "odds/solve_progress.hpp"
#include "varnel.hpp"

namespace varnel {

namespace outcomes {

namespace {

// An ended position that a session reaches: its balance's rank, its label, its chance.
struct Ending {
    odds::Rank rank;
    std::uint8_t label;
    double chance;
    odds::BalanceId balance;
};

// The reached ended positions, in ascending order of balance, then of label.
std::vector<Ending> reached_endings(const odds::Chain& chain,
                                    const std::vector<std::vector<double>>& chances) {
    std::vector<Ending> endings;
    for (std::size_t k = 0; k < chain.levels.size(); ++k) {
        const odds::Level& level = chain.levels[k];
        for (std::size_t x = 0; x < level.size(); ++x)
            if (chances[k][x] > 0.0)
                endings.push_back({level.rank[x], level.label[x], chances[k][x], level.balance_id[x]});
    }
    std::sort(endings.begin(), endings.end(), [](const Ending& a, const Ending& b) {
        return std::tie(a.rank, a.label) < std::tie(b.rank, b.label);
    });
    return endings;
}

}  // namespace

template <class Money>
std::vector<Outcome<Money>> session_outcomes(const odds::Game<Money>& game, const odds::Ticker& tick) {
    const exact::BuiltChain<Money> built = exact::build_chain(game, tick);
    const std::vector<Ending> endings =
        reached_endings(built.chain, odds::ending_chances(built.chain, tick));
    // Positions of one balance and label (at different stakes) are one outcome.
    std::vector<Outcome<Money>> outcomes;
    for (std::size_t i = 0; i < endings.size(); ++i) {
        const Ending& ending = endings[i];
        if (i > 0 && ending.rank == endings[i - 1].rank && ending.label == endings[i - 1].label) {
            outcomes.back().chance += ending.chance;
            continue;
        }
        outcomes.push_back({built.balances.value(ending.balance),
                            static_cast<SessionEnd>(ending.label), ending.chance});
    }
    return outcomes;
}

template std::vector<Outcome<NativeNumber>> session_outcomes(const odds::Game<NativeNumber>&,
                                                             const odds::Ticker&);
template std::vector<Outcome<HostNumber>> session_outcomes(const odds::Game<HostNumber>&,
                                                           const odds::Ticker&);

}  // namespace outcomes

namespace {

template <class Money>
py::object outcomes_of(const OutcomesArguments& arguments, bool la_partage,
                       const odds::Ticker& report) {
    const odds::Game<Money> game = outcomes::live_game<Money>(arguments, la_partage);
    const auto found = exact::on_engine<Money>(
        Varnel_Outcomes.name, exact::solve_progress(game, report),
        [&](const odds::Ticker& tick) { return outcomes::session_outcomes(game, tick); });
    py::list listed;
    for (const outcomes::Outcome<Money>& outcome : found)
        listed.append(py::make_tuple(outcomes::balance_object(outcome.final_balance),
                                     label_of(outcome.label), outcome.chance * 100.0));
    return listed;
}

py::object session_distribution(PyObject*, const OutcomesArguments& arguments) {
    Progress progress(arguments.progress);
    const odds::Ticker report = progress.part(0.0, 1.0);
    const bool la_partage = truth(arguments.la_partage);
    py::object listed = exact::with_money(
        {arguments.base_unit, arguments.initial_balance, arguments.goal, arguments.max_loss,
         arguments.max_color},
        [&](auto kind) { return outcomes_of<decltype(kind)>(arguments, la_partage, report); });
    progress.finish();
    return listed;
}

}  // namespace

constexpr ModuleFunction<OutcomesArguments> Varnel_Outcomes{
    "Varnel_Outcomes", session_distribution,
    "Return the exact distribution of the final balance of one live session on a fair wheel,\n"
    "in the game of Varnel_Odds: a list of (final_balance, label, chance) tuples, one per\n"
    "final balance and label, in ascending order of final balance, chances in percent.\n"
    "progress, if given, is called with the fraction done, from 0 to 1, at most about every\n"
    "0.1 s and with 1.0 at the end; what it raises ends the call."};

}  // namespace varnel
