#!/usr/bin/python3
"""Train-gate: N trains share one crossing; a gate controller queues them.

A train approaching (appr) must be stopped within 10 time units or it
crosses after 10 to 20; a stopped train restarts on go and reaches the
crossing 7 to 15 after, crosses in 3 to 5 and leaves (leave). The gate keeps
the approaching trains in a queue (list[0 .. len-1], train ids 1 .. N): the
first one may cross, every later one is stopped at once (the gate's
Stopping location is committed), and when the first leaves the queue moves
up and the gate sends go to the new first one.

  Train: Safe -appr-> Appr x := 0          Appr (x <= 20) -stop-> Stop  when x <= 10
         Appr -> Cross when x >= 10, x := 0   Stop -go-> Start  x := 0
         Start (x <= 15) -> Cross  when x >= 7, x := 0
         Cross (x <= 5) -leave-> Safe  when x >= 3
  Gate:  Free -appr-> Occ        when len == 0, enqueue
         Free -go-> Occ          when len > 0, to the first train
         Occ -appr-> Stopping    enqueue      Stopping -stop-> Occ  to the last train
         Occ -leave-> Free       from the first train, dequeue

Labels: cross1:cross2 (trains 1 and 2 on the crossing together): not
reachable.
"""

import modelfile


def model(n):
    m = modelfile.Model("train_gate_%d" % n, ["cross1", "cross2"],
                        "train-gate controller with a queue, %d trains" % n)
    m.event("tau")
    for i in range(1, n + 1):
        m.event("appr%d" % i, "stop%d" % i, "go%d" % i, "leave%d" % i)
    m.int("list", 0, n, 0, size=n)
    m.int("len", 0, n, 0)
    for i in range(1, n + 1):
        p, x = "Train%d" % i, "x%d" % i
        m.process(p)
        m.clock(x)
        m.location(p, "Safe", initial=True)
        m.location(p, "Appr", invariant="%s<=20" % x)
        m.location(p, "Stop")
        m.location(p, "Start", invariant="%s<=15" % x)
        m.location(p, "Cross", invariant="%s<=5" % x, labels=["cross%d" % i])
        m.edge(p, "Safe", "Appr", "appr%d" % i, do="%s=0" % x)
        m.edge(p, "Appr", "Stop", "stop%d" % i, provided="%s<=10" % x)
        m.edge(p, "Appr", "Cross", "tau", provided="%s>=10" % x, do="%s=0" % x)
        m.edge(p, "Stop", "Start", "go%d" % i, do="%s=0" % x)
        m.edge(p, "Start", "Cross", "tau", provided="%s>=7" % x, do="%s=0" % x)
        m.edge(p, "Cross", "Safe", "leave%d" % i, provided="%s>=3" % x)
    m.process("Gate")
    m.location("Gate", "Free", initial=True)
    m.location("Gate", "Occ")
    m.location("Gate", "Stopping", committed=True)
    # Dequeue: every cell moves up one place and the last becomes free.
    shift = ";".join(["list[%d]=list[%d]" % (k, k + 1) for k in range(n - 1)] +
                     ["list[%d]=0" % (n - 1), "len=len-1"])
    for i in range(1, n + 1):
        enqueue = "list[len]=%d;len=len+1" % i
        m.edge("Gate", "Free", "Occ", "appr%d" % i, provided="len==0", do=enqueue)
        m.edge("Gate", "Free", "Occ", "go%d" % i, provided="len>0&&list[0]==%d" % i)
        m.edge("Gate", "Occ", "Stopping", "appr%d" % i, do=enqueue)
        m.edge("Gate", "Occ", "Free", "leave%d" % i, provided="len>0&&list[0]==%d" % i, do=shift)
        m.edge("Gate", "Stopping", "Occ", "stop%d" % i, provided="len>0&&list[len-1]==%d" % i)
    for i in range(1, n + 1):
        for e in ("appr", "stop", "go", "leave"):
            m.sync("Train%d@%s%d" % (i, e, i), "Gate@%s%d" % (e, i))
    return m


def main():
    p = modelfile.parser(__doc__, 4, n_min=2)
    a = modelfile.parse(p)
    model(a.n).write()


if __name__ == "__main__":
    main()
