"""Chains as the engine's passes take them, made up rather than built from a game: any
chain rounding could make, cycles included. One text form, read by the engine's
checkers, and the direct solves in fractions that the passes are held against."""

import dataclasses
from fractions import Fraction

from hypothesis import strategies as st


@dataclasses.dataclass
class SyntheticChain:
    """Won and lost classes and their chances; levels of positions, each level a stake
    and its positions (rank, live, end label, won steps, lost steps), every won step a
    (below, fresh, rank) and every lost step the next level's position; a position's
    balance, and its net result (from a start balance of 0), is its rank. A won step to a balance that level 0 does not hold has fresh
    and rank -1: it never starts afresh."""
    won_weights: list
    lost_weights: list
    levels: list  # per level: (stake, [(rank, live, label, won steps, lost steps)])
    start: int

    def losses_raise(self):
        return any(rank < self.levels[k + 1][1][next_][0]
                   for k, (_, positions) in enumerate(self.levels)
                   for rank, live, _, _, lost in positions if live for next_ in lost)

    def reaches(self):
        """How far below its peak a balance can be at each level: the largest drop of a
        lost spin, level upon level."""
        reach = [0]
        for k, (_, positions) in enumerate(self.levels[:-1]):
            drops = [rank - self.levels[k + 1][1][next_][0]
                     for rank, live, _, _, lost in positions if live for next_ in lost]
            reach.append(reach[-1] + max([0, *drops]))
        return reach

    def text(self):
        """The chain as the checkers read it: the won classes' count and chances, the lost
        classes' likewise; the level count, the start, whether losses may raise the
        balance and whether the levels' reach bounds the balances; then each level: its
        position count, its stake and its reach, and each position: its rank and net result,
        whether it is live, its end label, and for a live one each won class's step
        (below, fresh, rank) and each lost class's (next)."""
        lines = [" ".join(str(x) for x in [len(self.won_weights), *map(float, self.won_weights)]),
                 " ".join(str(x) for x in [len(self.lost_weights), *map(float, self.lost_weights)]),
                 f"{len(self.levels)} {self.start} {int(self.losses_raise())} 1"]
        for (stake, positions), reach in zip(self.levels, self.reaches()):
            lines.append(f"{len(positions)} {float(stake)} {reach}")
            for rank, live, label, won, lost in positions:
                steps = [f"{b} {f} {r}" for b, f, r in won] + [str(n) for n in lost]
                lines.append(f"{rank} {float(rank)} {int(live)} {label} " + " ".join(steps))
        return "\n".join(lines) + "\n"

    def _transitions(self):
        """Every (level, position, peak) state reached from the start, and for each live
        one where its spins lead with their chances."""
        start = (0, self.start, self.levels[0][1][self.start][0])
        states, pending, rows = {start: 0}, [start], {}
        while pending:
            state = pending.pop()
            k, x, peak = state
            rank, live, _, won, lost = self.levels[k][1][x]
            if not live:
                continue
            row = {}
            targets = [(w, (0, fresh, step_rank) if step_rank >= peak else (k, below, peak))
                       for w, (below, fresh, step_rank) in zip(self.won_weights, won)]
            targets += [(w, (k + 1, next_, peak)) for w, next_ in zip(self.lost_weights, lost)]
            for weight, target in targets:
                if target not in states:
                    states[target] = len(states)
                    pending.append(target)
                row[target] = row.get(target, 0) + weight
            rows[state] = row
        return start, states, rows

    def direct_value(self, valuation):
        """The start's value by a direct solve over every state, in fractions; the
        valuation is a value per end label, per net result, per spin and per stake."""
        labels, per_balance, per_spin, per_stake = valuation
        start, states, rows = self._transitions()
        size = len(states)
        matrix = [[Fraction(0)] * size + [Fraction(0)] for _ in range(size)]
        for state, i in states.items():
            k, x, _ = state
            stake, positions = self.levels[k]
            rank, live, label, _, _ = positions[x]
            matrix[i][i] += 1
            for target, weight in rows.get(state, {}).items():
                matrix[i][states[target]] -= weight
            matrix[i][size] = Fraction(per_spin + stake * per_stake if live
                                       else labels[label] + rank * per_balance)
        return _solved(matrix, size)[states[start]]

    def direct_endings(self):
        """The chance of ending at each position, by a direct solve in fractions over
        every state: the visits x of the live states solve x = e_start + Q^T x."""
        start, states, rows = self._transitions()
        live = [s for s in states if s in rows]
        index = {s: i for i, s in enumerate(live)}
        size = len(live)
        matrix = [[Fraction(0)] * (size + 1) for _ in range(size)]
        for s in live:
            matrix[index[s]][index[s]] += 1
            for target, w in rows[s].items():
                if target in index:
                    matrix[index[target]][index[s]] -= w
        if start in index:
            matrix[index[start]][size] = Fraction(1)
        solved = _solved(matrix, size)
        visits = {s: solved[index[s]] for s in live}
        endings = [[Fraction(0)] * len(positions) for _, positions in self.levels]
        if start not in index:
            endings[0][self.start] = Fraction(1)
        for s, row in rows.items():
            for (k, x, _), w in row.items():
                if not self.levels[k][1][x][1]:
                    endings[k][x] += visits[s] * w
        return endings


