#!/usr/bin/python3
"""Fischer's mutual-exclusion protocol.

N processes share the variable id (0: free). Process i
  A    -> req   when id == 0,              x := 0
  req  -> wait  when x <= d,     id := i,  x := 0
  wait -> req   when id == 0,              x := 0
  wait -> cs    when x > k and id == i
  cs   -> A                      id := 0
and stays in req only while x <= d; x is the process's own clock (Pi_x in
the model text). With k >= d no two processes are ever in cs together; with
k < d they can be. This is the model of examples/fischer (same processes,
locations and edges in the same order), so both give the same state counts
under the same options.

Labels: cs1:cs2 (P1 and P2 both in cs): not reachable when k >= d.
"""

import modelfile


def fischer_process(p, i):
    """Process i: its clock x, the constants K and D of the network."""
    p.constant("me", i)
    p.clock("x")
    p.location("A", initial=True)
    p.location("req", invariant="x<=D")
    p.location("wait")
    p.location("cs", labels="cs%d" % i)
    p.edge("A", "req", guard="id==0", update="x=0")
    p.edge("req", "wait", guard="x<=D", update="x=0;id=me")
    p.edge("wait", "req", guard="id==0", update="x=0")
    p.edge("wait", "cs", guard="x>K&&id==me")
    p.edge("cs", "A", update="id=0")


def model(n, k, d):
    modeling = modelfile.modeling()
    net = modeling.Network("fischer_%d_%d_%d" % (n, k, d), labels=["cs1", "cs2"],
                           comment="Fischer's protocol, %d processes, k=%d, d=%d" % (n, k, d))
    net.constant("K", k)
    net.constant("D", d)
    net.int("id", 0, n)
    for i in range(1, n + 1):
        net.process("P%d" % i, fischer_process, i)
    return net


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
