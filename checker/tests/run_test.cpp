// The driver: the names of the options' values, the soundness rules applied
// when options meet a model, and the resolution of labels.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "run.h"

namespace {

using namespace checker;

// Option names are matched without regard to case, and the name functions give one fixed spelling
// back. "lu+" and "Lu+" both parse to the value printed as "LU+".
TEST(RunNames, ParseAnyCaseAndPrintTheCanonicalName) {
    const struct {
        const char* text;
        const char* name;
    } extrapolations[] = {{"none", "none"}, {"NONE", "none"}, {"m", "M"},    {"M+", "M+"},
                          {"lu", "LU"},     {"lu+", "LU+"},   {"Lu+", "LU+"}};
    // The parsers report success by their return value and write the result through the pointer.
    // `e` starts uninitialised, so the check is an ASSERT: after a failed parse the next line
    // would read an unset value.
    for (const auto& c : extrapolations) {
        Extrapolation e;
        ASSERT_TRUE(parseExtrapolation(c.text, &e)) << c.text;
        EXPECT_STREQ(extrapolationName(e), c.name);
    }
    const struct {
        const char* text;
        Cover cover;
    } covers[] = {{"none", Cover::None}, {"Inclusion", Cover::Inclusion}, {"UNION", Cover::Union}, {"aLu", Cover::ALU}};
    for (const auto& c : covers) {
        Cover v;
        ASSERT_TRUE(parseCover(c.text, &v)) << c.text;
        EXPECT_EQ(v, c.cover);
    }
    // The printed cover names keep their mixed case. "aM" is a name for output only: parseCover
    // refuses "am" below, and this cover comes out of resolve() when aLU is asked for together
    // with M or M+.
    EXPECT_STREQ(coverName(Cover::ALU), "aLU");
    EXPECT_STREQ(coverName(Cover::AM), "aM");
    Order o;
    ASSERT_TRUE(parseOrder("BFS", &o));
    EXPECT_EQ(o, Order::BFS);
    ASSERT_TRUE(parseOrder("Dfs", &o));
    EXPECT_STREQ(orderName(o), "dfs");
    ASSERT_TRUE(parseOrder("RW", &o));
    EXPECT_STREQ(orderName(o), "rw");
    // Known values are set first, so that a parser that writes to its output before it fails shows
    // up in the two checks after the loop.
    Extrapolation e = Extrapolation::M;
    Cover c = Cover::Union;
    // Near misses: a valid name with a character added (LU++, none2), a mere prefix (L), a blank
    // inside (lu +), and a cover name that is printed but not accepted (am). Each must fail in all
    // three parsers.
    for (const char* bad : {"", "LU++", "L", "lu +", "none2", "am"}) {
        EXPECT_FALSE(parseExtrapolation(bad, &e)) << bad;
        EXPECT_FALSE(parseCover(bad, &c)) << bad;
        EXPECT_FALSE(parseOrder(bad, &o)) << bad;
    }
    EXPECT_EQ(e, Extrapolation::M);  // untouched on failure
    EXPECT_EQ(c, Cover::Union);
}

// One clock, compared only with a constant, so no soundness rule stands in the way of
// extrapolation. The labels goal1 and goal2 differ in one character, which the suggestion test
// needs.
const char* const PLAIN =
        "system:s\nevent:t\nclock:1:x\nprocess:P\nlocation:P:p0{initial: : labels: start}\n"
        "location:P:p1{labels: goal1}\nlocation:P:p2{labels: goal2, other}\n"
        "edge:P:p0:p1:t{provided: x > 1}\nedge:P:p1:p2:t\n";
// The guard y - x > 3 bounds the difference of two clocks, which makes it a diagonal constraint.
// The text ends with a newline so that a test can append further declarations.
const char* const DIAGONAL =
        "system:s\nevent:t\nclock:1:x\nclock:1:y\nprocess:P\nlocation:P:p0{initial:}\n"
        "location:P:ok{labels:ok}\nedge:P:p0:ok:t{provided: y - x > 3}\n";

// Each row gives a model with the values of -e and -c, and then either a piece of the expected
// error or the expected plan. In rows with an error, the graph, search and note columns are not
// read.
TEST(RunResolve, SoundnessRulesPickTheAbstractionOrRefuse) {
    const System plain = loadSystem(PLAIN), diagonal = loadSystem(DIAGONAL);
    // A clock assigned from a clock: the diagonal split does not apply.
    const System copy = loadSystem(std::string(DIAGONAL) + "edge:P:p0:p0:t{do: x = y}\n");
    const struct {
        const System* sys;
        const char* e;  // nullptr: no -e
        Cover cover;
        const char* error;  // substring, nullptr: resolves
        // What the successor computation applies to the zones. It is None in each aLU or aM row,
        // where the extrapolation moves to the stored zones instead.
        Extrapolation graph;
        // The cover in the plan, which can differ from the one requested: aLU with M+ resolves to
        // aM, since the bounds are then M bounds.
        Cover search;
        bool note;
    } cases[] = {
            {&plain, nullptr, Cover::Inclusion, nullptr, Extrapolation::LUPlus, Cover::Inclusion, false},
            {&plain, "M", Cover::Union, nullptr, Extrapolation::M, Cover::Union, false},
            {&plain, "LU", Cover::ALU, nullptr, Extrapolation::None, Cover::ALU, false},
            {&plain, nullptr, Cover::ALU, nullptr, Extrapolation::None, Cover::ALU, false},
            {&plain, "M+", Cover::ALU, nullptr, Extrapolation::None, Cover::AM, false},
            {&plain, "M", Cover::AM, nullptr, Extrapolation::None, Cover::AM, false},
            {&plain, "none", Cover::ALU, "-c alu takes its bounds from -e", Extrapolation::None, Cover::ALU, false},
            // Diagonal constraints: extrapolated on split zones, with a note.
            {&diagonal, nullptr, Cover::Inclusion, nullptr, Extrapolation::LUPlus, Cover::Inclusion, true},
            {&diagonal, "none", Cover::None, nullptr, Extrapolation::None, Cover::None, false},
            {&diagonal, "LU+", Cover::Inclusion, nullptr, Extrapolation::LUPlus, Cover::Inclusion, true},
            {&diagonal, "M", Cover::Union, nullptr, Extrapolation::M, Cover::Union, true},
            {&diagonal, nullptr, Cover::ALU, "aLU covering is not sound", Extrapolation::None, Cover::ALU, false},
            // Where the split does not apply: not extrapolated.
            {&copy, nullptr, Cover::Inclusion, nullptr, Extrapolation::None, Cover::Inclusion, true},
            {&copy, "LU+", Cover::Inclusion, "extrapolation LU+ is not sound here", Extrapolation::None,
             Cover::Inclusion, false},
            {&copy, "M", Cover::Union, "extrapolation M is not sound here", Extrapolation::None, Cover::Union, false},
            {&copy, nullptr, Cover::ALU, "aLU covering is not sound", Extrapolation::None, Cover::ALU, false},
    };
    for (const auto& c : cases) {
        RunOptions o;
        // Whether -e was given matters apart from its value. On the copy model the default falls
        // back to no extrapolation with a note, while an explicit LU+ is refused with an error.
        if (c.e) {
            ASSERT_TRUE(parseExtrapolation(c.e, &o.extrapolation));
            o.extrapolationGiven = true;
        }
        o.cover = c.cover;
        const std::string what = std::string(c.sys == &plain ? "plain" : c.sys == &copy ? "copy" : "diagonal") +
                                 " -e " + (c.e ? c.e : "-") +
                                 " -c " + coverName(c.cover);
        if (c.error) {
            try {
                resolve(o, *c.sys);
                // Reached only if resolve() returned normally. ADD_FAILURE records the failure
                // without throwing, so the handler below doesn't see it.
                ADD_FAILURE() << what << ": no error";
            } catch (const OptionError& e) {
                EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << what << ": " << e.what();
                // Faults of the model's diagonals point at the first one.
                EXPECT_EQ(e.at.line != 0, c.sys != &plain) << what;
            }
            continue;
        }
        const Plan plan = resolve(o, *c.sys);
        EXPECT_EQ(plan.extrapolation, c.graph) << what;
        EXPECT_EQ(plan.search.cover, c.search) << what;
        // An ASSERT, because notes[0] is read next and must exist.
        ASSERT_EQ(plan.notes.size(), c.note ? 1u : 0u) << what;
        if (c.note) {
            // The note points at the diagonal constraint even for the copy model, where the
            // assignment x = y on the appended line is what rules the split out.
            EXPECT_EQ(plan.notes[0].position.line, c.sys->firstDiagonal.line);
            EXPECT_EQ(plan.notes[0].severity, Severity::Note);
        }
        // Under aLU and aM the graph's zones are exact and the stored ones
        // extrapolated by -e (LU+ by default).
        const bool abstraction = c.search == Cover::ALU || c.search == Cover::AM;
        // For -e M+ -c alu this means: graph None, cover aM, stored zones extrapolated by M+. With
        // any other cover the stored zones get no extrapolation of their own.
        EXPECT_EQ(plan.search.storedExtrapolation, abstraction ? o.extrapolation : Extrapolation::None) << what;
        // The report names what the search used.
        EXPECT_EQ(plan.settings[0].second, extrapolationName(abstraction ? o.extrapolation : c.graph)) << what;
        // Settings are read by position: 0 is the extrapolation and 2 the cover. The RunCheck test
        // below pins the whole order.
        EXPECT_EQ(plan.settings[2].second, coverName(c.search)) << what;
    }
}

// Two further restrictions. Under --deadlock the default drops from LU+ to M+, and an explicit LU
// or LU+ is refused. A diagonal in the query turns the default off, and refuses an explicit LU as
// well as aLU covering.
TEST(RunResolve, DeadlockTakesOnlyMAbstractionsAndDiagonalQueriesNone) {
    // The model has no constraints of its own, so whatever is refused or weakened here is due to
    // --deadlock or to the query.
    const System plain = loadSystem("system:s\nevent:t\nclock:1:x\nclock:1:y\nprocess:P\nlocation:P:p0{initial:}\n");
    const struct {
        bool deadlock;
        const char* query;
        const char* e;  // nullptr: no -e
        Cover cover;
        const char* error;  // substring, nullptr: resolves
        Extrapolation graph;
        Cover search;
    } cases[] = {
            {true, nullptr, nullptr, Cover::Inclusion, nullptr, Extrapolation::MPlus, Cover::Inclusion},
            {true, nullptr, "M", Cover::Union, nullptr, Extrapolation::M, Cover::Union},
            {true, nullptr, "none", Cover::Inclusion, nullptr, Extrapolation::None, Cover::Inclusion},
            {true, nullptr, nullptr, Cover::ALU, nullptr, Extrapolation::None, Cover::AM},
            {true, nullptr, "LU+", Cover::Inclusion, "--deadlock needs", Extrapolation::None, Cover::Inclusion},
            {true, nullptr, "LU", Cover::ALU, "--deadlock needs", Extrapolation::None, Cover::ALU},
            {false, "x - y > 1", nullptr, Cover::Inclusion, nullptr, Extrapolation::None, Cover::Inclusion},
            {false, "x - y > 1", "LU", Cover::Inclusion, "the query has a diagonal", Extrapolation::None,
             Cover::Inclusion},
            {false, "x - y > 1", nullptr, Cover::ALU, "the query has a diagonal", Extrapolation::None, Cover::ALU},
            {false, "x > 1 && y < 2", nullptr, Cover::Inclusion, nullptr, Extrapolation::LUPlus, Cover::Inclusion},
            {false, "x >", nullptr, Cover::Inclusion, "query:1:4:", Extrapolation::None, Cover::Inclusion},
    };
    for (const auto& c : cases) {
        RunOptions o;
        o.deadlock = c.deadlock;
        if (c.query) {
            o.query = c.query;
            o.haveQuery = true;
        }
        if (c.e) {
            ASSERT_TRUE(parseExtrapolation(c.e, &o.extrapolation));
            o.extrapolationGiven = true;
        }
        o.cover = c.cover;
        const std::string what = std::string(c.deadlock ? "--deadlock" : "") + " -q " + (c.query ? c.query : "-") +
                                 " -e " + (c.e ? c.e : "-") + " -c " + coverName(c.cover);
        // The query is parsed within resolve(), so a syntax error arrives as an OptionError too.
        // For "x >", three characters long, the position 1:4 is the column just past the end.
        if (c.error) {
            try {
                resolve(o, plain);
                ADD_FAILURE() << what << ": no error";
            } catch (const OptionError& e) {
                EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << what << ": " << e.what();
            }
            continue;
        }
        const Plan plan = resolve(o, plain);
        EXPECT_EQ(plan.extrapolation, c.graph) << what;
        EXPECT_EQ(plan.search.cover, c.search) << what;
        // --deadlock and the query each add one test to the search. Every row sets exactly one of
        // them, so the count is 1 throughout.
        EXPECT_EQ(plan.search.tests.size(), (size_t)c.deadlock + (c.query != nullptr)) << what;
    }
}

TEST(RunResolve, UnknownLabelIsAnErrorNamingTheClosestLabels) {
    const System sys = loadSystem(PLAIN);
    // Commas and colons both separate labels, blanks around a label are dropped, and the repeated
    // goal1 yields a single id.
    EXPECT_EQ(resolveLabels(" goal1 ,goal2:goal1", sys), (std::vector<uint32_t>{(uint32_t)sys.labelId("goal1"),
                                                                                (uint32_t)sys.labelId("goal2")}));
    // A list of nothing but separators and blanks names no label, and that is no error.
    EXPECT_TRUE(resolveLabels(",, ", sys).empty());
    // The whole message is compared. goal3 is one character away from both goal1 and goal2, so
    // both are offered; strat is start with two letters swapped; Goal1 fails because labels,
    // unlike option names, are case-sensitive.
    const struct {
        const char* list;
        const char* message;
    } cases[] = {
            {"goal3", "no location carries the label 'goal3' (did you mean 'goal1' or 'goal2'?)"},
            {"goal1,strat", "no location carries the label 'strat' (did you mean 'start'?)"},
            {"Goal1", "no location carries the label 'Goal1' (did you mean 'goal1'?)"},
    };
    for (const auto& c : cases) {
        try {
            resolveLabels(c.list, sys);
            ADD_FAILURE() << c.list << ": no error";
        } catch (const OptionError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    try {
        // With no labels in the model there is nothing to suggest, and the message says so
        // instead.
        resolveLabels("x", loadSystem("system:s\nprocess:P\nlocation:P:a{initial:}\n"));
        ADD_FAILURE();
    } catch (const OptionError& e) {
        EXPECT_EQ(std::string(e.what()), "no location carries the label 'x' (the model has no labels)");
    }
}

TEST(RunCheck, RunsTheResolvedSearchAndReportsItsSettings) {
    const System sys = loadSystem(PLAIN);
    RunOptions o;
    o.labels = "goal2";
    o.haveLabels = true;
    ASSERT_TRUE(parseCover("alu", &o.cover));
    // This overload takes the options and resolves them itself; the last test passes a Plan that
    // it has resolved and altered.
    const CheckRun run = runCheck(sys, o);
    EXPECT_TRUE(run.stats.reachable);
    // goal2 is carried only by p2, the end of the chain p0, p1, p2, so all three states are
    // visited before it is found.
    EXPECT_EQ(run.stats.visited, 3u);
    EXPECT_TRUE(run.search->OK());
    // LU+ is reported although the graph's own zones stay exact under aLU: the setting names the
    // extrapolation of the stored zones.
    EXPECT_EQ(run.settings, (Settings{{"EXTRAPOLATION", "LU+"},
                                      {"CLOCK_BOUNDS", "local"},
                                      {"COVER", "aLU"},
                                      {"SEARCH", "bfs"}}));
}

// Takes a path from the source root. A file that can't be opened gives an empty string rather than
// an error, so the caller has to check for that.
std::string readModel(const std::string& path) {
    std::ifstream in(std::string(CHECKER_TEST_DIR) + "/../../" + path);
    std::ostringstream b;
    b << in.rdbuf();
    return b.str();
}

// aLU and aM covering as -c alu runs it (exact successors, the stored zones
// extrapolated) against the same covering on exact zones only and on zones
// all extrapolated by the graph: the abstraction of an extrapolated zone is
// the abstraction of the exact zone, so every decision, hence every count,
// is the same (run.cpp argues it). Under each search order, since the
// argument holds node by node.
TEST(RunCheck, AluCoveringGivesTheSameCountsOnExtrapolatedAndExactZones) {
    const struct {
        const char* path;
        const char* labels;
    } models[] = {{"examples/models/fischer_6.tck", "cs1,cs2"},
                  {"examples/models/csmacd_4.tck", ""},
                  {"examples/models/train_gate_4.tck", ""},
                  {"checker/tests/fischer_3_broken.tck", "cs1,cs2"}};
    for (const auto& m : models) {
        const std::string text = readModel(m.path);
        ASSERT_FALSE(text.empty()) << m.path;
        const System sys = loadSystem(text);
        // "none" is left out because resolve() refuses it with aLU. Four extrapolations and three
        // orders make 12 combinations for each model, each searched three times.
        for (const char* e : {"LU+", "LU", "M+", "M"})
            for (Order order : {Order::BFS, Order::DFS, Order::RW}) {
                RunOptions o;
                ASSERT_TRUE(parseExtrapolation(e, &o.extrapolation));
                o.extrapolationGiven = true;
                // Always requested as aLU; for M and M+ resolve() turns it into aM, so the loop
                // exercises both coverings.
                o.cover = Cover::ALU;
                o.order = order;
                o.labels = m.labels;
                // An empty list must leave haveLabels false, so that the run has no label target
                // at all.
                o.haveLabels = m.labels[0] != '\0';
                // As resolved: exact successors, the stored zones extrapolated.
                const Plan plan = resolve(o, sys);
                // These two checks establish what the comparison rests on: the resolved plan
                // differs from `exact` only in the stored extrapolation, and from `graph` in where
                // the extrapolation is applied.
                ASSERT_EQ(plan.extrapolation, Extrapolation::None);
                ASSERT_EQ(plan.search.storedExtrapolation, o.extrapolation);
                // Every zone exact; every zone extrapolated by the graph.
                Plan exact = plan, graph = plan;
                // Both copies drop the extrapolation of stored zones. `graph` then gets it back on
                // the successors, so that no variant extrapolates in both places.
                exact.search.storedExtrapolation = graph.search.storedExtrapolation = Extrapolation::None;
                graph.extrapolation = o.extrapolation;
                const CheckRun a = runCheck(sys, plan), b = runCheck(sys, exact), c = runCheck(sys, graph);
                const std::string what = std::string(m.path) + " -e " + e + " -s " + orderName(order);
                for (const CheckRun* other : {&b, &c}) {
                    // The verdict alone would hide a covering decision that differs without
                    // changing the answer; the counts of visited, stored and covered states and of
                    // transitions expose it.
                    EXPECT_EQ(a.stats.reachable, other->stats.reachable) << what;
                    EXPECT_EQ(a.stats.visited, other->stats.visited) << what;
                    EXPECT_EQ(a.stats.stored, other->stats.stored) << what;
                    EXPECT_EQ(a.stats.covered, other->stats.covered) << what;
                    EXPECT_EQ(a.stats.transitions, other->stats.transitions) << what;
                }
                EXPECT_TRUE(a.search->OK()) << what;
            }
    }
}

}  // namespace
