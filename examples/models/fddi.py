#!/usr/bin/python3
"""FDDI: N stations on a token ring with timed-token rotation.

The token travels round the ring (the process Ring hands it on at once: its
locations between two stations are urgent). A station that receives the
token (tt) transmits its synchronous frames for exactly SA time units, then
asynchronous frames as long as its token-rotation timer allows, and then
releases the token (rt). The timer of a station measures the time since the
token last arrived there; the asynchronous phase is allowed only when the
token came back within TTRT (the target token-rotation time), and lasts at
most until the timer reaches TTRT. Each station uses two timers, tA and tB,
in alternate rotations, since the timer of the next rotation starts when the
token arrives, while the one of the current rotation is still read:

  idleA -tt-> stA            z := 0, tB := 0
  stA (z <= SA) -rt-> idleB  when z == SA and tA >= TTRT
  stA -> atA                 when z == SA and tA < TTRT
  atA (tA <= TTRT) -rt-> idleB
  and the same from idleB with tA and tB swapped.

Labels: tx1:tx2 (stations 1 and 2 transmit at once): not reachable, there
is one token.
"""

import modelfile


def model(n, sa, ttrt):
    m = modelfile.Model("fddi_%d" % n, ["tx1", "tx2"],
                        "FDDI token ring, %d stations, SA=%d, TTRT=%d" % (n, sa, ttrt))
    m.event("tau")
    for i in range(1, n + 1):
        m.event("tt%d" % i, "rt%d" % i)
    m.process("Ring")
    for i in range(1, n + 1):
        m.location("Ring", "to%d" % i, initial=(i == 1), urgent=True)
        m.location("Ring", "at%d" % i)
    for i in range(1, n + 1):
        m.edge("Ring", "to%d" % i, "at%d" % i, "tt%d" % i)
        m.edge("Ring", "at%d" % i, "to%d" % (i % n + 1), "rt%d" % i)
    for i in range(1, n + 1):
        p, z = "ST%d" % i, "z%d" % i
        tt, rt = "tt%d" % i, "rt%d" % i
        m.process(p)
        m.clock(z)
        m.clock("tA%d" % i)
        m.clock("tB%d" % i)
        for phase, other in (("A", "B"), ("B", "A")):
            t = "t%s%d" % (phase, i)
            m.location(p, "idle" + phase, initial=(phase == "A"))
            m.location(p, "st" + phase, invariant="%s<=%d" % (z, sa), labels=["tx%d" % i])
            m.location(p, "at" + phase, invariant="%s<=%d" % (t, ttrt), labels=["tx%d" % i])
        for phase, other in (("A", "B"), ("B", "A")):
            t, u = "t%s%d" % (phase, i), "t%s%d" % (other, i)
            m.edge(p, "idle" + phase, "st" + phase, tt, do="%s=0;%s=0" % (z, u))
            m.edge(p, "st" + phase, "idle" + other, rt, provided="%s==%d&&%s>=%d" % (z, sa, t, ttrt))
            m.edge(p, "st" + phase, "at" + phase, "tau", provided="%s==%d&&%s<%d" % (z, sa, t, ttrt))
            m.edge(p, "at" + phase, "idle" + other, rt)
    for i in range(1, n + 1):
        m.sync("Ring@tt%d" % i, "ST%d@tt%d" % (i, i))
        m.sync("Ring@rt%d" % i, "ST%d@rt%d" % (i, i))
    return m


def main():
    p = modelfile.parser(__doc__, 4, n_min=2)
    p.add_argument("--sa", type=int, default=20, help="synchronous allocation (default 20)")
    p.add_argument("--ttrt", type=int, default=None,
                   help="target token-rotation time (default 50 N)")
    a = modelfile.parse(p)
    ttrt = a.ttrt if a.ttrt is not None else 50 * a.n
    if a.sa < 1 or ttrt < 1:
        p.error("SA and TTRT must be positive")
    model(a.n, a.sa, ttrt).write()


if __name__ == "__main__":
    main()
