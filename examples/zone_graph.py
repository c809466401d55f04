"""A zone-graph exploration in Python: Fischer's mutual exclusion protocol
for N processes, checked by a breadth-first search over symbolic states
(locations, the shared variable id, a zone of the clocks x1 .. xN).

Process i: idle -(id == 0, xi := 0)-> req -(xi <= K, xi := 0, id := i)-> wait
-(id == i, xi > K)-> cs -(id := 0)-> idle, and wait -(id == 0, xi := 0)-> req;
req has the invariant xi <= K. With --broken the entry into cs waits only
for xi > 0, and two processes can meet there.

    python3 examples/zone_graph.py [N] [--broken]
"""

import sys
from collections import deque

from kelvo import Federation, Zone

K = 2
IDLE, REQ, WAIT, CS = "idle", "req", "wait", "cs"


def invariant(zone, locations):
    """The zone within the invariants of the locations."""
    for i, loc in enumerate(locations, start=1):
        if loc == REQ:
            zone = zone.constrain(i, 0, K)  # xi <= K
    return zone


def edges(locations, ident, entry_bound):
    """(process, guard on the zone, reset clocks, new locations, new id) of every edge."""
    for i, loc in enumerate(locations, start=1):
        def moved(to):
            return locations[:i - 1] + (to,) + locations[i:]
        if loc == IDLE and ident == 0:
            yield moved(REQ), ident, lambda z: z, [i]
        elif loc == REQ:
            yield moved(WAIT), i, lambda z, i=i: z.constrain(i, 0, K), [i]
        elif loc == WAIT and ident == i:
            # xi > bound is -xi < -bound, the cell (0, i).
            yield moved(CS), ident, lambda z, i=i: z.constrain(0, i, -entry_bound, strict=True), []
        elif loc == WAIT and ident == 0:
            yield moved(REQ), ident, lambda z: z, [i]
        elif loc == CS:
            yield moved(IDLE), 0, lambda z: z, []


def explore(n, broken=False):
    """Returns (number of symbolic states stored, a state with two processes in cs or None)."""
    dim = n + 1
    entry_bound = 0 if broken else K
    max_bounds = [0] + [K] * n  # the largest constant each clock meets
    start = ((IDLE,) * n, 0)
    passed = {start: Federation.empty(dim)}
    first = invariant(Zone.zero(dim).up(), start[0]).extrapolate_max_bounds(max_bounds)
    waiting = deque([(start, first)])
    passed[start] |= first
    stored = 1
    while waiting:
        (locations, ident), zone = waiting.popleft()
        if locations.count(CS) > 1:
            return stored, (locations, ident, zone)
        for to, new_ident, guard, resets in edges(locations, ident, entry_bound):
            z = guard(zone)
            for x in resets:
                z = z.reset(x, 0)
            z = invariant(invariant(z, to).up(), to)
            if not z:
                continue
            z = z.extrapolate_max_bounds(max_bounds)
            key = (to, new_ident)
            seen = passed.setdefault(key, Federation.empty(dim))
            if z <= seen:  # covered by what is already there
                continue
            seen |= z
            stored += 1
            waiting.append((key, z))
    return stored, None


def main(argv):
    broken = "--broken" in argv
    numbers = [a for a in argv if not a.startswith("--")]
    n = int(numbers[0]) if numbers else 2
    stored, bad = explore(n, broken)
    print(f"Fischer with {n} processes{' (broken)' if broken else ''}: {stored} symbolic states stored")
    if bad is None:
        print("mutual exclusion holds")
        return 0
    locations, ident, zone = bad
    names = [f"x{i}" for i in range(1, n + 1)]
    print(f"mutual exclusion violated in {locations}, id = {ident}, {zone.formula(names)}")
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
