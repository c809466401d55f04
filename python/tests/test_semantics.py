"""Zones and federations of the binding against the point oracle, on random
zones and every point of a grid of quarter time units."""

import pytest

import oracle
from kelvo import Federation, Zone

TOP = 7  # the grid covers clock values 0 .. TOP; the random bounds stay below
REACH = 20  # how far the oracle looks for delays and clock values
CASES = 12


def random_federation(rng, dim, zones):
    parts = [oracle.random_constraints(rng, dim, rng.randint(1, 4)) for _ in range(zones)]
    member = lambda p: any(oracle.holds(cs, p) for cs in parts)  # noqa: E731
    return Federation([Zone(dim, cs) for cs in parts], dim=dim), member


def agree(result, member, dim, step=2):
    """Every grid point is in result exactly when member says so."""
    for p in oracle.grid(dim, TOP, step):
        expected = member(p)
        assert (oracle.as_reals(p) in result) == expected, (result, p)


@pytest.mark.parametrize("dim", [2, 3])
def test_constructed_sets_hold_exactly_their_points(rng, dim):
    for _ in range(CASES):
        cs = oracle.random_constraints(rng, dim, rng.randint(0, 5))
        agree(Zone(dim, cs), lambda p: oracle.holds(cs, p), dim, step=1)
        f, member = random_federation(rng, dim, rng.randint(0, 4))
        agree(f, member, dim, step=1)


@pytest.mark.parametrize("dim", [2, 3])
def test_set_operators(rng, dim):
    for _ in range(CASES):
        a, in_a = random_federation(rng, dim, rng.randint(0, 3))
        b, in_b = random_federation(rng, dim, rng.randint(0, 3))
        agree(a | b, lambda p: in_a(p) or in_b(p), dim)
        agree(a & b, lambda p: in_a(p) and in_b(p), dim)
        agree(a - b, lambda p: in_a(p) and not in_b(p), dim)
        hull = a + b
        assert len(hull) <= 1 and a <= hull and b <= hull


@pytest.mark.parametrize("dim", [2, 3])
def test_zone_operators_match_federation_ones(rng, dim):
    for _ in range(CASES):
        ca = oracle.random_constraints(rng, dim, rng.randint(1, 4))
        cb = oracle.random_constraints(rng, dim, rng.randint(1, 4))
        a, b = Zone(dim, ca), Zone(dim, cb)
        fa, fb = Federation([a]), Federation([b])
        in_a = lambda p: oracle.holds(ca, p)  # noqa: E731
        in_b = lambda p: oracle.holds(cb, p)  # noqa: E731
        assert isinstance(a & b, Zone)
        agree(a & b, lambda p: in_a(p) and in_b(p), dim)
        agree(a - b, lambda p: in_a(p) and not in_b(p), dim)
        assert a | b == fa | fb and a - b == fa - fb and a & b == fa & fb
        assert (a + b) == (fa + fb) and isinstance(a + b, Zone)


@pytest.mark.parametrize("dim", [2, 3])
def test_time_and_resets(rng, dim):
    for _ in range(CASES):
        f, member = random_federation(rng, dim, rng.randint(1, 3))
        x = rng.randint(1, dim - 1)
        v = rng.randint(0, 3)
        agree(f.up(), lambda p: oracle.in_up(member, p, REACH), dim)
        agree(f.down(), lambda p: oracle.in_down(member, p, REACH), dim)
        agree(f.free_clock(x), lambda p: oracle.in_free(member, p, x, REACH), dim)
        agree(f.reset(x, v), lambda p: oracle.in_reset(member, p, x, v, REACH), dim)
        for z in f:
            zm = lambda p, z=z: oracle.as_reals(p) in z  # noqa: E731
            agree(z.up(), lambda p: oracle.in_up(zm, p, REACH), dim)
            agree(z.reset(x, v), lambda p: oracle.in_reset(zm, p, x, v, REACH), dim)


@pytest.mark.parametrize("dim", [2, 3])
def test_constrain_and_predt(rng, dim):
    for _ in range(CASES):
        f, member = random_federation(rng, dim, rng.randint(1, 3))
        bad, in_bad = random_federation(rng, dim, rng.randint(0, 2))
        (i, j, bound, strict), = oracle.random_constraints(rng, dim, 1)
        agree(f.constrain(i, j, bound, strict),
              lambda p: member(p) and oracle.holds([(i, j, bound, strict)], p), dim)
        # A point is in predt(bad) when some delay takes it into f and no
        # point on the way (start and arrival included) is in bad. Grid
        # delays find the witnesses of these integer-bounded sets except at
        # the boundaries, so only the inclusions both ways are tested
        # through the library's own subtraction, and the points exactly.
        pre = f.predt(bad)
        assert pre & bad == Federation.empty(dim)
        assert (f - bad) <= pre

        def reaches_f_avoiding_bad(p):
            for d in range(0, REACH * oracle.SCALE + 1):
                q = tuple([0] + [c + d for c in p[1:]])
                if in_bad(q):
                    return False
                if member(q):
                    return True
            return False

        for p in oracle.grid(dim, TOP, 4):
            if reaches_f_avoiding_bad(p):
                assert oracle.as_reals(p) in pre, p
