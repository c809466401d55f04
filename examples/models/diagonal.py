#!/usr/bin/python3
"""Models with diagonal constraints (x - y compared with a constant).

fischer (the default family): Fischer's protocol (fischer.py builds it),
where a process also keeps the clock y, reset when it leaves A only, and enters cs
only when y - x <= D as well: its write of id came at most D after the
attempt began. A retry (wait -> req) resets x but not y, so a process
that retried may find its way to cs shut until it starts over from A.
Labels: cs1:cs2 (P1 and P2 both in cs): not reachable when k >= d,
reachable when k < d (the first attempts already collide, within D).

jobshop: N jobs of T tasks each on M machines; task k of job j (from 0)
runs on machine (j + k) % M for exactly 1 + (j + 2 k) % 3 time units, and
a machine runs one task at a time. Job j > 0 may finish only if job j - 1
has started, at least G before job j started: s[j-1] - s[j] >= G, both
clocks reset when their job starts, a diagonal precedence. Every job must
finish by the horizon H (the clock t is never reset).
Labels: done0:...:done(N-1) (every job done): reachable exactly when
H >= the shortest makespan, which this script works out by a search over
integer start times (enough: the constraints are differences with integer
constants) and writes in the model's comment; -H defaults to it.
"""

import functools
import sys

import fischer
import modelfile


def machine(j, k, m):
    return (j + k) % m


def duration(j, k):
    return 1 + (j + 2 * k) % 3


def shortest_makespan(n, tasks, m, gap):
    """The least time by which every job can be done, or None."""
    # A job: (task, left) with left > 0 while its task runs, 0 while it
    # waits to start task; task == tasks once done. starts: the start times.
    limit = sum(duration(j, k) for j in range(n) for k in range(tasks)) + gap * n + 1

    @functools.lru_cache(maxsize=None)
    def best(t, jobs, starts):
        if t > limit:
            return None
        if all(task == tasks for task, _ in jobs):
            return t
        waiting = [j for j, (task, left) in enumerate(jobs) if task < tasks and left == 0]
        busy = {machine(j, task, m) for j, (task, left) in enumerate(jobs) if task < tasks and left > 0}
        result = None
        # Every set of waiting jobs on free, distinct machines may start now.
        for mask in range(1 << len(waiting)):
            chosen = [waiting[b] for b in range(len(waiting)) if mask >> b & 1]
            used = [machine(j, jobs[j][0], m) for j in chosen]
            if len(set(used)) != len(used) or busy & set(used):
                continue
            if not chosen and not busy:
                continue  # waiting with nothing running changes nothing but t
            nj, ns = list(jobs), list(starts)
            for j in chosen:
                nj[j] = (jobs[j][0], duration(j, jobs[j][0]))
                if jobs[j][0] == 0:
                    ns[j] = t
            r = advance(t, nj, ns)
            if r is not None and (result is None or r < result):
                result = r
        if not busy and waiting:
            r = best(t + 1, tuple(jobs), tuple(starts))  # idle for a unit
            if r is not None and (result is None or r < result):
                result = r
        return result

    def advance(t, jobs, starts):
        # One time unit passes; tasks that end at t + 1 finish then.
        nj = []
        for j, (task, left) in enumerate(jobs):
            if task < tasks and left > 0:
                left -= 1
                if left == 0:
                    if task == tasks - 1 and j > 0 and (starts[j - 1] is None or
                                                        starts[j] - starts[j - 1] < gap):
                        return None  # stuck at x == d: no time may pass, no edge is enabled
                    task += 1
            nj.append((task, left))
        return best(t + 1, tuple(nj), tuple(starts))

    return best(0, tuple((0, 0) for _ in range(n)), tuple(None for _ in range(n)))


def jobshop(n, tasks, m, gap, horizon):
    modeling = modelfile.modeling()
    best = shortest_makespan(n, tasks, m, gap)
    if horizon is None:
        horizon = best
    labels = ["done%d" % j for j in range(n)]
    net = modeling.Network("jobshop_%d_%d_%d_%d_%d" % (n, tasks, m, gap, horizon), labels=labels,
                           comment="Job shop with diagonal precedences, %d jobs of %d tasks on %d machines, "
                           "gap %d, horizon %d; shortest makespan %d: every job done is %s"
                           % (n, tasks, m, gap, horizon, best,
                              "reachable" if horizon >= best else "not reachable"))
    net.constant("G", gap)
    net.constant("H", horizon)
    net.int("busy", 0, 1, size=m)
    net.int("started", 0, 1, size=n)
    net.clock("s", size=n)
    net.clock("t")

    def job(p, j):
        p.clock("x")
        for k in range(tasks):
            p.location("w%d" % k, initial=k == 0)
            p.location("r%d" % k, invariant="x<=%d" % duration(j, k))
        p.location("done", labels="done%d" % j)
        for k in range(tasks):
            mk = machine(j, k, m)
            start = "x=0;busy[%d]=1" % mk
            if k == 0:
                start += ";s[%d]=0;started[%d]=1" % (j, j)
            p.edge("w%d" % k, "r%d" % k, guard="busy[%d]==0" % mk, update=start)
            guard = "x==%d" % duration(j, k)
            if k == tasks - 1:
                guard += "&&t<=H"
                if j > 0:
                    guard += "&&started[%d]==1&&s[%d]-s[%d]>=G" % (j - 1, j - 1, j)
            p.edge("r%d" % k, "w%d" % (k + 1) if k + 1 < tasks else "done", guard=guard,
                   update="busy[%d]=0" % mk)

    for j in range(n):
        net.process("J%d" % j, job, j)
    return net


def main():
    p = modelfile.parser(__doc__, 3, n_min=1)
    p.add_argument("--family", choices=["fischer", "jobshop"], default="fischer",
                   help="the family (default fischer)")
    p.add_argument("-k", type=int, default=2, help="fischer: a process waits more than K before cs (default 2)")
    p.add_argument("-d", type=int, default=1, help="fischer: a process writes id within D (default 1)")
    p.add_argument("-T", "--tasks", type=int, default=2, help="jobshop: tasks per job (default 2)")
    p.add_argument("-M", "--machines", type=int, default=2, help="jobshop: machines (default 2)")
    p.add_argument("-G", "--gap", type=int, default=1, help="jobshop: least gap between job starts (default 1)")
    p.add_argument("-H", "--horizon", type=int, default=None,
                   help="jobshop: every job done by H (default: the shortest makespan)")
    a = modelfile.parse(p)
    if a.family == "fischer":
        if a.n < 2 or a.k < 0 or a.d < 0:
            p.error("fischer needs N >= 2 and non-negative k and d")
        fischer.model(a.n, a.k, a.d, diagonal=True).write()
        return
    if a.tasks < 1 or a.machines < 1 or a.gap < 0 or (a.horizon is not None and a.horizon < 0):
        p.error("jobshop needs T >= 1, M >= 1, G >= 0 and H >= 0")
    if a.n > 3 or a.n * a.tasks > 8:
        p.error("jobshop: at most 3 jobs and 8 tasks in all (N * T), for the makespan search")
    jobshop(a.n, a.tasks, a.machines, a.gap, a.horizon).write()


if __name__ == "__main__":
    sys.exit(main())
