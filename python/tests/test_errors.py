"""Error classes for bad input, and hostile arguments that must never crash
the interpreter nor change a receiver."""

import gc
import threading

import pytest

from kelvo import Federation, Zone

NAN = float("nan")
HUGE = 10**30


class LyingLength:
    """Claims more elements than it yields."""

    def __init__(self, items, claimed):
        self.items, self.claimed = items, claimed

    def __len__(self):
        return self.claimed

    def __getitem__(self, k):
        if k >= len(self.items):
            raise IndexError(k)
        return self.items[k]


class RaisingItem:
    """A sequence whose third element raises."""

    def __len__(self):
        return 3

    def __getitem__(self, k):
        if k == 2:
            raise RuntimeError("boom")
        return 0


class Mutator:
    """An integer whose conversion changes the zone or federation it is given to."""

    def __init__(self, victim, value):
        self.victim, self.value = victim, value

    def __index__(self):
        v = self.victim
        if isinstance(v, Federation):
            v -= Federation.universe(v.dim)
            v |= Zone.universe(v.dim).constrain(0, 1, -9)
        else:
            v &= Zone.universe(v.dim).constrain(0, 1, -9)
        gc.collect()
        return self.value


BAD_CALLS = [
    # (call, exception)
    (lambda: Zone.universe(0), ValueError),
    (lambda: Zone.universe(-1), ValueError),
    (lambda: Zone.universe(HUGE), ValueError),
    (lambda: Zone.universe(40000), ValueError),
    (lambda: Zone.universe(2.0), TypeError),
    (lambda: Zone.universe("3"), TypeError),
    (lambda: Zone.universe(None), TypeError),
    (lambda: Federation.empty(0), ValueError),
    (lambda: Zone(3, [(0, 0, 1)]), ValueError),
    (lambda: Zone(3, [(3, 0, 1)]), ValueError),
    (lambda: Zone(3, [(1, 0, HUGE)]), OverflowError),
    (lambda: Zone(3, [(1, 0, 2**29)]), OverflowError),
    (lambda: Zone(3, [(1, 0, NAN)]), TypeError),
    (lambda: Zone(3, [(1, 0, 1, "yes")]), TypeError),
    (lambda: Zone(3, [(1, 0, 1, 2)]), ValueError),
    (lambda: Zone(3, [(1, 0)]), ValueError),
    (lambda: Zone(3, 5), TypeError),
    (lambda: Zone([[1, 1], [1]]), ValueError),
    (lambda: Zone([]), ValueError),
    (lambda: Zone([[1, 1], [2**31, 1]]), OverflowError),
    (lambda: Zone([[1, 1], [1, 2**31 - 1]]), OverflowError),
    (lambda: Zone([[1, 1], [1, "x"]]), TypeError),
    (lambda: Zone([[1, 1], [1, (1, True, 3)]]), ValueError),
    (lambda: Zone("ab"), TypeError),
    (lambda: Zone.universe(3).free_clock(0), ValueError),
    (lambda: Zone.universe(3).free_clock(3), ValueError),
    (lambda: Zone.universe(1).up_stop([1]), ValueError),
    (lambda: Zone.universe(3).reset(1, -1), ValueError),
    (lambda: Zone.universe(3).reset(1, HUGE), OverflowError),
    (lambda: Zone.universe(3).update_increment(1, -1), ValueError),
    (lambda: Zone.universe(3).update(1, 2, -1), ValueError),
    (lambda: Zone.universe(3).update_increment(1, 2**29 - 1).update_increment(2, 0), None),
    (lambda: Zone(2, [(1, 0, 2**29 - 2)]).update_increment(1, 5), OverflowError),
    (lambda: Zone.universe(3).constrain(1, 1, 0), ValueError),
    (lambda: Zone.universe(3).constrain_clock(1, -2), ValueError),
    (lambda: Zone.universe(3).extrapolate_max_bounds([0, 1]), ValueError),
    (lambda: Zone.universe(3).extrapolate_max_bounds([1, 1, 1]), ValueError),
    (lambda: Zone.universe(3).extrapolate_max_bounds([0, 1, HUGE]), OverflowError),
    (lambda: Zone.universe(3).extrapolate_max_bounds([0, 1, 1.5]), TypeError),
    (lambda: Zone.universe(3).extrapolate_max_bounds(7), TypeError),
    (lambda: Zone.universe(3).formula(["a"]), ValueError),
    (lambda: Zone.universe(3).formula(["a", 2]), TypeError),
    (lambda: Zone.universe(3) & Zone.universe(4), ValueError),
    (lambda: Zone.universe(3) <= Federation.universe(4), ValueError),
    (lambda: Federation.universe(3) - Zone.universe(2), ValueError),
    (lambda: Zone.universe(3) & 3, TypeError),
    (lambda: Federation.universe(3) | "x", TypeError),
    (lambda: Zone.universe(3) < None, TypeError),
    (lambda: [0, 1] in Zone.universe(3), ValueError),
    (lambda: [0, "1", 2] in Zone.universe(3), TypeError),
    (lambda: [0, 10**400, 2] in Federation.universe(3), OverflowError),
    (lambda: 5 in Zone.universe(3), TypeError),
    (lambda: Federation.universe(3).delay([0, NAN, 1]), ValueError),
    (lambda: Federation.universe(3).max_back_delay([0, 1, 1], NAN), ValueError),
    (lambda: Federation([]), ValueError),
    (lambda: Federation([Zone.universe(2), Zone.universe(3)]), ValueError),
    (lambda: Federation([1]), TypeError),
    (lambda: Federation(5), TypeError),
    (lambda: Zone.universe(2).bound(0, 2), ValueError),
    (lambda: Zone.empty(2).bound(0, 1), ValueError),
    (lambda: Zone.empty(2).to_list(), ValueError),
    (lambda: Zone.universe(3).reset(LyingLength([1], 1), 0), TypeError),
    (lambda: [0] in Zone.universe(1), None),
]


