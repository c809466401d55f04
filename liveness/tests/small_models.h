// Small models whose verdicts were worked out by hand, shared by the verdict
// table (verdict_test.cpp) and the lasso replay (lasso_test.cpp). Each has
// one clock or more; a model whose answer must not change with --non-zeno
// makes every round of its cycle take time.
#ifndef KELVO_LIVENESS_TESTS_SMALL_MODELS_H
#define KELVO_LIVENESS_TESTS_SMALL_MODELS_H

namespace liveness_test {

struct SmallModel {
    const char* name;
    const char* text;
    const char* labels;  // "" for none
    // The verdicts: nested search (all labels in one state), SCC search
    // (each label on the cycle), and the same with --non-zeno.
    bool ndfs, scc, ndfsNonZeno, sccNonZeno;
};

// clang-format off
const SmallModel SMALL_MODELS[] = {
    // a -> b -> a, x >= 1 on the way in and reset: every round takes time.
    {"timed_cycle", R"(system:timed_cycle
event:tau
clock:1:x
process:P
location:P:a{initial:}
location:P:b{labels:acc}
edge:P:a:b:tau{provided:x>=1 : do:x=0}
edge:P:b:a:tau
)", "acc", true, true, true, true},
    // The untimed graph has the cycle a -> b -> a, but x is never reset:
    // a -> b needs x < 1 and b -> a needs x > 1, so one round is all.
    {"blocked_by_clocks", R"(system:blocked_by_clocks
event:tau
clock:1:x
process:P
location:P:a{initial:}
location:P:b{labels:acc}
edge:P:a:b:tau{provided:x<1}
edge:P:b:a:tau{provided:x>1}
)", "acc", false, false, false, false},
    // Only a Zeno run: x is never reset and a's invariant keeps it <= 1,
    // so the self-loop runs for ever in at most one time unit.
    {"zeno_self_loop", R"(system:zeno_self_loop
event:tau
clock:1:x
process:P
location:P:a{initial: : invariant:x<=1 : labels:acc}
edge:P:a:a:tau
)", "acc", true, true, false, false},
    // A cycle through a committed and an urgent location; Q could loop but
    // is frozen while P is in the committed b. x >= 1 each round.
    {"committed_urgent_cycle", R"(system:committed_urgent_cycle
event:tau
clock:1:x
process:P
location:P:a{initial:}
location:P:b{committed: : labels:acc}
location:P:c{urgent:}
edge:P:a:b:tau{provided:x>=1 : do:x=0}
edge:P:b:c:tau
edge:P:c:a:tau
process:Q
location:Q:q{initial:}
location:Q:r{labels:q_moved}
edge:Q:q:r:tau
)", "acc", true, true, true, true},
    // A cycle of an urgent and a committed location only: no time ever
    // passes on it, so it is Zeno (and the start is urgent too).
    {"still_cycle", R"(system:still_cycle
event:tau
clock:1:x
process:P
location:P:a{initial: : urgent: : labels:acc}
location:P:b{committed:}
edge:P:a:b:tau
edge:P:b:a:tau
)", "acc", true, true, false, false},
    // A strong sync needs Q's e edge, which Q has only once: P's cycle
    // stops after one round.
    {"strong_sync_blocks", R"(system:strong_sync_blocks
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
sync:P@e:Q@e
)", "acc", false, false, false, false},
    // The same with a weak constraint: P goes on alone once Q has no e edge.
    {"weak_sync_goes_on", R"(system:weak_sync_goes_on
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
sync:P@e:Q@e?
)", "acc", true, true, true, true},
    // n counts up to 3 in a, then back to 0 on the way to b: a cycle of
    // five steps with n changing along it.
    {"counter_cycle", R"(system:counter_cycle
event:tau
int:1:0:3:0:n
clock:1:x
process:P
location:P:a{initial:}
location:P:b{labels:acc}
edge:P:a:a:tau{provided:n<3 : do:n=n+1}
edge:P:a:b:tau{provided:n==3&&x>=1 : do:n=0;x=0}
edge:P:b:a:tau
)", "acc", true, true, true, true},
    // n only grows: n = 4 is out of the domain, so the fourth round is disabled.
    {"counter_runs_out", R"(system:counter_runs_out
event:tau
int:1:0:3:0:n
clock:1:x
process:P
location:P:a{initial:}
location:P:b{labels:acc}
edge:P:a:b:tau{provided:x>=1 : do:n=n+1;x=0}
edge:P:b:a:tau
)", "acc", false, false, false, false},
    // Two labels on two states of one cycle: never both in one state.
    {"labels_apart", R"(system:labels_apart
event:tau
clock:1:x
process:P
location:P:a{initial: : labels:l1}
location:P:b{labels:l2}
edge:P:a:b:tau{provided:x>=1 : do:x=0}
edge:P:b:a:tau
)", "l1,l2", false, true, false, true},
    // y is never reset, x every round (after x >= 1): y - x grows by at
    // least 1 a round, so the diagonal guard y - x <= 3 ends the cycle.
    {"diagonal_ends", R"(system:diagonal_ends
event:tau
clock:1:x
clock:1:y
process:P
location:P:a{initial:}
location:P:b{labels:acc}
edge:P:a:b:tau{provided:x>=1 : do:x=0}
edge:P:b:a:tau{provided:y-x<=3}
)", "acc", false, false, false, false},
    // x - y <= 0 always holds (x is reset, y never): the cycle goes on.
    {"diagonal_holds", R"(system:diagonal_holds
event:tau
clock:1:x
clock:1:y
process:P
location:P:a{initial:}
location:P:b{labels:acc}
edge:P:a:b:tau{provided:x>=1&&y<=5 : do:x=0;y=0}
edge:P:b:a:tau{provided:x-y<=0}
)", "acc", true, true, true, true},
    // No labels: is there an infinite run at all? a -> b ends in b.
    {"no_infinite_run", R"(system:no_infinite_run
event:tau
clock:1:x
process:P
location:P:a{initial:}
location:P:b
edge:P:a:b:tau
)", "", false, false, false, false},
};
// clang-format on

}  // namespace liveness_test

#endif  // KELVO_LIVENESS_TESTS_SMALL_MODELS_H
