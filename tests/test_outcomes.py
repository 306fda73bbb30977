"""The whole distribution of a session's result and of a night of sessions:
Varnel_Outcomes gives every final balance of one live session on a fair wheel with its
label and chance, Varnel_Night the sum of many sessions' net results. Held against
Varnel_Odds, against every spin sequence worked out in fractions of 37, against the
stand-in table's own sessions, and against convolutions computed here; the forward
pass under them is held against the backward solve and a direct solve of its states."""

import dataclasses
import subprocess
from fractions import Fraction

import pytest
from hypothesis import HealthCheck, given, settings, strategies as st

# ---------------------------------------------------------------------------------
# The forward pass on its own: any chain rounding could make, cycles included


@pytest.fixture(scope="module")
def forward_pass(native_checkers):
    """The compiled passes: a chain in; out, each label's chance and the expected final
    balance by the backward solve and by the forward pass, and the forward pass's chance
    of ending at each position (None for a session that never ends)."""
    program = native_checkers / "endings_check"

    def run(chain):
        done = subprocess.run([str(program)], input=chain.text(), capture_output=True, text=True,
                              check=True)
        lines = done.stdout.splitlines()
        if lines == ["endless"]:
            return None
        numbers = [[float(word) for word in line.split()] for line in lines]
        return numbers[0], numbers[1], numbers[2:]

    return run


@dataclasses.dataclass
class SyntheticChain:
    """A chain as both passes take it. Each position is (rank, live, label, won, lost):
    a won step is (below, fresh, rank), a lost step the position it leads to at the next
    level; a position's balance is its rank."""
    won_weights: list
    lost_weights: list
    levels: list  # per level: [(rank, live, label, won, lost)]
    start: int

    def losses_raise(self):
        return any(rank < self.levels[k + 1][nxt][0]
                   for k, positions in enumerate(self.levels)
                   for rank, live, _, _, lost in positions if live for nxt in lost)

    def reaches(self):
        """How far below its peak a balance can be at each level: the largest drop of a
        lost spin, level upon level."""
        reach = [0]
        for k, positions in enumerate(self.levels[:-1]):
            drops = [rank - self.levels[k + 1][nxt][0]
                     for rank, live, _, _, lost in positions if live for nxt in lost]
            reach.append(reach[-1] + max([0, *drops]))
        return reach

    def text(self):
        lines = [" ".join(str(x) for x in [len(self.won_weights), *map(float, self.won_weights)]),
                 " ".join(str(x) for x in [len(self.lost_weights), *map(float, self.lost_weights)]),
                 f"{len(self.levels)} {self.start} {int(self.losses_raise())} 1"]
        for positions, reach in zip(self.levels, self.reaches()):
            lines.append(f"{len(positions)} 1 {reach}")
            for rank, live, label, won, lost in positions:
                steps = [f"{b} {f} {r}" for b, f, r in won] + [str(n) for n in lost]
                lines.append(f"{rank} {float(rank)} {int(live)} {label} " + " ".join(steps))
        return "\n".join(lines) + "\n"

    def direct_endings(self):
        """The chance of ending at each position, by a direct solve in fractions over
        every (level, position, peak) state: the visits x of the live states solve
        x = e_start + Q^T x."""
        start = (0, self.start, self.levels[0][self.start][0])
        states, pending, rows = {start: 0}, [start], {}
        while pending:
            state = pending.pop()
            k, x, peak = state
            rank, live, _, won, lost = self.levels[k][x]
            if not live:
                continue
            row = {}
            targets = [(w, (k + 1, nxt, peak)) for w, nxt in zip(self.lost_weights, lost)]
            for w, (below, fresh, step_rank) in zip(self.won_weights, won):
                targets.append((w, (0, fresh, step_rank) if step_rank >= peak else (k, below, peak)))
            for w, target in targets:
                if target not in states:
                    states[target] = len(states)
                    pending.append(target)
                row[target] = row.get(target, 0) + w
            rows[state] = row
        live = [s for s in states if s in rows]
        index = {s: i for i, s in enumerate(live)}
        size = len(live)
        # (I - Q^T) x = e_start, by Gauss-Jordan in fractions.
        matrix = [[Fraction(0)] * (size + 1) for _ in range(size)]
        for s in live:
            matrix[index[s]][index[s]] += 1
            for target, w in rows[s].items():
                if target in index:
                    matrix[index[target]][index[s]] -= w
        if start in index:
            matrix[index[start]][size] = Fraction(1)
        for column in range(size):
            pivot = next(r for r in range(column, size) if matrix[r][column] != 0)
            matrix[column], matrix[pivot] = matrix[pivot], matrix[column]
            for r in range(size):
                if r != column and matrix[r][column] != 0:
                    factor = matrix[r][column] / matrix[column][column]
                    matrix[r] = [a - factor * b for a, b in zip(matrix[r], matrix[column])]
        visits = {s: matrix[index[s]][size] / matrix[index[s]][index[s]] for s in live}
        endings = [[Fraction(0)] * len(positions) for positions in self.levels]
        if start not in index:
            endings[0][self.start] = Fraction(1)
        for s, row in rows.items():
            for (k, x, _), w in row.items():
                if not self.levels[k][x][1]:
                    endings[k][x] += visits[s] * w
        return endings


@st.composite
def synthetic_chains(draw):
    """Chains of a few levels over a few balances: won spins that rise, stand still or
    fall, losses that fall or rise, so that every kind of cycle can arise; every live
    position has a lost spin, so that every session ends."""
    won_classes, lost_classes = draw(st.integers(1, 3)), draw(st.integers(1, 2))
    counts = [draw(st.integers(1, 12)) for _ in range(won_classes + lost_classes)]
    weights = [Fraction(c, sum(counts)) for c in counts]
    ranks = list(range(draw(st.integers(1, 5))))
    level_count = draw(st.integers(2, 4))
    level_ranks = [sorted(draw(st.sets(st.sampled_from(ranks), min_size=1)))
                   for _ in range(level_count)]
    levels = []
    for k, present in enumerate(level_ranks):
        positions = []
        shared = [r for r in present if r in level_ranks[0]]
        for rank in present:
            live = k + 1 < level_count and draw(st.booleans())
            label = draw(st.integers(0, 3))
            won, lost = [], []
            if live:
                for _ in range(won_classes):
                    # A won step names its balance at this level and as a fresh start:
                    # the balance is one both levels hold.
                    target = draw(st.sampled_from(shared)) if shared else None
                    if target is None:
                        target = rank
                        won.append((present.index(rank), -1, -1))
                    else:
                        won.append((present.index(target), level_ranks[0].index(target), target))
                for _ in range(lost_classes):
                    lost.append(level_ranks[k + 1].index(draw(st.sampled_from(level_ranks[k + 1]))))
            positions.append((rank, live, label, won, lost))
        levels.append(positions)
    start = draw(st.integers(0, len(level_ranks[0]) - 1))
    return SyntheticChain(weights[:won_classes], weights[won_classes:], levels, start)


@settings(max_examples=200, deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(chain=synthetic_chains())
def test_the_forward_pass_of_any_chain_ends_where_its_states_do(forward_pass, chain):
    answer = forward_pass(chain)
    assert answer is not None
    backward, forward, endings = answer
    # Each label's chance and the expected final balance, by both passes.
    assert forward == pytest.approx(backward, rel=1e-12, abs=1e-12)
    direct = chain.direct_endings()
    assert [len(level) for level in endings] == [len(level) for level in direct]
    for found, exact in zip(endings, direct):
        assert found == pytest.approx([float(c) for c in exact], rel=1e-12, abs=1e-12)
