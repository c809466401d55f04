#!/usr/bin/env python3
"""Checks kelvo-reach -q and --deadlock against an exploration of its own.

The oracle explores the concrete states of a small model whose clocks move
on a grid of step 1/N (N = --grid, 4 by default): from each state a delay of
1/N where the invariants allow it, and every discrete step enabled at the
current valuation. Clock values above the largest constant of the model and
the query (plus one) are cut back to it, which changes no guard, invariant
or query atom: the models run here have no diagonal constraints and no clock
copies, for which that cut would not be exact. Each state reached is a real
state of the model, and on these models (constants small, one or two clocks
reset on the grid) the grid meets every region that a run reaches.

At each state the oracle evaluates the goal on the valuation itself: the
query (this file's reading of P.loc, @label, integer and clock atoms, !, &&,
||), the labels of -l, and for --deadlock whether the valuation can take no
step now or after any delay the invariants allow, decided exactly: every
atom x + d OP c changes truth only at d = c - x, so it suffices to try those
delays and one point between and beyond them. The verdict must be
kelvo-reach's. For a goal found, the last valuation of kelvo-reach's
concrete trace (--trace=concrete --json) must pass the goal too.

The formula's errors (a table below) must be reported at their column, with
exit status 2.

Last, seeded random formulas over the atoms of a few models: every
abstraction must give the verdict of the exact zone graph (-e none), for
-q and for --deadlock -q (whose abstractions are the M ones).

Usage: query_oracle.py --reach BIN --models DIR (the folder of this file's
models and of examples/models/small)
"""
import argparse
import itertools
import json
import os
import re
import subprocess
import sys
from fractions import Fraction

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from concrete_oracle import Env, Fault, Model, Parser  # noqa: E402

# name | model | options (the goal: -q, -l, --deadlock; and abstractions)
CASES = """
mutex_safe            | small/two_mutex.tck       | -q "P1.cs && P2.cs"
mutex_location_int    | small/two_mutex.tck       | -q "P1.cs && id == 1"
mutex_label_or        | small/two_mutex.tck       | -q "@cs1 || @cs2"
mutex_clock_in_cs     | small/two_mutex.tck       | -q "P1.cs && x1 < 3"
mutex_clock_late      | small/two_mutex.tck       | -q "P1.req && x1 > 2"
mutex_clock_req_edge  | small/two_mutex.tck       | -q "P1.req && x1 == 2 && P2.req && x2 < 1"
mutex_negated_clock   | small/two_mutex.tck       | -q "P1.wait && !(x1 >= 1) && id == 1"
mutex_clock_or        | small/two_mutex.tck       | -q "P2.wait && (x2 < 1 || x2 > 3) && x1 > 2 && P1.req"
mutex_not_equal       | small/two_mutex.tck       | -q "P1.req && x1 != 0 && x1 <= 2 && !(x1 < 2)"
mutex_with_labels     | small/two_mutex.tck       | -l cs1 -q "x2 > 1 && P2.req"
mutex_lu_with_bigger       | small/two_mutex.tck       | -e LU -q "P1.wait && x1 > 7"
mutex_m_with_bigger   | small/two_mutex.tck       | -e M -q "P1.wait && x1 > 7 && x2 < 1"
mutex_alu             | small/two_mutex.tck       | -c alu -q "P1.wait && x1 > 7 && x2 <= 1"
# x1 > 2 holds in P1.cs; under ! the query's lower bound 1 is an upper one,
# which LU+ dropped when only the lower bound of x1 took the constant.
negation_needs_both_bounds | small/two_mutex.tck       | -s dfs -q "P1.cs && !(x1 > 1)"
mutex_deadlock        | small/two_mutex.tck       | --deadlock
urgent_query          | small/committed_urgent.tck | -q "P.c && x > 0"
urgent_query_zero     | small/committed_urgent.tck | -q "P.c && x == 0 && Q.q2"
urgent_deadlock       | small/committed_urgent.tck | --deadlock
urgent_deadlock_q     | small/committed_urgent.tck | --deadlock -q "Q.q0"
urgent_deadlock_end   | small/committed_urgent.tck | --deadlock -q "P.e && Q.q2 && x > 3"
sync_deadlock         | small/sync_kinds.tck      | --deadlock
sync_deadlock_labels  | small/sync_kinds.tck      | --deadlock -l done
order_deadlock        | small/order_and_terms.tck | --deadlock
timelock              | queries/deadlocks.tck     | --deadlock
timelock_where        | queries/deadlocks.tck     | --deadlock -q "T.wait"
timelock_stuck        | queries/deadlocks.tck     | --deadlock -q "T.stuck"
timelock_wait_early   | queries/deadlocks.tck     | --deadlock -q "T.wait && x <= 2"
timelock_wait_late    | queries/deadlocks.tck     | --deadlock -q "T.wait && x > 2 && G.g2"
timelock_r0_early     | queries/deadlocks.tck     | --deadlock -q "R.r0 && z <= 3"
timelock_urgent       | queries/deadlocks.tck     | --deadlock -q "U.u1 && T.go"
timelock_urgent_free  | queries/deadlocks.tck     | --deadlock -q "U.u1 && G.g2 && T.go"
timelock_gap          | queries/deadlocks.tck     | --deadlock -q "G.gap"
timelock_gap_late     | queries/deadlocks.tck     | --deadlock -q "G.gap && y > 1"
timelock_reset_inv    | queries/deadlocks.tck     | --deadlock -q "R.r0"
timelock_reset_inv_m  | queries/deadlocks.tck     | --deadlock -e M -q "R.r0 && z >= 2"
timelock_none         | queries/deadlocks.tck     | --deadlock -e none -q "G.gap && y < 1"
timelock_alu          | queries/deadlocks.tck     | --deadlock -c alu -q "G.gap"
timelock_query        | queries/deadlocks.tck     | -q "T.wait && x > 3 || G.gap && y == 1"
timelock_array        | queries/deadlocks.tck     | -q "a[1] == 2 && a[0] + a[1] > 2"
copies_timelock       | queries/copies.tck        | --deadlock -q "P.b"
copies_copy_enabled   | queries/copies.tck        | --deadlock -q "P.b && y <= 4"
copies_delay_enables  | queries/copies.tck        | --deadlock -e none -q "P.c"
copies_increment      | queries/copies.tck        | --deadlock -q "P.d && x > 2 && y < 8"
copies_increment_ok   | queries/copies.tck        | --deadlock -e M -q "P.d && x <= 2"
copies_query          | queries/copies.tck        | -q "P.d && y - x == 2"
deadfree              | queries/deadfree.tck      | --deadlock
deadfree_query        | queries/deadfree.tck      | -q "P.b && x >= 3"
deadfree_query_not    | queries/deadfree.tck      | -q "P.b && !(x < 3) && !(x > 3)"
"""

