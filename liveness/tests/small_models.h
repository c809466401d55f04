// Small models whose verdicts were worked out by hand, shared by the verdict
// table (verdict_test.cpp) and the lasso replay (lasso_test.cpp). Each has
// one clock or more; a model whose answer must not change with --non-zeno
// makes every round of its cycle take time.
#ifndef KELVO_LIVENESS_TESTS_SMALL_MODELS_H
#define KELVO_LIVENESS_TESTS_SMALL_MODELS_H

#include <string>
#include <vector>

namespace liveness_test {

struct SmallModel {
    std::string name;
    std::string text;
    std::string labels;  // "" for none
    // The verdicts: nested search (all labels in one state), SCC search
    // (each label on the cycle), and the same with --non-zeno.
    bool ndfs, scc, ndfsNonZeno, sccNonZeno;
};

// The text of the model name with the event tau, the declarations decls
// (lines, before the process) and one process P with the given locations
// and edges, each written as after "location:P:" and "edge:P:".
inline std::string processP(const std::string& name, const std::vector<std::string>& decls,
                            const std::vector<std::string>& locations, const std::vector<std::string>& edges) {
    std::string text = "system:" + name + "\nevent:tau\n";
    for (const std::string& d : decls) text += d + "\n";
    text += "process:P\n";
    for (const std::string& l : locations) text += "location:P:" + l + "\n";
    for (const std::string& e : edges) text += "edge:P:" + e + "\n";
    return text;
}

// P's cycle p0 -e-> p1 -f-> p0 (x >= 1 each round) with e synchronised with
// Q, which has one e edge: strongly, or weakly on Q's side.
inline std::string syncedCycle(const std::string& name, bool weak) {
    return "system:" + name + R"(
event:e
event:f
clock:1:x
process:P
location:P:p0{initial:}
location:P:p1{labels:acc}
edge:P:p0:p1:e{provided:x>=1 : do:x=0}
edge:P:p1:p0:f
process:Q
location:Q:q0{initial:}
location:Q:q1
edge:Q:q0:q1:e
sync:P@e:Q@e)" + (weak ? "?\n" : "\n");
}

// The table; a row's name is its model's system name.
inline const std::vector<SmallModel>& smallModels() {
    const std::vector<std::string> ab = {"a{initial:}", "b{labels:acc}"};
    const std::vector<std::string> x = {"clock:1:x"}, xy = {"clock:1:x", "clock:1:y"};
    const std::vector<std::string> n = {"int:1:0:3:0:n", "clock:1:x"};
    // clang-format off
    static const std::vector<SmallModel> models = {
        // a -> b -> a, x >= 1 on the way in and reset: every round takes time.
        {"timed_cycle", processP("timed_cycle", x, ab, {"a:b:tau{provided:x>=1 : do:x=0}", "b:a:tau"}),
         "acc", true, true, true, true},
        // The untimed graph has the cycle a -> b -> a, but x is never reset:
        // a -> b needs x < 1 and b -> a needs x > 1, so one round is all.
        {"blocked_by_clocks", processP("blocked_by_clocks", x, ab, {"a:b:tau{provided:x<1}", "b:a:tau{provided:x>1}"}),
         "acc", false, false, false, false},
        // Only a Zeno run: x is never reset and a's invariant keeps it <= 1,
        // so the self-loop runs for ever in at most one time unit.
        {"zeno_self_loop", processP("zeno_self_loop", x, {"a{initial: : invariant:x<=1 : labels:acc}"}, {"a:a:tau"}),
         "acc", true, true, false, false},
        // A cycle through a committed and an urgent location; Q could loop but
        // is frozen while P is in the committed b. x >= 1 each round.
        {"committed_urgent_cycle",
         processP("committed_urgent_cycle", x, {"a{initial:}", "b{committed: : labels:acc}", "c{urgent:}"},
                  {"a:b:tau{provided:x>=1 : do:x=0}", "b:c:tau", "c:a:tau"}) +
             "process:Q\nlocation:Q:q{initial:}\nlocation:Q:r{labels:q_moved}\nedge:Q:q:r:tau\n",
         "acc", true, true, true, true},
        // A cycle of an urgent and a committed location only: no time ever
        // passes on it, so it is Zeno (and the start is urgent too).
        {"still_cycle",
         processP("still_cycle", x, {"a{initial: : urgent: : labels:acc}", "b{committed:}"}, {"a:b:tau", "b:a:tau"}),
         "acc", true, true, false, false},
        // A strong sync needs Q's e edge, which Q has only once: P's cycle
        // stops after one round.
        {"strong_sync_blocks", syncedCycle("strong_sync_blocks", false), "acc", false, false, false, false},
        // The same with a weak constraint: P goes on alone once Q has no e edge.
        {"weak_sync_goes_on", syncedCycle("weak_sync_goes_on", true), "acc", true, true, true, true},
        // n counts up to 3 in a, then back to 0 on the way to b: a cycle of
        // five steps with n changing along it.
        {"counter_cycle",
         processP("counter_cycle", n, ab,
                  {"a:a:tau{provided:n<3 : do:n=n+1}", "a:b:tau{provided:n==3&&x>=1 : do:n=0;x=0}", "b:a:tau"}),
         "acc", true, true, true, true},
        // n only grows: n = 4 is out of the domain, so the fourth round is disabled.
        {"counter_runs_out", processP("counter_runs_out", n, ab, {"a:b:tau{provided:x>=1 : do:n=n+1;x=0}", "b:a:tau"}),
         "acc", false, false, false, false},
        // Two labels on two states of one cycle: never both in one state.
        {"labels_apart",
         processP("labels_apart", x, {"a{initial: : labels:l1}", "b{labels:l2}"},
                  {"a:b:tau{provided:x>=1 : do:x=0}", "b:a:tau"}),
         "l1,l2", false, true, false, true},
        // y is never reset, x every round (after x >= 1): y - x grows by at
        // least 1 a round, so the diagonal guard y - x <= 3 ends the cycle.
        {"diagonal_ends",
         processP("diagonal_ends", xy, ab, {"a:b:tau{provided:x>=1 : do:x=0}", "b:a:tau{provided:y-x<=3}"}),
         "acc", false, false, false, false},
        // Both clocks are reset together, so x - y <= 0 always holds: the
        // cycle goes on.
        {"diagonal_holds",
         processP("diagonal_holds", xy, ab, {"a:b:tau{provided:x>=1&&y<=5 : do:x=0;y=0}", "b:a:tau{provided:x-y<=0}"}),
         "acc", true, true, true, true},
        // No labels: is there an infinite run at all? a -> b ends in b.
        {"no_infinite_run", processP("no_infinite_run", x, {"a{initial:}", "b"}, {"a:b:tau"}),
         "", false, false, false, false},
    };
    // clang-format on
    return models;
}

}  // namespace liveness_test

#endif  // KELVO_LIVENESS_TESTS_SMALL_MODELS_H