def _solved(matrix, size):
    """The solution of the augmented system, by Gauss-Jordan in fractions."""
    for column in range(size):
        pivot = next(r for r in range(column, size) if matrix[r][column] != 0)
        matrix[column], matrix[pivot] = matrix[pivot], matrix[column]
        for r in range(size):
            if r != column and matrix[r][column] != 0:
                factor = matrix[r][column] / matrix[column][column]
                matrix[r] = [a - factor * b for a, b in zip(matrix[r], matrix[column])]
    return [matrix[r][size] / matrix[r][r] for r in range(size)]


def valuation_text(valuation):
    """A valuation as the solve's checker reads it before its chain."""
    labels, per_balance, per_spin, per_stake = valuation
    return " ".join(str(float(v)) for v in (*labels, per_balance, per_spin, per_stake)) + "\n"


@st.composite
def synthetic_chains(draw):
    """Chains of a few levels over a few balances: won spins that rise, stand still or
    fall, losses that fall or rise, so that every kind of cycle can arise; every class
    is won or lost for every position, as a wheel's are, and there is a lost class, so
    that every session ends. A won spin's balance is a position at its level and, where
    level 0 holds it, at level 0 too."""
    won_count, lost_count = draw(st.integers(0, 3)), draw(st.integers(1, 3))
    counts = [draw(st.integers(1, 12)) for _ in range(won_count + lost_count)]
    weights = [Fraction(c, sum(counts)) for c in counts]
    ranks = list(range(draw(st.integers(1, 5))))
    level_count = draw(st.integers(2, 4))
    level_ranks = [sorted(draw(st.sets(st.sampled_from(ranks), min_size=1))) for _ in range(level_count)]
    for present in level_ranks[1:]:
        if not set(present) & set(level_ranks[0]) and draw(st.booleans()):
            present.append(draw(st.sampled_from(level_ranks[0])))
            present.sort()
    levels = []
    for k, present in enumerate(level_ranks):
        shared = [r for r in present if r in level_ranks[0]]
        positions = []
        for rank in present:
            live = k + 1 < level_count and draw(st.booleans())
            won, lost = [], []
            if live:
                for _ in range(won_count):
                    if shared:
                        target = draw(st.sampled_from(shared))
                        won.append((present.index(target), level_ranks[0].index(target), target))
                    else:
                        won.append((present.index(rank), -1, -1))
                lost = [level_ranks[k + 1].index(draw(st.sampled_from(level_ranks[k + 1])))
                        for _ in range(lost_count)]
            positions.append((rank, live, draw(st.integers(0, 3)), won, lost))
        levels.append((Fraction(draw(st.integers(0, 2))), positions))
    start = draw(st.integers(0, len(level_ranks[0]) - 1))
    return SyntheticChain(weights[:won_count], weights[won_count:], levels, start)


@st.composite
def valuations(draw):
    """A value per end label, per net result, per spin and per stake, in quarters."""
    quarters = st.integers(0, 4).map(lambda n: Fraction(n, 4))
    return (tuple(draw(quarters) for _ in range(4)), draw(quarters), draw(quarters), draw(quarters))
