"""What a call through the Python binding costs: a & b of two zones of
dimension 10, in Python and as the C++ handle operation on the same zones
(and_handle, built beside the extension), with their ratio.

    PYTHONPATH=build/release/python python3 python/bench/intersection.py [build/release]

Not a test: the figures depend on the machine and its load.
"""

import os
import random
import subprocess
import sys
import timeit

from kelvo import Federation, Zone

DIM = 10
PAIRS = 64


def random_zone(rng):
    """A zone of DIM with a bounded box and a few diagonal constraints."""
    cs = [(i, 0, rng.randint(20, 40), False) for i in range(1, DIM)]
    cs += [(0, i, -rng.randint(0, 10), rng.random() < 0.3) for i in range(1, DIM)]
    for _ in range(DIM):
        i, j = rng.sample(range(1, DIM), 2)
        cs.append((i, j, rng.randint(0, 15), rng.random() < 0.3))
    return Zone(DIM, cs)


def pairs(rng):
    out = []
    while len(out) < PAIRS:
        a, b = random_zone(rng), random_zone(rng)
        if a & b:  # a non-empty intersection, the usual case
            out.append((a, b))
    return out


def python_ns(work, number=20000):
    """Nanoseconds per call in the fastest of 15 rounds (the least disturbed
    by other work on the machine), as the C++ side measures."""
    return min(timeit.repeat(work, number=number, repeat=15)) / number * 1e9


def main(argv):
    build = argv[0] if argv else os.path.join(os.path.dirname(__file__), "..", "..", "build", "release")
    tool = os.path.join(build, "python", "and_handle")
    rng = random.Random(2024)
    zs = pairs(rng)
    feds = [(Federation([a]), Federation([b])) for a, b in zs]

    k = iter(range(10**12))

    def zone_and():
        a, b = zs[next(k) % PAIRS]
        return a & b

    def fed_and():
        a, b = feds[next(k) % PAIRS]
        return a & b

    def loop_only():
        a, b = zs[next(k) % PAIRS]
        return a

    base = python_ns(loop_only)
    zone = python_ns(zone_and) - base
    fed = python_ns(fed_and) - base
    text = f"{DIM} {PAIRS}\n" + "\n".join(
        " ".join(str(c) for row in z.to_list() for c in row) for pair in zs for z in pair)
    cpp = float(subprocess.run([tool], input=text, capture_output=True, text=True, check=True).stdout)
    print(f"a & b at dim {DIM}, ns per operation, fastest round ({PAIRS} pairs of zones, non-empty results)")
    print(f"{'C++ dbm_t & dbm_t':<28}{cpp:>10.1f}")
    for name, t in (("Python Zone & Zone", zone), ("Python Federation & Fed.", fed)):
        print(f"{name:<28}{t:>10.1f}   ratio {t / cpp:.2f} ({(t + base) / cpp:.2f} with the loop)")
    print(f"(the Python figures exclude the benchmark loop's own {base:.1f} ns per call)")


if __name__ == "__main__":
    main(sys.argv[1:])
