"""An independent point oracle for zones and federations given by constraints.

A zone here is (dim, constraints), each constraint (i, j, bound, strict) for
xi - xj <= bound (< when strict), clock 0 the reference clock and every clock
non-negative. Points are tuples of integers on a grid of SCALE steps per
time unit (entry 0, the reference clock, is 0), so that every test is exact
integer arithmetic. Nothing here uses the binding.
"""

import itertools
import random

SCALE = 4  # grid points per time unit: quarters


def holds(constraints, p):
    """Whether the scaled point p satisfies every constraint and has no negative clock."""
    if any(v < 0 for v in p):
        return False
    for i, j, bound, strict in constraints:
        d = p[i] - p[j]
        if d > bound * SCALE or (strict and d == bound * SCALE):
            return False
    return True


def random_constraints(rng, dim, count, low=-3, high=6):
    cs = []
    for _ in range(count):
        i, j = rng.sample(range(dim), 2)
        bound = rng.randint(low, high)
        if j == 0 and bound < 0:  # xi <= negative: nearly always empty, keep it rare
            bound = -bound
        cs.append((i, j, bound, rng.random() < 0.4))
    return cs


def grid(dim, top, step=2):
    """Scaled points with every clock in 0 .. top time units, every step/SCALE units."""
    return [(0,) + rest for rest in itertools.product(range(0, top * SCALE + 1, step), repeat=dim - 1)]


def as_reals(p):
    return [v / SCALE for v in p]


def in_up(member, p, top):
    """Whether some delay d >= 0 (on the grid) takes a point of member to p."""
    return any(member(tuple([0] + [v - d for v in p[1:]])) for d in range(0, top * SCALE + 1))


def in_down(member, p, top):
    """Whether some delay d >= 0 takes p into member."""
    return any(member(tuple([0] + [v + d for v in p[1:]])) for d in range(0, top * SCALE + 1))


def in_free(member, p, x, top):
    """Whether p with some value of clock x is in member."""
    return any(member(p[:x] + (t,) + p[x + 1:]) for t in range(0, top * SCALE + 1))


def in_reset(member, p, x, v, top):
    return p[x] == v * SCALE and in_free(member, p, x, top)


def rng_for(seed):
    return random.Random(seed)