# query | expected start of the message (column in the formula)
ERRORS = """
P1.cz                 | query:1:1: process P1 has no location 'cz'
id == 1 || P1.wiat    | query:1:12: process P1 has no location 'wiat' (did you mean 'wait'?)
@cs                   | query:1:1: no location carries the label 'cs' (did you mean 'cs1' or 'cs2'?)
id == 0 && Q.a        | query:1:12: unknown name 'Q.a'
@nolabel || id == 1   | query:1:1: no location carries the label 'nolabel'
x1 >                  | query:1:5:
id == 0 &&& id == 1   | query:1:11:
(id == 0              | query:1:9:
x1 + 1                | query:1:
@ || id == 0          | query:1:1: '@' must be followed by a label name
id@cs1                | query:1:3: '@' starts a label
@cs1 + 1 > 0          | query:1:1: a label is a condition of its own
"""

# Faults of the formula's code met in a state of the search: the message
# names the model and the atom's column in the formula, exit status 2.
# query | expected message after "MODEL: "
RUN_FAULTS = """
P1.cs || 1 / id == 0          | query:1:10: division by zero (1 / 0)
P2.A && x1 > 3 % id           | query:1:9: modulo by zero (3 % 0)
!(id * 2147483647 * 2 == 0)   | query:1:3: integer overflow: 4294967294 does not fit 32 bits
"""


def rows(table, columns=3):
    for line in table.strip().split("\n"):
        if line.startswith("#"):
            continue
        yield [c.strip() for c in re.split(r"\s+\|\s+", line, maxsplit=columns - 1)]


