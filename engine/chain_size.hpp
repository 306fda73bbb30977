// The size of a game's chain before anything is built, from its money values, and the
// limits a solve holds to.
#pragma once

#include "engine/builder.hpp"
#include "engine/native_money.hpp"
#include "engine/stakes.hpp"

namespace varnel::engine {

// The solve's limits, set so that a solve at either limit takes about ten seconds and
// well under 2 GB here: the states it solves (balance, stake and peak), and the
// positions (balance and stake) it holds.
inline constexpr double max_states = 400e6;
inline constexpr double max_positions = 4e6;

// The money values as doubles, for the estimate of the size only: an infinity for a
// value too large (beyond 1e15) or of a type whose value cannot be read safely.
struct GameSize {
    double base_unit, initial_balance, goal, max_loss, max_color;
};

// About how large a game's chain is.
struct ChainSize {
    double states;     // solved: a position with a peak
    double positions;  // held: a balance at a stake level
};

// A value as the size counts it: itself, or an infinity beyond 1e15 (a game that plays
// on with such a value has no chain within the limits, or, a table limit, no limit).
double bounded(double value);

// The balance step of a game: a cent, or the whole-cent unit that every stake's
// quarter and the start balance are multiples of.
double balance_step(const GameSize& size);

// The size of a game's chain from its values, before anything is built.
ChainSize estimated_size(const GameSize& size);

bool within_limits(const ChainSize& size);

// The values of a game of native money, as the size reads them. Each kind of money
// gives its own `game_size`.
GameSize game_size(const Game<NativeNumber>& game);

// The size of the game's chain: one position when the session ends before its first
// spin (by the rules, on the game's own money), else the estimate of its values.
template <MoneyValue Money>
ChainSize estimated_size(const Game<Money>& game) {
    const SpinMoney<Money> first{game.start_balance, game.start_balance,
                                 fresh_stake(game.base_unit)};
    if (!plays_on(game, first)) return {1.0, 1.0};
    return estimated_size(game_size(game));
}

}  // namespace varnel::engine
