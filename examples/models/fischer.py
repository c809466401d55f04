#!/usr/bin/python3
"""Fischer's mutual-exclusion protocol.

N processes share the variable id (0: free). Process i
  A    -> req   when id == 0,              x_i := 0
  req  -> wait  when x_i <= d,   id := i,  x_i := 0
  wait -> req   when id == 0,              x_i := 0
  wait -> cs    when x_i > k and id == i
  cs   -> A                      id := 0
and stays in req only while x_i <= d. With k >= d no two processes are ever
in cs together; with k < d they can be. This is the model of examples/fischer
(same processes, locations and edges in the same order), so both give the
same state counts under the same options.

Labels: cs1:cs2 (P1 and P2 both in cs): not reachable when k >= d.
"""

import modelfile


def model(n, k, d):
    m = modelfile.Model("fischer_%d_%d_%d" % (n, k, d), ["cs1", "cs2"],
                        "Fischer's protocol, %d processes, k=%d, d=%d" % (n, k, d))
    m.event("tau")
    m.int("id", 0, n, 0)
    for i in range(1, n + 1):
        p, x = "P%d" % i, "x%d" % i
        m.process(p)
        m.clock(x)
        m.location(p, "A", initial=True)
        m.location(p, "req", invariant="%s<=%d" % (x, d))
        m.location(p, "wait")
        m.location(p, "cs", labels=["cs%d" % i])
        m.edge(p, "A", "req", "tau", provided="id==0", do="%s=0" % x)
        m.edge(p, "req", "wait", "tau", provided="%s<=%d" % (x, d), do="%s=0;id=%d" % (x, i))
        m.edge(p, "wait", "req", "tau", provided="id==0", do="%s=0" % x)
        m.edge(p, "wait", "cs", "tau", provided="%s>%d&&id==%d" % (x, k, i))
        m.edge(p, "cs", "A", "tau", do="id=0")
    return m


def main():
    p = modelfile.parser(__doc__, 6, n_min=2)
    p.add_argument("-k", type=int, default=2, help="a process waits more than K before cs (default 2)")
    p.add_argument("-d", type=int, default=1, help="a process writes id within D (default 1)")
    a = modelfile.parse(p)
    if a.k < 0 or a.d < 0:
        p.error("k and d must be non-negative")
    model(a.n, a.k, a.d).write()


if __name__ == "__main__":
    main()