# model | location atoms | clocks | integer cells (- for none) | seed
RANDOM = """
small/two_mutex.tck   | P1.cs P1.req P1.wait P2.req P2.wait P2.cs P1.A | x1 x2 | id | 1
queries/deadlocks.tck | T.wait T.go G.gap G.g2 R.r0 R.r1 U.u1 U.u0 | x y z | a[0] a[1] | 2
queries/copies.tck    | P.a P.b P.c P.d | x y | - | 3
"""
RANDOM_FORMULAS = 25
QUERY_ABSTRACTIONS = [["-e", "LU+"], ["-e", "LU"], ["-e", "M"], ["-e", "M+"], ["-c", "alu"], ["-c", "alu", "-e", "M"],
                      ["--global-bounds"], ["-s", "dfs"]]
DEADLOCK_ABSTRACTIONS = [["-e", "M"], ["-e", "M+"], ["-c", "alu", "-e", "M"], ["--global-bounds"], ["-s", "dfs"]]


def random_formula(rnd, locations, clocks, cells, depth=3):
    if depth == 0 or rnd.random() < 0.3:
        k = rnd.random()
        if k < 0.3 or not (clocks or cells):
            return rnd.choice(locations)
        if k < 0.8 and clocks:
            return "%s %s %d" % (rnd.choice(clocks), rnd.choice(["<", "<=", ">", ">=", "==", "!="]), rnd.randint(0, 6))
        if cells:
            return "%s %s %d" % (rnd.choice(cells), rnd.choice(["==", "!=", "<"]), rnd.randint(0, 2))
        return rnd.choice(locations)
    if rnd.random() < 0.2:
        return "!(%s)" % random_formula(rnd, locations, clocks, cells, depth - 1)
    return "(%s %s %s)" % (random_formula(rnd, locations, clocks, cells, depth - 1), rnd.choice(["&&", "||"]),
                           random_formula(rnd, locations, clocks, cells, depth - 1))


def split_options(text):
    import shlex
    return shlex.split(text)


# ---- The query -------------------------------------------------------------

class Query:
    """The formula read by concrete_oracle's parser; '@' becomes a name prefix."""

    def __init__(self, text, model):
        self.model = model
        self.tree = Parser(text.replace("@", "LABEL__")).expr()

    def constants(self):
        out = []

        def walk(e):
            if isinstance(e, tuple):
                if e[0] == "num":
                    out.append(abs(e[1]))
                for x in e[1:]:
                    walk(x)
        walk(self.tree)
        return out

    def holds(self, locs, env):
        return bool(self.eval(self.tree, locs, env))

    def eval(self, e, locs, env):
        op = e[0]
        if op == "&&":
            return self.eval(e[1], locs, env) and self.eval(e[2], locs, env)
        if op == "||":
            return self.eval(e[1], locs, env) or self.eval(e[2], locs, env)
        if op == "!":
            return not self.eval(e[1], locs, env)
        if op == "var" and e[1].startswith("LABEL__"):
            label = e[1][len("LABEL__"):]
            return any(label in self.model.locations[(p, locs[i])]["labels"]
                       for i, p in enumerate(self.model.processes))
        if op == "var" and "." in e[1] and e[1] not in self.model.ints and e[1] not in self.model.clocks:
            if e[1].rsplit(".", 1)[0] not in self.model.processes:
                raise Fault("no process in " + e[1])
            process, location = e[1].rsplit(".", 1)
            return locs[self.model.processes.index(process)] == location
        return env.eval(e)


# ---- The exploration -------------------------------------------------------

