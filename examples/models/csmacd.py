#!/usr/bin/python3
"""CSMA/CD: N senders on one bus with collision detection.

A sender with a frame listens before it talks: it begins to transmit (begin,
with the bus) and ends after LAMBDA time units (end); the bus answers busy
to a sender that begins once the bus has carried a transmission for SIGMA
(the propagation delay) or more. A second sender that begins within SIGMA
of the first collides: the bus detects the collision within SIGMA and
broadcasts cd to every sender (weak synchronisation: each sender that has a
cd edge takes part), and the senders retry within 2 SIGMA.

  Bus:    idle   -begin-> active     y := 0
          active -end->   idle       y := 0
          active -busy->  active     when y >= SIGMA
          active -begin-> collision  when y < SIGMA,  y := 0
          collision (y < SIGMA) -cd-> idle            y := 0
  Sender: wait   -begin-> transm  x := 0    wait   -busy, cd-> retry  x := 0
          transm (x <= LAMBDA) -end-> wait   when x == LAMBDA, x := 0
          transm -cd-> retry  x := 0
          retry (x < 2 SIGMA) -begin-> transm  when x < 2 SIGMA, x := 0
          retry -busy, cd-> retry  x := 0

Labels: bus_idle:transm1 (the bus idle while sender 1 transmits): not
reachable, since every transmission ends with end or cd on the bus.
collision: reachable for N >= 2.
"""

import modelfile


def model(n, lam, sigma):
    m = modelfile.Model("csmacd_%d" % n, ["bus_idle", "transm1"],
                        "CSMA/CD, %d senders, lambda=%d, sigma=%d" % (n, lam, sigma))
    m.event("begin", "end", "busy", "cd")
    m.process("Bus")
    m.clock("y")
    m.location("Bus", "idle", initial=True, labels=["bus_idle"])
    m.location("Bus", "active")
    m.location("Bus", "collision", invariant="y<%d" % sigma, labels=["collision"])
    m.edge("Bus", "idle", "active", "begin", do="y=0")
    m.edge("Bus", "active", "idle", "end", do="y=0")
    m.edge("Bus", "active", "active", "busy", provided="y>=%d" % sigma)
    m.edge("Bus", "active", "collision", "begin", provided="y<%d" % sigma, do="y=0")
    m.edge("Bus", "collision", "idle", "cd", provided="y<%d" % sigma, do="y=0")
    for i in range(1, n + 1):
        p, x = "S%d" % i, "x%d" % i
        m.process(p)
        m.clock(x)
        m.location(p, "wait", initial=True)
        m.location(p, "transm", invariant="%s<=%d" % (x, lam), labels=["transm%d" % i])
        m.location(p, "retry", invariant="%s<%d" % (x, 2 * sigma))
        m.edge(p, "wait", "transm", "begin", do="%s=0" % x)
        m.edge(p, "wait", "retry", "busy", do="%s=0" % x)
        m.edge(p, "wait", "retry", "cd", do="%s=0" % x)
        m.edge(p, "transm", "wait", "end", provided="%s==%d" % (x, lam), do="%s=0" % x)
        m.edge(p, "transm", "retry", "cd", do="%s=0" % x)
        m.edge(p, "retry", "transm", "begin", provided="%s<%d" % (x, 2 * sigma), do="%s=0" % x)
        m.edge(p, "retry", "retry", "busy", do="%s=0" % x)
        m.edge(p, "retry", "retry", "cd", do="%s=0" % x)
    for i in range(1, n + 1):
        m.sync("Bus@begin", "S%d@begin" % i)
    for i in range(1, n + 1):
        m.sync("Bus@end", "S%d@end" % i)
    for i in range(1, n + 1):
        m.sync("Bus@busy", "S%d@busy" % i)
    m.sync("Bus@cd", *["S%d@cd?" % i for i in range(1, n + 1)])
    return m


def main():
    p = modelfile.parser(__doc__, 4, n_min=1)
    p.add_argument("--lambda", dest="lam", type=int, default=808,
                   help="time to transmit a frame (default 808)")
    p.add_argument("--sigma", type=int, default=26, help="propagation delay (default 26)")
    a = modelfile.parse(p)
    if a.sigma < 1 or a.lam < 1:
        p.error("lambda and sigma must be positive")
    model(a.n, a.lam, a.sigma).write()


if __name__ == "__main__":
    main()
