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

The variant with a diagonal guard (diagonal.py) is built here too: each
process also keeps the clock y, reset when it leaves A only, and enters cs
only when y - x <= D as well.
"""

import modelfile


def fischer_process(p, i, diagonal=False):
    """Process i: its clock x (and y with diagonal), the constants K and D of the network."""
    p.constant("me", i)
    p.clock("x")
    if diagonal:
        p.clock("y")
    p.location("A", initial=True)
    p.location("req", invariant="x<=D")
    p.location("wait")
    p.location("cs", labels="cs%d" % i)
    p.edge("A", "req", guard="id==0", update="x=0;y=0" if diagonal else "x=0")
    p.edge("req", "wait", guard="x<=D", update="x=0;id=me")
    p.edge("wait", "req", guard="id==0", update="x=0")
    p.edge("wait", "cs", guard="x>K&&id==me&&y-x<=D" if diagonal else "x>K&&id==me")
    p.edge("cs", "A", update="id=0")


def model(n, k, d, diagonal=False):
    """The network of n processes; with diagonal, the variant with the guard y - x <= D."""
    modeling = modelfile.modeling()
    if diagonal:
        name = "fischer_diagonal_%d_%d_%d" % (n, k, d)
        comment = "Fischer's protocol with a diagonal guard, %d processes, k=%d, d=%d" % (n, k, d)
    else:
        name = "fischer_%d_%d_%d" % (n, k, d)
        comment = "Fischer's protocol, %d processes, k=%d, d=%d" % (n, k, d)
    net = modeling.Network(name, labels=["cs1", "cs2"], comment=comment)
    net.constant("K", k)
    net.constant("D", d)
    net.int("id", 0, n)
    for i in range(1, n + 1):
        net.process("P%d" % i, fischer_process, i, diagonal)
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
