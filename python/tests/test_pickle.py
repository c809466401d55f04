"""Pickling through the compact encoding, and what its decoder refuses."""

import pickle
import struct

import pytest

import oracle
from kelvo import Federation, Zone, _kelvo


def zone_state(z):
    return z.__reduce__()[1]


@pytest.mark.parametrize("dim", [1, 2, 3, 5, 20])
def test_round_trips(rng, dim):
    for _ in range(15):
        parts = [Zone(dim, oracle.random_constraints(rng, dim, rng.randint(0, 2 * dim)) if dim > 1 else [])
                 for _ in range(rng.randint(0, 3))]
        f = Federation(parts, dim=dim)
        for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
            g = pickle.loads(pickle.dumps(f, protocol))
            assert g == f and len(g) == len(f) and g.dim == dim
            assert [z.to_list() for z in g] == [z.to_list() for z in f]
        for z in parts + [Zone.empty(dim), Zone.zero(dim), Zone.universe(dim)]:
            w = pickle.loads(pickle.dumps(z, 0))
            assert w == z and w.dim == dim and type(w) is Zone


def test_large_bounds_round_trip():
    big = 2**29 - 1
    z = Zone(3, [(1, 0, big, False), (0, 2, -(big - 5), True), (1, 2, 7, True)])
    assert pickle.loads(pickle.dumps(z)) == z
    # Derived bounds beyond the largest bound taken (x2 <= 2 big).
    chain = Zone(3, [(1, 0, big, False), (2, 1, big, False), (0, 2, -big, False)])
    assert chain.bound(2, 0) == (2 * big, False)
    assert pickle.loads(pickle.dumps(chain)) == chain


def words(*ws):
    return struct.pack("<%di" % len(ws), *ws)


@pytest.mark.parametrize("state, error", [
    ((3, words(3 | (0 << 16), 0)), ValueError),            # copy form cut short
    ((3, b"\x01\x02\x03"), ValueError),                     # not whole words
    ((4, zone_state(Zone.zero(3))[1]), ValueError),        # another dimension
    ((3, words(3 | (3 << 16))), ValueError),                # no such form
    ((3, "text"), TypeError),
    ((0, b""), ValueError),
    ((3.0, b""), TypeError),
])
def test_corrupt_states_are_refused(state, error):
    with pytest.raises(error):
        _kelvo._federation_from_state(*state)
    with pytest.raises(error):
        _kelvo._zone_from_state(*state)


def test_copy_form_must_hold_a_valid_zone():
    # Copy form, 32-bit values, dim 2: cells (0, 1) and (1, 0) as they stand.
    good = words(2, 1, 9)  # x1 >= 0, x1 <= 4
    assert _kelvo._zone_from_state(2, good) == Zone(2, [(1, 0, 4, False)])
    for cells in [(5, 9),            # x1 >= -2: a negative clock
                  (-9, 5),           # 4 <= x1 <= 2: empty
                  (1, 2**31 - 1)]:   # a bound beyond the encoding's range
        with pytest.raises(ValueError):
            _kelvo._zone_from_state(2, words(2, *cells))
    with pytest.raises(ValueError):  # two zones for one Zone
        _kelvo._zone_from_state(2, good + good)
    assert len(_kelvo._federation_from_state(2, good + good)) == 2


def test_damaged_states_never_crash(rng):
    # Valid encodings with bits flipped, words dropped or appended: each is
    # refused with ValueError or gives a federation that holds valid zones.
    sources = [Federation([Zone(dim, oracle.random_constraints(rng, dim, rng.randint(1, 2 * dim)))
                           for _ in range(rng.randint(1, 3))], dim=dim) for dim in (2, 3, 5, 17, 40)] * 4
    for f in sources:
        dim, data = f.__reduce__()[1]
        words = list(struct.unpack("<%dI" % (len(data) // 4), data))
        for _ in range(40):
            damaged = list(words)
            kind = rng.random()
            if kind < 0.6 and damaged:
                k = rng.randrange(len(damaged))
                damaged[k] ^= 1 << rng.randrange(32)
            elif kind < 0.8 and damaged:
                del damaged[rng.randrange(len(damaged)):]
            else:
                damaged.append(rng.getrandbits(32))
            state = struct.pack("<%dI" % len(damaged), *damaged)
            try:
                g = _kelvo._federation_from_state(dim, state)
            except ValueError:
                continue
            for z in g:  # usable, and survives another round trip
                assert pickle.loads(pickle.dumps(z)) == z
