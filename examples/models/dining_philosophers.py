#!/usr/bin/python3
"""Dining philosophers with timed forks.

N philosophers round a table, fork i between philosophers i and i+1
(fork[i-1] holds the number of the philosopher who has it, 0 when it lies on
the table; philosopher i uses the clock x[i-1]). A philosopher takes the
left fork, then must get the right one within HOLD time units or put the
left one back; eating takes EAT_MIN to EAT_MAX, after which both forks go
back. The timeout on the left fork avoids the deadlock of the untimed
version.

  think -> one     when the left fork is free, take it, x := 0
  one (x <= HOLD) -> eat   when the right fork is free, take it, x := 0
  one -> think     when x == HOLD, put the left fork back
  eat (x <= EAT_MAX) -> think   when x >= EAT_MIN, put both back

Labels: eat1:eat2 (neighbours 1 and 2 eat together): not reachable, they
share a fork.
"""

import modelfile


def model(n, hold, eat_min, eat_max):
    m = modelfile.Model("dining_philosophers_%d" % n, ["eat1", "eat2"],
                        "dining philosophers, %d philosophers, hold %d, eat %d..%d"
                        % (n, hold, eat_min, eat_max))
    m.event("tau")
    m.int("fork", 0, n, 0, size=n)
    m.clock("x", size=n)
    for i in range(1, n + 1):
        p, x = "Ph%d" % i, "x[%d]" % (i - 1)
        left, right = "fork[%d]" % (i - 1), "fork[%d]" % (i % n)
        m.process(p)
        m.location(p, "think", initial=True)
        m.location(p, "one", invariant="%s<=%d" % (x, hold))
        m.location(p, "eat", invariant="%s<=%d" % (x, eat_max), labels=["eat%d" % i])
        m.edge(p, "think", "one", "tau", provided="%s==0" % left, do="%s=%d;%s=0" % (left, i, x))
        m.edge(p, "one", "eat", "tau", provided="%s==0" % right, do="%s=%d;%s=0" % (right, i, x))
        m.edge(p, "one", "think", "tau", provided="%s==%d" % (x, hold), do="%s=0" % left)
        m.edge(p, "eat", "think", "tau", provided="%s>=%d" % (x, eat_min),
               do="%s=0;%s=0" % (left, right))
    return m


def main():
    p = modelfile.parser(__doc__, 4, n_min=2)
    p.add_argument("--hold", type=int, default=5, help="longest wait for the right fork (default 5)")
    p.add_argument("--eat-min", type=int, default=5, help="shortest meal (default 5)")
    p.add_argument("--eat-max", type=int, default=10, help="longest meal (default 10)")
    a = modelfile.parse(p)
    if not (0 <= a.eat_min <= a.eat_max) or a.hold < 0:
        p.error("need 0 <= EAT_MIN <= EAT_MAX and HOLD >= 0")
    model(a.n, a.hold, a.eat_min, a.eat_max).write()


if __name__ == "__main__":
    main()
