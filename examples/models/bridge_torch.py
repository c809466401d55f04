#!/usr/bin/python3
"""The bridge-and-torch puzzle.

Persons must cross a bridge at night with one torch. At most two cross at a
time, someone must carry the torch on every crossing, and a pair walks at
the pace of the slower one. With crossing times 1, 2, 5 and 10 minutes, can
everyone be across within the limit?

  Person(delay): unsafe -take!-> over -release!-> safe -take!-> back
                 -release!-> unsafe; take needs the torch on the person's
                 side (L), y := 0; release when y >= delay, and a walk takes
                 no longer than delay (invariant y <= delay)
  Torch:         free -take?-> one (urgent): a second person takes the
                 torch at once (-> two) or the first goes alone (-> alone);
                 each arrival is a release?, the last one turns L round
  Check:         watch -> done when all are across; time <= LIMIT in both,
                 time being a clock that is never reset

Labels: all_across: reachable with the limit 17 (the default), not with 16.
"""

import argparse

import modelfile


def person(p, delay):
    p.constant("delay", delay)
    p.clock("y")
    p.location("unsafe", initial=True)
    p.location("over", invariant="y<=delay")
    p.location("safe")
    p.location("back", invariant="y<=delay")
    p.edge("unsafe", "over", guard="L==0", update="y=0", sync="take!")
    p.edge("over", "safe", guard="y>=delay", update="across=across+1", sync="release!")
    p.edge("safe", "back", guard="L==1", update="y=0;across=across-1", sync="take!")
    p.edge("back", "unsafe", guard="y>=delay", sync="release!")


def torch(p):
    p.location("free", initial=True)
    p.location("one", urgent=True)
    p.location("alone")
    p.location("two")
    p.location("last")
    p.edge("free", "one", sync="take?")
    p.edge("one", "two", sync="take?")
    p.edge("one", "alone")
    p.edge("alone", "free", update="L=1-L", sync="release?")
    p.edge("two", "last", sync="release?")
    p.edge("last", "free", update="L=1-L", sync="release?")


def check(p, persons):
    p.location("watch", initial=True, invariant="time<=LIMIT")
    p.location("done", invariant="time<=LIMIT", labels="all_across")
    p.edge("watch", "done", guard="across==%d" % persons)


def model(times, limit):
    modeling = modelfile.modeling()
    net = modeling.Network("bridge_torch_%d" % limit, labels=["all_across"],
                           comment="bridge and torch, crossing times %s, limit %d"
                           % (" ".join(map(str, times)), limit))
    net.constant("LIMIT", limit)
    net.int("L", 0, 1)
    net.int("across", 0, len(times))
    net.clock("time")
    net.channel("take")
    net.channel("release")
    for i, delay in enumerate(times, 1):
        net.process("Person%d" % i, person, delay)
    net.process("Torch", torch)
    net.process("Check", check, len(times))
    return net


def main():
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--limit", type=int, default=17, help="minutes allowed (default 17)")
    p.add_argument("--times", default="1,2,5,10",
                   help="comma-separated crossing times in minutes (default 1,2,5,10)")
    a = p.parse_args()
    try:
        times = [int(t) for t in a.times.split(",")]
    except ValueError:
        p.error("--times takes integers separated by commas")
    if len(times) < 2 or min(times) < 1 or a.limit < 0:
        p.error("two or more crossing times of at least 1, and a limit of at least 0")
    model(times, a.limit).write()


if __name__ == "__main__":
    main()
