"""Pickling through the compact encoding, and what its decoder refuses."""

import os
import pickle
import struct
import subprocess
import sys

import pytest

import kelvo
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


class State:
    """Pickles as a call of restore on (dim, data): a state from anywhere."""

    def __init__(self, restore, dim, data):
        self.restore, self.dim, self.data = restore, dim, data

    def __reduce__(self):
        return self.restore, (self.dim, self.data)


def graph_headers(dim, count):
    """count one-word zones of dimension dim (the couples form with no cell,
    which decodes to the universe): the smallest state per decoded cell."""
    return words(*[dim | (6 << 16)] * count)


def unpickle_in_small_address_space(data):
    """The name of the exception that pickle.loads(data) raises in a fresh
    interpreter with 256 MiB of address space, or "" when it succeeds.
    Under AddressSanitizer, whose shadow memory needs terabytes of address
    space, the allocator is bounded instead (256 MiB per allocation, and
    failure as MemoryError)."""
    code = ("import pickle, resource, sys\n"
            "limit = int(sys.argv[1])\n"
            "if limit: resource.setrlimit(resource.RLIMIT_AS, (limit, limit))\n"
            "try:\n"
            "    pickle.loads(sys.stdin.buffer.read())\n"
            "except Exception as e:\n"
            "    print(type(e).__name__, e)\n")
    env = dict(os.environ)
    limit = 256 << 20
    if os.environ.get("KELVO_SANITIZED"):
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":max_allocation_size_mb=256:allocator_may_return_null=1"
        limit = 0
    done = subprocess.run([sys.executable, "-c", code, str(limit)], input=data, capture_output=True, env=env,
                          timeout=300)
    assert done.returncode == 0, done.stderr.decode()
    return done.stdout.decode().split(" ")[0].strip()


def test_pickle_bombs_are_refused_before_allocating():
    # 52 bytes that claim a zone of dimension 32767 (a 4 GiB matrix), and
    # 10 kB that claim 2400 zones of dimension 1700 (28 GB).
    zone_bomb = pickle.dumps(State(kelvo._restore_zone, 32767, graph_headers(32767, 1)))
    federation_bomb = pickle.dumps(State(kelvo._restore_federation, 1700, graph_headers(1700, 2400)))
    assert len(zone_bomb) <= 52 and len(federation_bomb) < 10_000
    assert unpickle_in_small_address_space(pickle.dumps(Zone.universe(300))) == ""
    assert unpickle_in_small_address_space(zone_bomb) == "ValueError"
    assert unpickle_in_small_address_space(federation_bomb) == "ValueError"


@pytest.fixture
def bound():
    """Sets the decoding bound for one test and restores it."""
    previous = kelvo.max_decoded_cells()
    yield kelvo.set_max_decoded_cells
    kelvo.set_max_decoded_cells(previous)


def test_decoding_bound(bound):
    assert kelvo.max_decoded_cells() == 2**24
    # A zone counts dim * dim cells and 16 for its record.
    assert bound(10 * 10 + 16) == 2**24
    z = Zone(10, [(1, 0, 5, False)])
    assert pickle.loads(pickle.dumps(z)) == z
    bound(10 * 10 + 15)
    with pytest.raises(ValueError, match="set_max_decoded_cells"):
        pickle.loads(pickle.dumps(z))
    # Many small zones: the record's share bounds them too.
    bound(3 * (4 + 16))
    assert len(_kelvo._federation_from_state(2, graph_headers(2, 3))) == 3
    with pytest.raises(ValueError):
        _kelvo._federation_from_state(2, graph_headers(2, 4))
    # A Zone's state holds one zone; a second is refused before decoding.
    with pytest.raises(ValueError, match="more than one zone"):
        _kelvo._zone_from_state(2, graph_headers(2, 2))
    for bad, error in [(0, ValueError), (-1, ValueError), (2**64, ValueError), (1.5, TypeError), ("8", TypeError)]:
        with pytest.raises(error):
            bound(bad)
    assert kelvo.max_decoded_cells() == 3 * (4 + 16)