class Explorer:
    def __init__(self, model, query, labels, deadlock, grid):
        self.m = model
        self.query = query
        self.labels = labels
        self.deadlock = deadlock
        self.step = Fraction(1, grid)
        constants = [0]
        for text in self.all_exprs():
            constants += self.numbers(text)
        if query:
            constants += query.constants()
        self.cap = max(constants) + 1
        self.out_edges = {}
        for e in model.edges:
            self.out_edges.setdefault((e["process"], e["from"]), []).append(e)

    def all_exprs(self):
        for loc in self.m.locations.values():
            yield loc["invariant"]
        for e in self.m.edges:
            yield e["guard"]
            yield e["do"]

    @staticmethod
    def numbers(tree):
        out = []

        def walk(x):
            if isinstance(x, (tuple, list)):
                if len(x) == 2 and x[0] == "num":
                    out.append(abs(x[1]))
                for y in x:
                    walk(y)
        walk(tree)
        return out

    def loc(self, locs, i):
        return self.m.locations[(self.m.processes[i], locs[i])]

    def env(self, ints, clocks):
        return Env(self.m, dict(ints), dict(zip(self.m.clocks, clocks)))

    def invariant_holds(self, locs, ints, clocks):
        env = self.env(ints, clocks)
        return all(env.eval(x) for i in range(len(locs)) for x in self.loc(locs, i)["invariant"])

    def may_delay(self, locs):
        return not any(self.loc(locs, i)["committed"] or self.loc(locs, i)["urgent"] for i in range(len(locs)))

    def transitions(self, locs):
        """Lists of edges, in process order, as the discrete semantics offers them."""
        procs = self.m.processes
        committed = [i for i in range(len(procs)) if self.loc(locs, i)["committed"]]
        out = []
        for i, p in enumerate(procs):
            if committed and i not in committed:
                continue
            for e in self.out_edges.get((p, locs[i]), []):
                if not self.m.synchronised(p, e["event"]):
                    out.append([e])
        for s in self.m.syncs:
            choices = []
            possible = True
            for p, ev, weak in s:
                i = procs.index(p)
                c = [e for e in self.out_edges.get((p, locs[i]), []) if e["event"] == ev]
                if not c and not weak:
                    possible = False
                choices.append(c)
            taking = [c for c in choices if c]
            if not possible or not taking:
                continue
            for combo in itertools.product(*taking):
                combo = sorted(combo, key=lambda e: procs.index(e["process"]))
                if committed and not any(procs.index(e["process"]) in committed for e in combo):
                    continue
                out.append(combo)
        return out

    def fire(self, locs, ints, clocks, edges):
        """The state after the step at this valuation, or None when it is not enabled."""
        env = self.env(ints, clocks)
        try:
            if not all(env.eval(g) for e in edges for g in e["guard"]):
                return None
            for e in edges:
                env.run(e["do"])
        except Fault:
            return None  # an integer leaves its domain
        new_locs = list(locs)
        for e in edges:
            new_locs[self.m.processes.index(e["process"])] = e["to"]
        new_locs = tuple(new_locs)
        new_ints = tuple(sorted(env.ints().items()))
        new_clocks = tuple(env.clocks[c] for c in self.m.clocks)
        if not self.invariant_holds(new_locs, new_ints, new_clocks):
            return None
        return new_locs, new_ints, new_clocks

    def is_deadlocked(self, locs, ints, clocks):
        delays = [Fraction(0)]
        if self.may_delay(locs):
            points = sorted({Fraction(c) - v for v in clocks for c in range(0, self.cap + 2) if Fraction(c) > v})
            delays += points
            edges = [Fraction(0)] + points
            delays += [(a + b) / 2 for a, b in zip(edges, edges[1:])] + [edges[-1] + 1]
        for d in sorted(set(delays)):
            later = tuple(v + d for v in clocks)
            if not self.invariant_holds(locs, ints, later):
                continue
            for t in self.transitions(locs):
                if self.fire(locs, ints, later, t) is not None:
                    return False
        return True

    def is_goal(self, state):
        locs, ints, clocks = state
        if self.labels:
            have = set(l for i in range(len(locs)) for l in self.loc(locs, i)["labels"])
            if not set(self.labels) <= have:
                return False
        if self.query and not self.query.holds(locs, self.env(ints, clocks)):
            return False
        if self.deadlock and not self.is_deadlocked(locs, ints, clocks):
            return False
        return True

    def cut(self, clocks):
        top = self.cap + self.step
        return tuple(min(v, top) for v in clocks)

    def initial(self):
        out = []
        procs = self.m.processes
        firsts = [[l for (p, l), d in self.m.locations.items() if p == q and d["initial"]] for q in procs]
        ints = {}
        for name, (size, _, _, init) in self.m.ints.items():
            if size == 1:
                ints[name] = init
            else:
                for i in range(size):
                    ints["%s[%d]" % (name, i)] = init
        for locs in itertools.product(*firsts):
            state = (tuple(locs), tuple(sorted(ints.items())), tuple(Fraction(0) for _ in self.m.clocks))
            if self.invariant_holds(*state):
                out.append(state)
        return out

    def search(self):
        """Returns: whether a goal state is reachable."""
        seen = set(self.initial())
        todo = list(seen)
        while todo:
            state = todo.pop()
            if self.is_goal(state):
                return True
            locs, ints, clocks = state
            nexts = []
            if self.may_delay(locs):
                later = tuple(v + self.step for v in clocks)
                if self.invariant_holds(locs, ints, later):
                    nexts.append((locs, ints, later))
            for t in self.transitions(locs):
                n = self.fire(locs, ints, clocks, t)
                if n is not None:
                    nexts.append(n)
            for n in nexts:
                n = (n[0], n[1], self.cut(n[2]))
                if n not in seen:
                    seen.add(n)
                    todo.append(n)
        return False


