"""Operator algebra, value semantics and the constructors."""

import copy

import pytest

import oracle
from kelvo import Federation, Relation, Zone


def random_pair(rng, dim):
    def one():
        return Federation([Zone(dim, oracle.random_constraints(rng, dim, rng.randint(1, 4)))
                           for _ in range(rng.randint(0, 3))], dim=dim)
    return one(), one()


@pytest.mark.parametrize("dim", [2, 3, 4])
def test_laws(rng, dim):
    empty = Federation.empty(dim)
    for _ in range(20):
        a, b = random_pair(rng, dim)
        assert (a | b) - b <= a
        assert a - a == empty and not (a - a)
        assert a & b <= a and a <= a | b
        assert (a - b) | (a & b) == a
        assert (a - b) & b == empty
        assert a | b == b | a and a & b == b & a
        assert a.up() >= a and a.down() >= a
        assert (a <= b) == (a - b == empty)
        assert (a < b) == (a <= b and a != b) and (a > b) == (b < a)
        rel = a.relation(b)
        assert rel is {(True, True): Relation.EQUAL, (True, False): Relation.SUBSET,
                       (False, True): Relation.SUPERSET, (False, False): Relation.DIFFERENT}[(a <= b, a >= b)]
        # The reductions keep the set and leave the receiver's list alone.
        n = len(a)
        for reduce in (a.merge_reduce, a.convex_reduce, a.partition_reduce, a.expensive_reduce,
                       a.expensive_convex_reduce):
            r = reduce()
            assert r == a and len(r) <= n and len(a) == n
        hull = a.convex_hull()
        assert a <= hull and len(hull) <= 1


def test_zone_relations_are_exact_and_zone_sized():
    small = Zone(3, [(1, 0, 2, False)])
    big = Zone.universe(3)
    assert small.relation(big) is Relation.SUBSET and big.relation(small) is Relation.SUPERSET
    assert small.relation(small) is Relation.EQUAL
    assert Zone(3, [(1, 0, 1, False)]).relation(Zone(3, [(0, 1, -2, False)])) is Relation.DIFFERENT
    # A zone covered by two federation pieces but by neither alone.
    left, right = Zone(2, [(1, 0, 2, False)]), Zone(2, [(0, 1, -2, False)])
    assert Zone.universe(2).relation(left | right) is Relation.EQUAL
    assert Zone.universe(2) <= left | right and Zone.universe(2) == left | right
    assert not (Zone.universe(2) <= left)


def test_values_share_until_changed_in_place():
    a = Federation.zero(3).up()
    b = copy.copy(a)
    c = copy.deepcopy(a)
    snapshot = a.formula()
    a &= Zone(3, [(1, 0, 3, False)])
    assert a.formula() != snapshot
    assert b.formula() == snapshot and c.formula() == snapshot
    z = Zone.zero(3)
    w = copy.copy(z)
    z += Zone.universe(3).constrain(1, 0, 5).constrain(2, 0, 0)
    assert w == Zone.zero(3) and z != w
    # A method never changes its receiver.
    f = Federation.universe(3)
    f.up(), f.reset(1, 2), f.constrain(1, 0, 2), f.free_clock(2), f.extrapolate_max_bounds([0, 1, 1])
    assert f == Federation.universe(3)


def test_in_place_operators_keep_the_object():
    f = Federation.zero(3)
    ident = id(f)
    f |= Zone.universe(3).constrain(0, 1, -4)
    f -= Zone.universe(3).constrain(0, 1, -5)
    f &= f
    f += f
    assert id(f) == ident
    z = Zone.universe(3)
    ident = id(z)
    z &= Zone(3, [(1, 0, 1, False)])
    assert id(z) == ident
    z |= Zone.zero(3)  # a union of zones is a federation: rebinds
    assert isinstance(z, Federation)
    g = Federation.zero(2)
    g -= g
    assert not g and g.dim == 2


