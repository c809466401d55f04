#!/usr/bin/python3
"""Critical region: N processes, a counter that hands out turns and an
arbiter that admits one process at a time.

The counter moves the turn (1 .. N, cyclically) every D time units. A
process that wants the region requests it and must enter within 2 D, while
the turn is its own and the arbiter is free, or give up; it stays in the
region at most D and requests again at most D after it left or gave up. The arbiter alone keeps the region mutually
exclusive; the turn and the deadlines give the timing that makes the state
space grow with N. Every clock stays below 2 D, so even the zone graph
without extrapolation is finite.

  Counter: tick (c <= D) -> tick   when c == D, c := 0, turn := turn % N + 1
  Process: idle (x <= D) -> req   x := 0
           req (x <= 2 D) -enter-> cs   when turn == i, x := 0
           req -> idle       when x == 2 D, x := 0
           cs (x <= D) -exit-> idle     x := 0
  Arbiter: free -enter-> busy -exit-> free

Labels: cs1:cs2 (processes 1 and 2 in the region together): not reachable.
"""

import modelfile


def model(n, d):
    m = modelfile.Model("critical_region_%d" % n, ["cs1", "cs2"],
                        "critical region, %d processes, counter period %d" % (n, d))
    m.event("tau", "enter", "exit")
    m.int("turn", 1, n, 1)
    m.process("Counter")
    m.clock("c")
    m.location("Counter", "tick", initial=True, invariant="c<=%d" % d)
    m.edge("Counter", "tick", "tick", "tau", provided="c==%d" % d, do="c=0;turn=turn%%%d+1" % n)
    m.process("Arbiter")
    m.location("Arbiter", "free", initial=True)
    m.location("Arbiter", "busy")
    m.edge("Arbiter", "free", "busy", "enter")
    m.edge("Arbiter", "busy", "free", "exit")
    for i in range(1, n + 1):
        p, x = "P%d" % i, "x%d" % i
        m.process(p)
        m.clock(x)
        m.location(p, "idle", initial=True, invariant="%s<=%d" % (x, d))
        m.location(p, "req", invariant="%s<=%d" % (x, 2 * d))
        m.location(p, "cs", invariant="%s<=%d" % (x, d), labels=["cs%d" % i])
        m.edge(p, "idle", "req", "tau", do="%s=0" % x)
        m.edge(p, "req", "cs", "enter", provided="turn==%d" % i, do="%s=0" % x)
        m.edge(p, "req", "idle", "tau", provided="%s==%d" % (x, 2 * d), do="%s=0" % x)
        m.edge(p, "cs", "idle", "exit", do="%s=0" % x)
    for i in range(1, n + 1):
        m.sync("Arbiter@enter", "P%d@enter" % i)
        m.sync("Arbiter@exit", "P%d@exit" % i)
    return m


def main():
    p = modelfile.parser(__doc__, 4, n_min=2)
    p.add_argument("-d", type=int, default=1, help="the counter's period (default 1)")
    a = modelfile.parse(p)
    if a.d < 1:
        p.error("D must be positive")
    model(a.n, a.d).write()


if __name__ == "__main__":
    main()