def last_valuation(trace, model):
    last = trace[-1]
    locs = tuple(x["location"] for x in last["locations"])
    ints = tuple(sorted((k, v) for k, v in last["integers"].items()))
    delay = Fraction(last.get("delay", 0))
    clocks = tuple(Fraction(last["clocks"][c]) + delay for c in model.clocks)
    return locs, ints, clocks


def option_value(options, *names):
    for k, o in enumerate(options):
        if o in names and k + 1 < len(options):
            return options[k + 1]
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--reach", required=True)
    ap.add_argument("--models", required=True, nargs="+", help="folders to look for the models in")
    ap.add_argument("--grid", type=int, default=4)
    args = ap.parse_args()
    failures = 0
    passed = 0

    def find(name):
        for d in args.models:
            if os.path.exists(os.path.join(d, name)):
                return os.path.join(d, name)
        raise SystemExit("no model " + name)

    for name, model_name, options in rows(CASES):
        path = find(model_name)
        model = Model(open(path).read())
        options = split_options(options)
        text = option_value(options, "-q")
        labels = option_value(options, "-l")
        query = Query(text, model) if text else None
        expect = Explorer(model, query, labels.split(",") if labels else [], "--deadlock" in options,
                          args.grid).search()
        run = subprocess.run([args.reach, "--quiet", "--json", "--trace=concrete"] + options + [path],
                             capture_output=True, text=True)
        key = "DEADLOCK" if "--deadlock" in options else "REACHABLE"
        problem = None
        if run.returncode not in (0, 1):
            problem = "exit %d: %s" % (run.returncode, run.stderr.strip())
        else:
            out = json.loads(run.stdout)
            got = out.get(key)
            if got != expect or run.returncode != int(expect):
                problem = "%s %s (exit %d), the oracle says %s" % (key, got, run.returncode, expect)
            elif expect:
                explorer = Explorer(model, query, labels.split(",") if labels else [], "--deadlock" in options,
                                    args.grid)
                end = last_valuation(out["CONCRETE_TRACE"], model)
                if not explorer.is_goal(end):
                    problem = "the concrete trace ends in %s, which is no goal" % (end,)
        if problem:
            failures += 1
            print("FAIL %s: %s\n  %s" % (name, problem, " ".join([args.reach] + options + [path])))
        else:
            passed += 1

    mutex = find("small/two_mutex.tck")
    for text, message in rows(ERRORS):
        run = subprocess.run([args.reach, "-q", text, mutex], capture_output=True, text=True)
        want = "kelvo-reach: " + message
        if run.returncode != 2 or not run.stderr.startswith(want):
            failures += 1
            print("FAIL query %r: exit %d, %r; wanted %r" % (text, run.returncode, run.stderr.strip(), want))
        else:
            passed += 1
    for text, message in rows(RUN_FAULTS):
        run = subprocess.run([args.reach, "-q", text, mutex], capture_output=True, text=True)
        want = "%s: %s" % (mutex, message)
        if run.returncode != 2 or run.stderr.strip() != want:
            failures += 1
            print("FAIL query %r: exit %d, %r; wanted %r" % (text, run.returncode, run.stderr.strip(), want))
        else:
            passed += 1
    import random
    for model_name, locations, clocks, cells, seed in rows(RANDOM, 5):
        path = find(model_name)
        rnd = random.Random(int(seed))
        for _ in range(RANDOM_FORMULAS):
            text = random_formula(rnd, locations.split(), clocks.split(), [c for c in cells.split() if c != "-"])
            for goal, others in ((["-q", text], QUERY_ABSTRACTIONS), (["--deadlock", "-q", text], DEADLOCK_ABSTRACTIONS)):
                def verdict(options):
                    return subprocess.run([args.reach, "--quiet"] + goal + options + [path],
                                          capture_output=True, text=True).returncode
                exact = verdict(["-e", "none"])
                wrong = [o for o in others if verdict(o) != exact]
                if exact not in (0, 1) or wrong:
                    failures += 1
                    print("FAIL %s %s: exit %d with -e none, not with %s" % (model_name, " ".join(goal), exact, wrong))
                else:
                    passed += 1
    print("%d passed, %d failed" % (passed, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