@pytest.mark.parametrize("call, error", BAD_CALLS)
def test_bad_input_raises_the_right_class(call, error):
    if error is None:
        call()
    else:
        with pytest.raises(error):
            call()
    gc.collect()


def test_lying_and_raising_sequences():
    z = Zone.universe(3)
    assert LyingLength([0, 1, 1], 10) not in Federation.empty(3)
    with pytest.raises(ValueError):
        LyingLength([0, 1], 3) in z  # two elements where three are claimed
    assert LyingLength([0, 1, 2], 1) in z  # the claim is ignored, the elements count
    with pytest.raises(RuntimeError, match="boom"):
        RaisingItem() in z
    with pytest.raises(RuntimeError, match="boom"):
        z.extrapolate_max_bounds(RaisingItem())
    with pytest.raises(ValueError):
        z.up_stop(LyingLength([1, 2, 3], 2))
    gen = (c for c in [0, 1, 1])
    assert gen in z
    assert z == Zone.universe(3)


def test_callbacks_that_change_the_receiver_are_seen_before_the_checks():
    # The conversion of an argument runs code that changes the receiver in
    # place; the method works on the changed receiver, and its checks see
    # the change too.
    f = Federation.universe(3)
    r = f.reset(1, Mutator(f, 2))
    assert f == Federation.universe(3).constrain(0, 1, -9)
    assert r == f.reset(1, 2)
    z = Zone.universe(3)
    assert z.free_clock(Mutator(z, 1)) == Zone.universe(3).constrain(0, 1, -9).free_clock(1)
    g = Federation.universe(3)
    # x1 := x1 - 9 is fine once the callback has made x1 >= 9.
    assert g.update_increment(1, Mutator(g, -9)) == Federation.universe(3)
    h = Federation.zero(3)
    assert [0, Mutator(h, 1), 0] not in h


def test_uninitialised_and_reinitialised_objects():
    for cls in (Zone, Federation):
        z = cls.__new__(cls)
        for use in (lambda: z.up(), lambda: z.dim, lambda: z & Zone.universe(2), lambda: Zone.universe(2) | z,
                    lambda: repr(z), lambda: list(z) if cls is Federation else bool(z)):
            with pytest.raises(TypeError):
                use()
    # Running __init__ again is pybind11's business; the object stays usable.
    w = Zone.universe(3)
    w.__init__(2)
    assert w.up().dim in (2, 3)


def test_bad_input_from_several_threads_with_collections():
    errors = []

    def work():
        try:
            for call, error in BAD_CALLS:
                try:
                    call()
                except Exception as e:  # noqa: BLE001 -- checked below
                    if error is None or not isinstance(e, error):
                        errors.append((call, e))
                else:
                    if error is not None:
                        errors.append((call, "no error"))
            gc.collect()
        except Exception as e:  # noqa: BLE001 -- reported by the main thread
            errors.append(e)

    threads = [threading.Thread(target=work) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors


def test_threads_calling_in_turn():
    shared = Federation.zero(4).up()
    errors = []

    def work(seed):
        try:
            local = Federation.empty(4)
            for k in range(200):
                z = Zone(4, [(1 + (seed + k) % 3, 0, k % 7), (0, 1 + k % 3, -(k % 3), bool(k % 2))])
                local |= z & shared
                local -= Zone(4, [(2, 0, k % 5, True)])
                assert local <= shared
                if k % 100 == 0:
                    gc.collect()
                try:
                    z.reset(1, -1)
                except ValueError:
                    pass
        except Exception as e:  # noqa: BLE001 -- reported by the main thread
            errors.append(e)

    threads = [threading.Thread(target=work, args=(s,)) for s in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    assert shared == Federation.zero(4).up()
