"""The binding's steady state: many iterations of every kind of call, the
failing ones included, must not keep memory."""

import gc
import os
import pickle
import tracemalloc

import pytest

from kelvo import Federation, Zone


def workload(k):
    z = Zone(4, [(1, 0, k % 9), (0, 2, -(k % 4), True), (3, 1, 2)])
    f = Federation([z, Zone.zero(4).up().constrain(2, 0, 3)])
    g = (f | z.up()) - Zone(4, [(1, 0, 2)])
    g &= f.up()
    g += z
    h = pickle.loads(pickle.dumps(g))
    assert h == g and ([0, 1, 2, 1] in h.up()) == ([0, 1, 2, 1] in g.up())
    list(h), h.formula(), repr(z), z.to_list(), h.delay([0, 0, 0, 0])
    h.merge_reduce().predt(z).reset(1, 2).extrapolate_max_bounds([0, 3, 3, 3])
    for bad in (lambda: z.reset(1, -1), lambda: z.constrain(1, 0, 2**40), lambda: z & 3,
                lambda: Zone(4, [(0, 0, 1)]), lambda: [0, "a", 0, 0] in f,
                lambda: Federation.__new__(Federation).up()):
        try:
            bad()
        except (ValueError, OverflowError, TypeError):
            pass


def resident_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def test_no_growth_over_many_iterations():
    for k in range(1000):
        workload(k)
    gc.collect()
    tracemalloc.start()
    before_py = tracemalloc.get_traced_memory()[0]
    objects = len(gc.get_objects())
    before_rss = resident_bytes()
    for k in range(4000):
        workload(k)
    gc.collect()
    grown_py = tracemalloc.get_traced_memory()[0] - before_py
    tracemalloc.stop()
    assert grown_py < 64 * 1024, grown_py
    assert len(gc.get_objects()) - objects < 50
    if os.environ.get("KELVO_SANITIZED"):
        pytest.skip("the sanitizer's quarantine holds freed memory: resident size means nothing")
    # A leak of some 100 bytes per iteration would show.
    grown_rss = resident_bytes() - before_rss
    assert grown_rss < 256 * 1024, grown_rss