def test_points_and_iteration():
    f = Federation([Zone(3, [(1, 0, 2, False)]), Zone(3, [(0, 1, -5, True)])])
    assert len(f) == 2 and bool(f) and not Federation.empty(3) and not Zone.empty(3)
    assert [0, 2, 9] in f and [0, 5, 0] not in f and [0, 5.5, 0] in f
    assert (0, 2.0, 0.5) in f and (0, 2.0001, 0) not in f
    assert [7, 9, 7] in f  # the reference clock's value first: x1 = 2, x2 = 0
    assert [0, 2**40, 0] in f and [0, float("nan"), 0] not in f
    zones = list(f)
    assert len(zones) == 2 and all(isinstance(z, Zone) for z in zones)
    assert Federation(zones) == f and Federation(f) == f


def test_matrix_constructors_and_numpy():
    np = pytest.importorskip("numpy")
    z = Zone(3, [(1, 0, 4, False), (2, 1, 0, True), (0, 2, -1, False)])
    assert Zone(z.to_list()) == z
    assert Zone(np.array(z.to_list(), dtype=np.int64)) == z
    pairs = [[z.bound(i, j) for j in range(3)] for i in range(3)]
    assert Zone(pairs) == z
    cells = np.zeros((3, 3, 2), dtype=np.int32)
    cells[1, 0] = (4, 0)
    cells[2, 0] = (4, 0)
    cells[0, 2] = (-1, 0)
    cells[2, 1] = (0, 1)
    cells[1, 2] = (10, 0)
    assert Zone(cells) == z
    # Lower bounds below zero are raised to zero, contradictions give the empty zone.
    assert Zone([[5, None], [None, 3]]) == Zone.universe(2)
    assert not Zone([[1, (-3, False)], [(2, False), 1]])
    assert Zone(2, [(0, 1, None)]) == Zone.universe(2)
    bounds = np.array([0, 2, 3])
    assert Zone.zero(3).up().extrapolate_max_bounds(bounds) == Zone.zero(3).up()
    lim = Zone(3, [(1, 0, 9, False), (0, 1, -8, False)])
    assert lim.extrapolate_max_bounds([0, 2, 3]) == Zone(3, [(0, 1, -2, True)])
    assert lim.extrapolate_lu_bounds(bounds, [0, None, None]) >= lim


def test_formula_and_repr():
    z = Zone(3, [(1, 0, 5, False), (0, 2, -1, True)])
    assert z.formula() == "(1<x2 && x1<=5)"
    assert z.formula(["a", "b"]) == "(1<b && a<=5)"
    assert repr(z) == "Zone(dim=3, (1<x2 && x1<=5))"
    assert Zone.empty(3).formula() == "false" and Zone.universe(3).formula() == "true"
    f = Federation([z, Zone.zero(3)])
    assert " || " in f.formula() and repr(f).startswith("Federation(dim=3, ")
    assert Federation.empty(2).formula() == "false"


def test_delays():
    f = Federation([Zone(2, [(0, 1, -2, False), (1, 0, 4, False)])])
    assert f.min_delay([0, 0.5]) == pytest.approx(1.5)
    assert f.delay([0, 0.5]) == pytest.approx((1.5, 3.5))
    assert f.delay([0, 5]) is None and f.min_delay([0, 5]) is None
    assert f.possible_back_delay([0, 3]) == pytest.approx(1.0)
    assert f.max_back_delay([0, 3], 0.5) == pytest.approx(0.5)
    assert Federation.universe(2).up().delay([0, 1])[1] == float("inf")


def test_change_clocks():
    z = Zone(3, [(1, 0, 2, False), (0, 2, -5, True)])  # x1 <= 2, x2 > 5
    swapped = z.change_clocks([2, 1])
    assert swapped == Zone(3, [(2, 0, 2, False), (0, 1, -5, True)])
    assert z.change_clocks([1]) == Zone(2, [(1, 0, 2, False)])  # x2 projected out
    wider = Federation([z]).change_clocks([1, 2, None])
    assert wider.dim == 4 and [0, 1, 6, 100] in wider and [0, 3, 6, 0] not in wider
    assert Federation.empty(3).change_clocks([None]).dim == 2
    assert Zone.zero(3).change_clocks([]) == Zone.universe(1)
    with pytest.raises(ValueError):
        z.change_clocks([3])
    assert z.intern() == z and Federation([z, Zone.zero(3)]).intern() == Federation([z, Zone.zero(3)])
