// The money rules of every session the module plays: when another spin is played, the
// stake taken, the winning spots credited, the progression to the next stake, and the
// label a session ends with. The live session, the simulator's two paths and the exact
// odds all play by these; where their rules differ, the difference is a field of
// SessionRules.
#pragma once

#include <cstdint>

#include "engine/stakes.hpp"

namespace varnel::engine {

// The state a spin changes: the running balance, the peak balance (the host's
// `initial_balance_1`) and the stake.
template <class Money>
struct SpinMoney {
    Money balance, peak, bet_amount;
};

// Where the progression goes: a fresh bet after a won spin at or above the peak, the
// same bets again after a won spin below it, a doubled-up stake after a lost spin.
enum class Placement { base, repeat, double_up };

struct SessionRules {
    // The live session rounds the balance after taking the stake; the simulator does not.
    bool stake_taken_rounded;
    // The live session doubles up after any spin that is neither won at nor won below
    // the peak; the simulator only after a spin with fewer than two winning spots (so a
    // won spin whose balance compares neither way keeps its stake there).
    bool double_up_otherwise;
};

inline constexpr SessionRules live_rules{true, true};
inline constexpr SessionRules simulator_rules{false, false};

// The winning spots of a spin in the order they are credited: the two even-money
// spots, then the dozens.
enum class Credit { even_money_1, even_money_2, dozen };

template <class Money>
void take_stake(SpinMoney<Money>& money, const SessionRules& rules) {
    money.balance = money.balance - money.bet_amount;
    if (rules.stake_taken_rounded) money.balance = round2(money.balance);
}

// Credits the spots that `wins(credit)` says won, asking in order, each just before its
// credit: an even-money spot returns its stake and its win, half the spin's stake; the
// winning dozen three quarters. Returns how many spots won.
template <class Money, class Wins>
int credit_winning_spots(SpinMoney<Money>& money, Wins&& wins) {
    int hits = 0;
    for (const Credit credit : {Credit::even_money_1, Credit::even_money_2}) {
        if (!wins(credit)) continue;
        money.balance = round2(money.balance + money.bet_amount / whole<Money>(2));
        ++hits;
    }
    if (wins(Credit::dozen)) {
        money.balance =
            round2(money.balance + whole<Money>(3) * money.bet_amount / whole<Money>(4));
        ++hits;
    }
    return hits;
}

// A quarter of the stake back, rounded; the balance itself is not rounded again.
template <class Money>
void refund_quarter(SpinMoney<Money>& money) {
    money.balance = money.balance + round2(money.bet_amount / whole<Money>(4));
}

// Moves the progression after a spin with `hits` winning spots. `refunds()` is asked
// after a lost spin only, before the stake grows: whether this zero gives a quarter back.
template <class Money, class Refunds>
Placement move_progression(SpinMoney<Money>& money, const Money& base_unit, int hits,
                           const SessionRules& rules, Refunds&& refunds) {
    if (hits >= 2 && money.balance >= money.peak) {
        money.peak = money.balance;
        money.bet_amount = fresh_stake(base_unit);
        return Placement::base;
    }
    if (hits >= 2 && money.balance < money.peak) return Placement::repeat;
    if (hits >= 2 && !rules.double_up_otherwise) return Placement::repeat;
    if (refunds()) refund_quarter(money);
    money.bet_amount = doubled_up_stake(money.bet_amount, base_unit);
    return Placement::double_up;
}

// The continuation test: the next stake keeps the balance at or above the loss floor,
// and the goal is not reached (the floor and the target computed as the rules read).
template <class Money>
bool may_continue(const SpinMoney<Money>& money, const Money& initial_balance, const Money& goal,
                  const Money& max_loss) {
    return money.balance >= (initial_balance - max_loss) + money.bet_amount &&
           money.balance < initial_balance + goal;
}

// The live session's third condition: the whole stake of the next spin is within the
// table's maximum colour bet.
template <class Money>
bool within_table_limit(const SpinMoney<Money>& money, const Money& max_color) {
    return money.bet_amount <= max_color;
}

enum class SessionEnd : std::uint8_t { won, lost, tied, table_limit };
inline constexpr int session_end_count = 4;

// The label of each end, as the host receives it.
inline constexpr const char* end_labels[session_end_count] = {"Won", "Lost", "Tied", "Table Limit"};
inline constexpr const char* label_of(SessionEnd end) { return end_labels[static_cast<int>(end)]; }

// The label of an ended session, by the first rule that applies, whichever test
// stopped it.
template <class Money>
SessionEnd end_label(const SpinMoney<Money>& money, const Money& initial_balance, const Money& goal,
                     const Money& max_loss) {
    if (money.balance >= initial_balance + goal) return SessionEnd::won;
    const Money after_next_stake = money.balance - money.bet_amount;  // computed first
    if (after_next_stake < initial_balance - max_loss && money.balance != initial_balance)
        return SessionEnd::lost;
    if (money.balance == initial_balance) return SessionEnd::tied;
    return SessionEnd::table_limit;
}

}  // namespace varnel::engine
