/*
 * Groups the wheel's numbers into won and lost classes, so that the builder plays one spin per
 * class and weights it by its count.
 */
#include "engine/builder.hpp"

#include "engine/native_balances.hpp"

#include <algorithm>
#include <cmath>

namespace varnel::engine {

OutcomeClasses outcome_classes(bool zero_apart) {
    OutcomeClasses classes;
    for (long number = 0; number < pockets; ++number) {
        const Outcome& wins = outcome_table[number];
        const bool zero = zero_apart && number == 0;
        std::vector<OutcomeClass>& kind = wins.hits >= 2 ? classes.won : classes.lost;
        // With zero_apart, the flag keeps number 0 from sharing a class with numbers that get no
        // refund.
        auto same = [&](const OutcomeClass& known) {
            return known.zero == zero && known.wins.even == wins.even &&
                   known.wins.low == wins.low && known.wins.dozen == wins.dozen;
        };
        auto found = std::find_if(kind.begin(), kind.end(), same);
        if (found == kind.end())
            kind.push_back({wins, zero, 1});
        else
            ++found->count;
    }
    return classes;
}

namespace builder_detail {

// Keeps the classes' order, since the solve pairs weight c with step c; a count of 6 gives 6/37.
std::vector<double> weights_of(const std::vector<OutcomeClass>& classes) {
    std::vector<double> weights;
    for (const OutcomeClass& outcome : classes) weights.push_back(outcome.count / 37.0);
    return weights;
}

}  // namespace builder_detail

// Supplies the instantiation that the header declares extern.
template class ChainBuilder<NativeNumber>;

}  // namespace varnel::engine
