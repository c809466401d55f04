// Concrete runs: exact rationals, the backward choice of valuations on clock
// runs written by hand and drawn at random (each result checked by this
// test's own replay of the clock semantics), and the replay on models.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "concrete_trace.h"
#include "discrete_semantics.h"
#include "model_error.h"
#include "system.h"
#include "trace_report.h"

namespace {

using namespace checker;

// Results print in lowest terms with the sign on the numerator, so 6/-4 prints as -3/2, and a
// whole number prints without a denominator.
TEST(Rational, ExactArithmetic) {
    EXPECT_EQ(Rational::of(6, -4).text(), "-3/2");
    EXPECT_EQ((Rational::of(1, 2) + Rational::of(1, 3)).text(), "5/6");
    EXPECT_EQ((Rational::of(1, 2) - Rational::of(1, 2)).text(), "0");
    EXPECT_EQ((Rational::of(2, 3) * Rational::of(9, 4)).text(), "3/2");
    EXPECT_EQ((Rational::of(2, 3) / Rational::of(-4, 3)).text(), "-1/2");
    // Floor rounds toward minus infinity, so -3/2 gives -2, where C++ integer division would
    // truncate to -1.
    EXPECT_EQ(Rational::of(-3, 2).floor(), -2);
    EXPECT_EQ(Rational::of(3, 2).floor(), 1);
    EXPECT_EQ(Rational(-4).floor(), -4);
    EXPECT_TRUE(Rational::of(2, 3) < Rational::of(3, 4));
    // Over the common denominator 12 this compares -8 with -9, so -2/3 is the larger one and the
    // order of the positive pair above is reversed.
    EXPECT_FALSE(Rational::of(-2, 3) < Rational::of(-3, 4));
    EXPECT_THROW(Rational::of(1, 0), std::domain_error);
    EXPECT_THROW(Rational(INT64_MAX) + 1, std::overflow_error);
    // INT64_MAX / 2 + 1 is 2^62 and still fits; doubling it gives 2^63, one past the largest
    // value, and must throw rather than wrap.
    EXPECT_THROW(Rational(INT64_MAX / 2 + 1) * 2, std::overflow_error);
}

using Values = std::vector<Rational>;

// Says clock i minus clock j is at most v. Index 0 is the reference that stays 0, so le(1, 0, 3)
// is x1 <= 3 and le(0, 1, -3) is 0 - x1 <= -3, that is x1 >= 3.
constraint_t le(uint32_t i, uint32_t j, int32_t v) { return constraint_make(i, j, encb_make(v, 0)); }
constraint_t lt(uint32_t i, uint32_t j, int32_t v) { return constraint_make(i, j, encb_make(v, 1)); }

// Needs v[0] to be 0, because bounds on a single clock are differences with index 0. An empty list
// holds for any values.
bool satisfies(const Values& v, const std::vector<constraint_t>& cs) {
    for (const constraint_t& c : cs) {
        const Rational d = v[c.i] - v[c.j];
        if (encb_isStrict(c.bound) ? !(d < encb_value(c.bound)) : !(d <= encb_value(c.bound))) return false;
    }
    return true;
}

// This test's replay of the clock semantics: "" or the first fault.
std::string check(const ClockRun& run, const ConcreteRun& c, const std::vector<constraint_t>* goal) {
    const size_t n = run.steps.size();
    // A run of n steps passes through n + 1 states, each with its entry values and its delay, the
    // last state included. The indexing below relies on these lengths.
    if (c.entry.size() != n + 1 || c.delay.size() != n + 1) return "lengths";
    Values u(run.dim, Rational(0));
    for (size_t k = 0; k <= n; ++k) {
        // u is computed here from the steps alone, so the entry values of the run are compared
        // with it and never used to continue the replay.
        if (c.entry[k] != u) return "entry " + std::to_string(k);
        const Rational d = c.delay[k];
        // State k > 0 is the target of steps[k - 1], which holds its delay flag and invariant;
        // only state 0 takes them from the run itself.
        const bool delays = k == 0 ? run.initialDelays : run.steps[k - 1].targetDelays;
        const std::vector<constraint_t>& inv = k == 0 ? run.initialInvariant : run.steps[k - 1].invariant;
        if (d < 0 || (!delays && d != 0)) return "delay " + std::to_string(k);
        Values w = u;
        for (uint32_t i = 1; i < run.dim; ++i) w[i] = w[i] + d;
        // Checking both ends of the delay is enough: single-clock values only grow while
        // differences between clocks stay the same, so bounds that hold at both ends hold at every
        // moment between.
        if (!satisfies(u, inv) || !satisfies(w, inv)) return "invariant " + std::to_string(k);
        // The last state has no step leaving it, so the goal is tested on the values after its
        // delay. A null goal asks for nothing.
        if (k == n) return goal && !satisfies(w, *goal) ? "goal" : "";
        const ClockStep& s = run.steps[k];
        if (!satisfies(w, s.guard)) return "guard " + std::to_string(k + 1);
        // Assignments take effect one after another on w. With x1 = 3, {2, 1, 1} then {1, 0, 0}
        // leaves x2 = 4 and x1 = 0; in the other order x2 would be 1. A source index of 0 assigns
        // the constant, since w[0] is 0.
        for (const ClockAssign& a : s.assigns) {
            w[a.x] = w[a.y] + a.value;
            if (w[a.x] < 0) return "negative clock " + std::to_string(k + 1);
        }
        u = w;
    }
    return "";
}

std::string text(const Values& v) {
    std::string t;
    // Index 0 is the reference, not a clock, so printing starts at 1.
    for (size_t i = 1; i < v.size(); ++i) t += (i > 1 ? " " : "") + v[i].text();
    return t;
}

// Clocks x = 1, y = 2. Step 1: 0 < x < 1, y = 0; step 2: 1 < x < 2, y < 1.
// No integer valuation runs it, nor one of halves; quarters do. The
// retiming waits least; the backward choice starts from the last zone.
TEST(ConcreteRun, StrictGuardsGetFractionsOfOneGrid) {
    ClockRun run;
    run.dim = 3;
    // x lies strictly between 0 and 1 and y is reset. If x is 1/2 here, the next delay d needs 1/2
    // + d > 1 and d < 1, so d lies strictly between 1/2 and 1, and 3/4 fits where no multiple of
    // 1/2 does.
    run.steps.push_back({{lt(0, 1, 0), lt(1, 0, 1)}, {{2, 0, 0}}, {}, true});
    run.steps.push_back({{lt(0, 1, -1), lt(1, 0, 2), lt(2, 0, 1)}, {}, {}, true});
    struct Expected {
        ConcreteRun c;
        const char* delays;
        const char* last;
    } expected[] = {
        {concreteRun(run), "1/2 3/4 0", "5/4 3/4"},
        {backwardConcreteRun(run), "1/2 3/4 3/4", "2 3/2"},
    };
    for (const Expected& e : expected) {
        EXPECT_EQ(check(run, e.c, nullptr), "");
        ASSERT_EQ(e.c.delay.size(), 3u);
        // The leading 0 fills the reference slot that text skips, so all three delays are printed.
        EXPECT_EQ(text({Rational(0), e.c.delay[0], e.c.delay[1], e.c.delay[2]}), e.delays);
        EXPECT_EQ(text(e.c.entry[1]), "1/2 0");
        // The forward run ends at x = 1/2 + 3/4 = 5/4 and y = 3/4 with no last delay; the backward
        // one waits 3/4 more, giving 2 and 3/2.
        EXPECT_EQ(text(e.c.afterDelay(2)), e.last);
    }
}

TEST(ConcreteRun, HandWrittenRuns) {
    struct Case {
        const char* name;
        // The braces below give the dimension, the initial invariant, whether the initial state
        // may delay, and the steps; a step is its guard, assignments, invariant and whether its
        // target may delay. An assignment {1, 2, -2} is x1 := x2 - 2.
        ClockRun run;
        std::vector<constraint_t> goal;  // empty: the whole last zone
        bool exists;
    } cases[] = {
        {"no clocks, no steps", {1, {}, true, {}}, {}, true},
        {"an invariant with a later guard at its end",
         {2, {le(1, 0, 3)}, true, {{{le(0, 1, -3)}, {{1, 0, 0}}, {le(1, 0, 0)}, false}}}, {}, true},
        {"no time in a state that cannot delay",
         {2, {}, false, {{{lt(0, 1, 0)}, {}, {}, true}}}, {}, false},
        {"a copy with a negative offset needs the source past it",
         {3, {}, true, {{{}, {{1, 2, -2}}, {}, false}, {{le(1, 0, 0)}, {}, {}, true}}}, {}, true},
        {"a copy, then its source reset",
         {3, {}, true, {{{le(1, 0, 5)}, {{2, 1, 1}, {1, 0, 0}}, {}, true}, {{le(0, 2, -4), le(2, 0, 4)}, {}, {}, true}}},
         {}, true},
        {"a goal inside the last zone",
         {3, {}, true, {{{le(1, 0, 2)}, {{2, 0, 0}}, {}, true}}}, {lt(0, 1, -7), le(1, 2, 2)}, true},
        {"a goal outside the last zone", {3, {}, true, {{{le(1, 0, 2)}, {{2, 0, 0}}, {le(1, 0, 3)}, true}}},
         {le(0, 1, -4)}, false},
        {"an increment", {2, {}, true, {{{le(0, 1, -1), le(1, 0, 1)}, {{1, 1, 3}}, {le(0, 1, -4), le(1, 0, 4)}, false}}},
         {}, true},
    };
    for (Case& c : cases) {
        dbm::dbm_t goal(c.run.dim);
        goal.setInit();
        for (const constraint_t& g : c.goal) (void)goal.constrain(g);
        // An empty goal is passed as null, while check gets the empty list, which any values
        // satisfy.
        const dbm::dbm_t* g = c.goal.empty() ? nullptr : &goal;
        if (!c.exists) {
            EXPECT_THROW(concreteRun(c.run, g), std::logic_error) << c.name;
            continue;
        }
        EXPECT_EQ(check(c.run, concreteRun(c.run, g), &c.goal), "") << c.name;
        EXPECT_EQ(check(c.run, backwardConcreteRun(c.run, g), &c.goal), "") << c.name;
    }
}

// Whether the zone graph runs run (into goal): the exact zones stay non-empty.
bool zonesRun(const ClockRun& run, const std::vector<constraint_t>& goal) {
    dbm::dbm_t z(run.dim);
    z.setZero();
    // The invariant is applied before the delay, since the entry values must meet it, and again
    // after it, since up removes the upper bounds. Without the first pass a state entered outside
    // its invariant could be taken for a valid one.
    auto finish = [&](const std::vector<constraint_t>& inv, bool delays) {
        for (const constraint_t& c : inv) (void)z.constrain(c);
        if (delays) z.up();
        for (const constraint_t& c : inv) (void)z.constrain(c);
    };
    finish(run.initialInvariant, run.initialDelays);
    for (const ClockStep& s : run.steps) {
        for (const constraint_t& c : s.guard) (void)z.constrain(c);
        for (const ClockAssign& a : s.assigns) {
            // A copy with a negative offset must not make a clock negative: x := y - 2 first
            // requires 0 - y <= -2, that is y >= 2. This comes before the update, which may
            // overwrite y itself when x and y are the same clock. It matches the negative-clock
            // fault of check.
            if (a.y != 0 && a.value < 0) (void)z.constrain(constraint_make(0, a.y, encb_make(a.value, 0)));
            if (a.y == 0)
                z.updateValue(a.x, a.value);
            else
                z.update(a.x, a.y, a.value);
        }
        finish(s.invariant, s.targetDelays);
    }
    for (const constraint_t& c : goal) (void)z.constrain(c);
    return !z.isEmpty();
}

// Random runs over three clocks: a concrete run comes out exactly when the
// zones say one exists, and it replays, by either choice.
TEST(ConcreteRun, RandomRunsReplayWheneverTheZonesRun) {
    // The fixed seed repeats the same draw on each run with one standard library; the
    // distribution's mapping may differ between libraries.
    std::mt19937 rng(7);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto constraint = [&]() {
        const uint32_t x = (uint32_t)pick(1, 3), y = (uint32_t)pick(0, 3);
        const bool strict = pick(0, 1);
        // Equal indices would compare a clock with itself, so that draw becomes a plain upper or
        // lower bound instead. The lower bound negates its value: 0 - x <= -4 means x >= 4.
        if (y == x || pick(0, 2) == 0) return pick(0, 1) ? constraint_make(x, 0, encb_make(pick(0, 6), strict))
                                                          : constraint_make(0, x, encb_make(-pick(0, 6), strict));
        // With y = 0 this is an upper bound that can be negative, which no clock value meets, so
        // some draws have no run on purpose of the comparison below.
        return constraint_make(x, y, encb_make(pick(-3, 3), strict));
    };
    auto constraints = [&](int most) {
        std::vector<constraint_t> cs;
        for (int k = pick(0, most); k > 0; --k) cs.push_back(constraint());
        return cs;
    };
    int ran = 0, fractional = 0;
    for (int round = 0; round < 20000; ++round) {
        ClockRun run;
        run.dim = 4;
        run.initialInvariant = constraints(1);
        run.initialDelays = pick(0, 5) != 0;
        for (int k = pick(1, 6); k > 0; --k) {
            ClockStep s;
            s.guard = constraints(2);
            for (int a = pick(0, 2); a > 0; --a) {
                const uint32_t x = (uint32_t)pick(1, 3), y = (uint32_t)pick(0, 3);
                // Constants are never negative, but copies may have offsets down to -2, so the
                // rule against negative clocks is exercised too.
                s.assigns.push_back({x, y, y == 0 ? pick(0, 2) : pick(-2, 2)});
            }
            s.invariant = constraints(1);
            s.targetDelays = pick(0, 5) != 0;
            run.steps.push_back(s);
        }
        const std::vector<constraint_t> goal = pick(0, 2) ? std::vector<constraint_t>() : constraints(2);
        dbm::dbm_t goalZone(run.dim);
        goalZone.setInit();
        for (const constraint_t& g : goal) (void)goalZone.constrain(g);
        // The zones decide which outcome is expected: if they become empty, both choices must
        // throw, otherwise both must give a run that replays.
        if (!zonesRun(run, goal)) {
            EXPECT_THROW(concreteRun(run, &goalZone), std::logic_error) << round;
            EXPECT_THROW(backwardConcreteRun(run, &goalZone), std::logic_error) << round;
            continue;
        }
        ++ran;
        const ConcreteRun c = concreteRun(run, &goalZone);
        ASSERT_EQ(check(run, c, &goal), "") << round;
        ASSERT_EQ(check(run, backwardConcreteRun(run, &goalZone), &goal), "") << round;
        for (const Rational& d : c.delay) fractional += !d.isInteger();
    }
    // The draw must reach both kinds of run to mean anything.
    EXPECT_GT(ran, 2000);
    // Guards that whole-number delays alone could satisfy would leave the fractional choice
    // untested; the count covers the delays of concreteRun only.
    EXPECT_GT(fractional, 20);
}

// Two processes on shared clocks and an integer: P counts n up under
// x < 1 guards, Q waits for n == 2 and y > 1.
const char* const kModel =
        "system:s\n"
        "event:a\nevent:b\n"
        "clock:1:x\nclock:1:y\n"
        "int:1:0:3:0:n\n"
        "process:P\n"
        "location:P:p0{initial: : invariant: x <= 1}\n"
        "location:P:p1{committed:}\n"
        "edge:P:p0:p1:a{provided: 0 < x && x < 1 : do: n = n + 1; x = 0}\n"
        "edge:P:p1:p0:a{do: y = x + 1}\n"
        "process:Q\n"
        "location:Q:q0{initial:}\n"
        "location:Q:q1{labels: done}\n"
        "edge:Q:q0:q1:b{provided: n == 2 && y > 1 && y - x < 2}\n";

// Follows the transitions from the initial state with the model's code.
DiscreteRun follow(const System& sys, const std::vector<std::vector<uint32_t>>& transitions) {
    // Each computed target becomes the source of the next transition, so the run has one more
    // state than transitions. A refused transition is recorded as a test failure, but the loop
    // goes on.
    DiscreteSemantics d(sys);
    DiscreteRun run;
    std::vector<int32_t> initial;
    d.initialStates(initial);
    run.states.push_back(initial);
    MachineBuffers step, inv;
    for (const std::vector<uint32_t>& t : transitions) {
        std::vector<int32_t> target(d.stateSize());
        EXPECT_TRUE(d.guards(run.states.back().data(), t.data(), (uint32_t)t.size(), step));
        EXPECT_TRUE(d.update(run.states.back().data(), t.data(), (uint32_t)t.size(), target.data(), step, inv));
        run.states.push_back(target);
        run.transitions.push_back(t);
    }
    return run;
}

TEST(Replay, AcceptsTheChosenRunAndNamesEachKindOfFault) {
    const System sys = loadSystem(kModel);
    // edges: 0 p0->p1, 1 p1->p0, 2 q0->q1
    const DiscreteRun run = follow(sys, {{0}, {1}, {0}, {1}, {2}});
    const ConcreteRun good = concreteRun(clockRunOf(sys, run));
    ASSERT_EQ(replay(sys, run, good), "");
    // The first entry of a state is P's location, so states 1 and 3, where P is in p1, must have
    // delay 0.
    for (size_t k = 0; k < good.delay.size(); ++k)
        if (sys.locations[run.states[k][0]].committed) {
            EXPECT_EQ(good.delay[k], 0) << k;
        }

    struct Fault {
        const char* expected;
        // Each function spoils one thing in fresh copies of the good run, so the expected message
        // can be put down to that change alone.
        void (*spoil)(DiscreteRun&, ConcreteRun&);
    } faults[] = {
        {"state 1: time passes in a committed or urgent location", [](DiscreteRun&, ConcreteRun& c) {
             c.delay[1] = Rational::of(1, 4);
         }},
        {"step 1: the clock guards do not hold at the clock values", [](DiscreteRun&, ConcreteRun& c) {
             // A delay of 1 makes x = 1, which the invariant x <= 1 allows but the guard x < 1
             // does not. The delay of 2 in the next case already breaks the invariant.
             c.delay[0] = 1;
         }},
        {"state 0: the invariants do not hold at the clock values", [](DiscreteRun&, ConcreteRun& c) {
             c.delay[0] = 2;
         }},
        {"step 2: the clock assignments give other values", [](DiscreteRun&, ConcreteRun& c) {
             // Clock 2 is y, which step 2 sets to x + 1 = 1; the spoiled entry claims 2.
             c.entry[2][2] = c.entry[2][2] + 1;
         }},
        {"step 1: not a transition of its source state", [](DiscreteRun& r, ConcreteRun&) {
             r.transitions[0] = {1};
         }},
        {"step 1: the update leads to another discrete state", [](DiscreteRun& r, ConcreteRun&) {
             // Entry 2 of a state is n, after the two locations; step 1 raises it from 0 to 1, so
             // 0 is not what the update gives.
             r.states[1][2] = 0;
         }},
        {"state 0: the clocks do not start at 0", [](DiscreteRun&, ConcreteRun& c) {
             c.entry[0][1] = Rational::of(1, 2);
         }},
    };
    for (const Fault& f : faults) {
        DiscreteRun r = run;
        ConcreteRun c = good;
        f.spoil(r, c);
        EXPECT_EQ(replay(sys, r, c), f.expected);
    }

    // Q's guard wants n == 2 and n starts at 0.
    DiscreteRun early;
    // Both states are the initial one, except that Q has moved. With all clocks at 0 the guard y >
    // 1 fails as well, so the expected message also fixes that integer guards are reported first.
    early.states = {run.states[0], run.states[0]};
    early.states[1][1] = 3;  // Q:q1
    early.transitions = {{2}};
    ConcreteRun zero;
    zero.entry.assign(2, Values(sys.dim, Rational(0)));
    zero.delay.assign(2, Rational(0));
    EXPECT_EQ(replay(sys, early, zero), "step 1: the integer guards do not hold");
}

TEST(Replay, ClockRunOfRefusesARunTheModelDoesNotHave) {
    const System sys = loadSystem(kModel);
    DiscreteRun run = follow(sys, {{0}, {1}});
    // The two steps raise n once, to 1, so a recorded 3 disagrees with the model's update.
    run.states[2][2] = 3;
    EXPECT_THROW(clockRunOf(sys, run), std::logic_error);
    run = follow(sys, {{0}, {1}});
    run.transitions.push_back({2});  // n is 1: Q's guard fails
    // Repeating the last state keeps one more state than transitions, so the lengths still agree.
    run.states.push_back(run.states.back());
    EXPECT_THROW(clockRunOf(sys, run), std::logic_error);
    // The report turns it into an internal error of the run, never a trace.
    try {
        (void)replayedConcreteRun(sys, run);
        ADD_FAILURE() << "no error";
    } catch (const RunError& e) {
        // rfind with position 0 can match only at the start, so this tests for the prefix and
        // leaves the rest of the message open.
        EXPECT_EQ(std::string(e.what()).rfind("internal error: ", 0), 0u) << e.what();
    }
}

}  // namespace
