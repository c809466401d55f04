// End-to-end checks of the semantics on small models whose state spaces are
// worked out by hand, and of the command line's contract.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "dbm/allocator.h"
#include "model_error.h"
#include "run.h"
#include "system.h"

namespace {

using namespace checker;

// The figures of one search that the tests compare. reach fills it by position, so the order of
// the fields matters.
struct Outcome {
    bool reachable;
    uint64_t visited, stored, transitions;
};

Outcome reach(const std::string& text, const std::vector<std::string>& labels,
              Extrapolation e = Extrapolation::LUPlus, Cover c = Cover::Inclusion, bool global = false,
              Order order = Order::BFS) {
    const System sys = loadSystem(text);
    RunOptions o;
    // The default stands for no -e: a model with diagonal constraints then
    // gets none, as on the command line.
    o.extrapolation = e;
    o.extrapolationGiven = e != Extrapolation::LUPlus;
    o.cover = c;
    o.globalBounds = global;
    o.order = order;
    o.haveLabels = true;
    for (const std::string& l : labels) o.labels += l + ",";
    const CheckRun run = runCheck(sys, o);
    EXPECT_TRUE(run.search->OK());
    return Outcome{run.stats.reachable, run.stats.visited, run.stats.stored, run.stats.transitions};
}

// name: a file of checker/tests, or a path from the source root.
std::string readFile(const std::string& name) {
    // A name without a slash is taken from CHECKER_TEST_DIR, any other from two directories above
    // it: 'examples/models/fischer_6.tck' is found from the source root. A file that cannot be
    // opened gives an empty string and no error here; loadSystem then rejects it as an empty
    // model.
    std::ifstream in(name.find('/') == std::string::npos ? std::string(CHECKER_TEST_DIR) + "/" + name
                                                         : std::string(CHECKER_TEST_DIR) + "/../../" + name);
    std::ostringstream b;
    b << in.rdbuf();
    return b.str();
}

// P: p0 -a-> p1 -a-> p2; Q: q0 -a-> q1; one vector P@a:Q@a(?).
std::string syncModel(const char* vector) {
    // P has two a-edges in a row and Q only one, so at P's second step Q has no partner to offer.
    // That step is where a weak and a strong constraint differ. There are no clocks or variables,
    // so a state is just a pair of locations and can be counted by hand.
    return std::string(
                   "system:s\nevent:a\n"
                   "process:P\nlocation:P:p0{initial:}\nlocation:P:p1{labels:p1}\nlocation:P:p2{labels:p2}\n"
                   "edge:P:p0:p1:a\nedge:P:p1:p2:a\n"
                   "process:Q\nlocation:Q:q0{initial: : labels:q0}\nlocation:Q:q1{labels:q1}\n"
                   "edge:Q:q0:q1:a\n") +
           vector + "\n";
}

TEST(Semantics, WeakConstraintTakesPartWhenItCanAndIsLeftOutOtherwise) {
    const std::string weak = syncModel("sync:P@a:Q@a?");
    // (p0,q0) -> (p1,q1) together, then P alone -> (p2,q1).
    const Outcome all = reach(weak, {});
    EXPECT_EQ(all.visited, 3u);
    EXPECT_EQ(all.transitions, 2u);
    EXPECT_TRUE(reach(weak, {"p2", "q1"}).reachable);
    // Weak does not mean optional: in (p0,q0) Q can take part, so P may not move alone and leave Q
    // behind.
    EXPECT_FALSE(reach(weak, {"p1", "q0"}).reachable);
}

TEST(Semantics, StrongConstraintBlocksWithoutAPartner) {
    const std::string strong = syncModel("sync:P@a:Q@a");
    const Outcome all = reach(strong, {});
    // Only (p0,q0) and (p1,q1). In the second state Q has no a-edge left, and the strong
    // constraint blocks P.
    EXPECT_EQ(all.visited, 2u);
    EXPECT_FALSE(reach(strong, {"p2"}).reachable);
    EXPECT_TRUE(reach(strong, {"p1", "q1"}).reachable);
}

TEST(Semantics, EachCombinationOfSynchronisedEdgesIsItsOwnTransition) {
    // P has two a-edges, Q two: four transitions out of the initial state.
    const std::string text =
            "system:s\nevent:a\nprocess:P\nlocation:P:p0{initial:}\nlocation:P:p1\nlocation:P:p2\n"
            "edge:P:p0:p1:a\nedge:P:p0:p2:a\nprocess:Q\nlocation:Q:q0{initial:}\nlocation:Q:q1\nlocation:Q:q2\n"
            "edge:Q:q0:q1:a\nedge:Q:q0:q2:a\nsync:P@a:Q@a\n";
    const Outcome o = reach(text, {});
    // The initial state and 2 * 2 successors, which are all different pairs of locations, so none
    // of them coincide.
    EXPECT_EQ(o.visited, 5u);
    EXPECT_EQ(o.transitions, 4u);
}

// P sets v to 1 only while in its committed location c; Q reads it.
const char* const COMMITTED =
        "system:s\nevent:t\nint:1:0:1:0:v\n"
        "process:P\nlocation:P:p0{initial:}\nlocation:P:c{committed:}\nlocation:P:p2\n"
        "edge:P:p0:c:t{do:v=1}\nedge:P:c:p2:t{do:v=0}\n"
        "process:Q\nlocation:Q:q0{initial:}\nlocation:Q:bad{labels:bad}\n"
        "edge:Q:q0:bad:t{provided:v==1}\n";

TEST(Semantics, OnlyCommittedProcessesMoveFromACommittedState) {
    // v is 1 only between the two edges of P. While P is in c only P may move, and its next step
    // sets v back to 0 before Q can test it.
    EXPECT_FALSE(reach(COMMITTED, {"bad"}).reachable);
    std::string plain = COMMITTED;
    // 12 is the length of '{committed:}'. Without the attribute Q can move while P is in c, which
    // shows that the first verdict rests on the commitment and not on the guard.
    plain.replace(plain.find("{committed:}"), 12, "");
    EXPECT_TRUE(reach(plain, {"bad"}).reachable);
}

TEST(Semantics, NoDelayInUrgentOrCommittedLocations) {
    for (const char* kind : {"urgent:", "committed:"}) {
        // x starts at 0 and can grow only by delay, so x>0 holds only if time passes in u. The
        // edge to now, guarded by x==0, shows that u can still be left.
        const std::string text = std::string("system:s\nevent:t\nclock:1:x\nprocess:P\nlocation:P:u{initial: : ") +
                                 kind +
                                 "}\nlocation:P:late{labels:late}\nlocation:P:now{labels:now}\n"
                                 "edge:P:u:late:t{provided:x>0}\nedge:P:u:now:t{provided:x==0}\n";
        EXPECT_FALSE(reach(text, {"late"}).reachable) << kind;
        EXPECT_TRUE(reach(text, {"now"}).reachable) << kind;
    }
}

TEST(Semantics, AssignmentOutsideTheDomainDisablesTheEdge) {
    const std::string text =
            "system:s\nevent:t\nint:1:0:1:0:v\nprocess:P\nlocation:P:p0{initial:}\nlocation:P:one{labels:one}\n"
            "location:P:two{labels:two}\nedge:P:p0:one:t{do:v=v+1}\nedge:P:one:two:t{do:v=v+1}\n";
    EXPECT_TRUE(reach(text, {"one"}).reachable);
    const Outcome o = reach(text, {"two"});
    EXPECT_FALSE(o.reachable);
    // The two states are (p0, v=0) and (one, v=1). The next step would make v 2, outside [0, 1];
    // that edge is simply not taken, and no run error is raised.
    EXPECT_EQ(o.visited, 2u);
}

TEST(Semantics, TheLeastIntegerIsALiteral) {
    const std::string text =
            "system:s\nevent:t\nint:1:-2147483648:2147483647:0:n\nprocess:P\nlocation:P:p0{initial:}\n"
            "location:P:p1\nlocation:P:ok{labels:ok}\nedge:P:p0:p1:t{do: n = -2147483648}\n"
            "edge:P:p1:ok:t{provided: n == -2147483647 - 1 && n < -2147483647 && -2 * 3 == -6}\n";
    // 2147483648 alone does not fit a 32-bit integer, so the minus has to be read together with
    // the digits. The second guard reaches the same value as -2147483647 - 1, and -2 * 3 checks a
    // signed literal inside a product.
    EXPECT_TRUE(reach(text, {"ok"}).reachable);
}

TEST(Semantics, StatementsRunInOrderWithLocalsLoopsAndBranches) {
    const std::string text =
            "system:s\nevent:t\nint:3:0:5:0:a\nint:1:0:1:0:v\nclock:1:x\nclock:1:y\nprocess:P\n"
            "location:P:p0{initial:}\nlocation:P:p1\nlocation:P:ok{labels:ok}\n"
            "edge:P:p0:p1:t{provided: x >= 1 : do: local i = 0; while i < 3 do a[i] = i + 1; i = i + 1 end;"
            " if a[2] == 3 then v = 1 else v = 0 end; x = 0; y = x}\n"
            "edge:P:p1:ok:t{provided: v == 1 && a[0] + a[1] == 3 && x == y && true && !false}\n";
    // The loop leaves a = {1, 2, 3}, so a[2] == 3 sets v to 1 and a[0] + a[1] is 3. The clocks
    // test the order: x = 0 runs first, so y = x copies 0. Copying the old x would give y >= 1
    // against x = 0, and x == y would fail.
    EXPECT_TRUE(reach(text, {"ok"}).reachable);
}

TEST(Semantics, LocalsNeverShareStorageWithModelVariables) {
    // The locals of the first edge were once placed at the first variable
    // addresses, as the variables declared later were not counted yet.
    const std::string text =
            "system:s\nevent:t\nint:1:0:100:0:s\nprocess:P\nlocation:P:l0{initial:}\nlocation:P:l1\n"
            "location:P:bad{labels:bad}\nedge:P:l0:l1:t{do: local i = 3; local b[2]; b[1] = 9; s = s + i}\n"
            "int:1:0:100:7:u\nedge:P:l1:bad:t{provided: s != 3 || u != 7}\n";
    // s becomes 0 + 3 = 3 and u keeps 7, so the guard into bad is false. A local value left in u,
    // 3 or 9, would make it true.
    EXPECT_FALSE(reach(text, {"bad"}).reachable);
}

// x = y + t: after the copy y - x stays 2, so y == 6 would need x == 4 < 5.
const char* const CLOCK_COPY =
        "system:s\nevent:t\nclock:1:x\nclock:1:y\nprocess:P\n"
        "location:P:p0{initial: : invariant: x <= 5}\nlocation:P:p1\nlocation:P:ok{labels:ok}\n"
        "location:P:bad{labels:bad}\n"
        "edge:P:p0:p1:t{provided: x == 5 : do: y = x + 2}\n"
        "edge:P:p1:ok:t{provided: y == 7 && x == 5}\nedge:P:p1:bad:t{provided: y == 6}\n";

// A few models where an unsound bound would change the answer: every
// extrapolation, with local and with global bounds, must agree with none
// (Fischer's zone graph is infinite without extrapolation; its verdicts are
// known).
TEST(Semantics, ExtrapolationsNeverChangeTheVerdict) {
    struct Model {
        std::string text;
        const char* label;
        bool reachable;
        // When false, the run with Extrapolation::None is skipped, as it might not end.
        bool finite = true;  // without extrapolation
    };
    const Model models[] = {
            {CLOCK_COPY, "ok", true},
            {CLOCK_COPY, "bad", false},
            {COMMITTED, "bad", false},
            {readFile("fischer_3.tck"), "cs1,cs2", false, false},
            {readFile("fischer_3_broken.tck"), "cs1,cs2", true, false},
            // The bound on x reaches p0 through the array index and the later guard.
            {"system:s\nevent:t\nint:2:0:9:0:K\nint:1:0:1:0:i\nclock:1:x\nprocess:P\n"
             "location:P:p0{initial:}\nlocation:P:p1\nlocation:P:goal{labels:goal}\n"
             "edge:P:p0:p1:t{do: K[1] = 7; i = 1}\nedge:P:p1:goal:t{provided: x > K[i]}\n",
             "goal", true},
    };
    const Extrapolation all[] = {Extrapolation::None, Extrapolation::M, Extrapolation::MPlus, Extrapolation::LU,
                                 Extrapolation::LUPlus};
    // Tries every combination of extrapolation, local or global bounds, covering and search order,
    // less the skipped ones. A finite model gets 5 * 2 * 4 * 2 = 80 runs less 4, and an infinite
    // one 64. Only the verdict is compared, since the counts may differ between the settings.
    for (const Model& m : models) {
        std::vector<std::string> labels;
        std::stringstream list(m.label);
        // The labels are one comma-separated string, as on the command line: 'cs1,cs2' asks for a
        // state that carries both.
        for (std::string l; std::getline(list, l, ',');) labels.push_back(l);
        for (Extrapolation e : all) {
            if (e == Extrapolation::None && !m.finite) continue;
            for (bool global : {false, true})
                for (Cover c : {Cover::None, Cover::Inclusion, Cover::Union, Cover::ALU})
                    for (Order o : {Order::BFS, Order::DFS}) {
                        // aLU covering takes its bounds from e, and None names none. reach would
                        // treat it like LU and repeat that run.
                        if (c == Cover::ALU && e == Extrapolation::None) continue;
                        EXPECT_EQ(reach(m.text, labels, e, c, global, o).reachable, m.reachable)
                                << m.label << " extrapolation " << (int)e << " global " << global << " cover "
                                << (int)c << " order " << (int)o << "\n" << m.text;
                    }
        }
    }
}

TEST(Semantics, FischerCountsMatchTheClassLayerExample) {
    // examples/fischer 6 --lu --dbm-inclusion: 3458 explored, 2378 stored;
    // covering by aLU of the exact zones keeps the same states here.
    const std::string model = readFile("examples/models/fischer_6.tck");
    // readFile gives an empty string for a missing file; this stops the test here, before the load
    // fails with a less telling error.
    ASSERT_NE(model.find("system:"), std::string::npos);
    // Under ALU, reach builds exact zones and uses LUPlus only to choose LU bounds for the
    // covering test. The goal is unreachable, so neither run ends early and the counts cover the
    // whole exploration.
    for (Cover c : {Cover::Inclusion, Cover::ALU}) {
        const Outcome o = reach(model, {"cs1", "cs2"}, Extrapolation::LUPlus, c);
        EXPECT_FALSE(o.reachable);
        EXPECT_EQ(o.visited, 3458u);
        EXPECT_EQ(o.stored, 2378u);
    }
}

// Each update is the only edge's action and runs with v = 0: v + 2 is index 2, v - 1 is index -1,
// and the loop keeps i at 0 until the limit stops it. Such faults end the search with a RunError,
// unlike a value outside a variable's domain, which only disables the edge. The overflow row shows
// that the arithmetic fault comes before the domain could matter.
TEST(Semantics, RunFaultsNameTheEdgeAndTheValues) {
    const struct {
        const char* update;
        const char* message;
    } cases[] = {
            {"v = 1 / v", "division by zero (1 / 0)"},
            {"v = 1 % v", "modulo by zero"},
            {"a[v + 2] = 1", "index 2 outside a[0..1]"},
            {"v = a[v - 1]", "index -1 outside a[0..1]"},
            {"local i = 0; while i >= 0 do i = i + 1 - 1 end", "while loop ran more than"},
            {"v = 2147483647 + 1", "integer overflow"},
            {"x = v - 1", "clock reset to a negative value -1"},
    };
    for (const auto& c : cases) {
        const std::string text =
                std::string("system:s\nevent:t\nint:1:0:3:0:v\nint:2:0:3:0:a\nclock:1:x\nprocess:P\n"
                            "location:P:p0{initial:}\nlocation:P:p1\nedge:P:p0:p1:t{do: ") +
                c.update + "}\n";
        try {
            reach(text, {});
            ADD_FAILURE() << "no fault for " << c.update;
        } catch (const RunError& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find(c.message), std::string::npos) << c.update << ": " << m;
            // The edge is the ninth line of the model built above, after eight declarations.
            EXPECT_NE(m.find("edge P:p0->p1@t (line 9)"), std::string::npos) << m;
        }
    }
}

// The command line: exit status, messages on stderr, output keys.
struct ToolRun {
    // The exit code, or -1 when the tool did not exit normally, for instance when a signal ended
    // it.
    int status;
    std::string out;
};

ToolRun kelvoReach(const std::string& args, const std::string& input) {
    const std::string path = checker_test::testFile("kelvo_reach_", input);
    const checker_test::Output out =
            checker_test::runCommand(std::string(KELVO_REACH) + " " + args + " < " + path + " 2>&1");
    std::remove(path.c_str());
    return ToolRun{out.status, out.text};
}

TEST(CommandLine, ExitStatusAndMessages) {
    const std::string fischer = readFile("fischer_3.tck");
    const std::string broken = readFile("fischer_3_broken.tck");
    ToolRun r = kelvoReach("-l cs1,cs2 --quiet", fischer);
    EXPECT_EQ(r.status, 0) << r.out;
    for (const char* key : {"REACHABLE false\n", "VISITED_STATES 71\n", "STORED_STATES 65\n", "COVERED_STATES ",
                            "VISITED_TRANSITIONS ", "RUNNING_TIME_SECONDS ", "MEMORY_MAX_RSS "})
        EXPECT_NE(r.out.find(key), std::string::npos) << key << "\n" << r.out;

    r = kelvoReach("-l cs1,cs2 --trace", broken);
    EXPECT_EQ(r.status, 1) << r.out;
    // The shortest run, with its exact zones (the stored ones are extrapolated).
    EXPECT_NE(r.out.find("[6] P1:cs P2:cs P3:A | id=2 | 0 < x2 && 0 < x1 - x2 <= 1 && x1 <= x3\n"), std::string::npos)
            << r.out;
    // An edge is told apart from another with the same ends and event by its line.
    EXPECT_NE(r.out.find("  -- P1:A->req@tau (line 11) -->\n"), std::string::npos) << r.out;
    r = kelvoReach("-l a --trace", "system:s\nprocess:P\nlocation:P:a{initial: : labels: a}\n");
    EXPECT_NE(r.out.find("(1 state):\n"), std::string::npos) << r.out;
    // The concrete run, checked before it is printed; values exact.
    r = kelvoReach("-l cs1,cs2 --trace=concrete", broken);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("concrete trace to a state with the labels (7 states; replayed: ok):\n"), std::string::npos)
            << r.out;
    EXPECT_NE(r.out.find("  [1] P1:req P2:A P3:A | id=0 | x1=0 x2="), std::string::npos) << r.out;
    r = kelvoReach("-l cs1,cs2 --trace=zones", broken);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("unknown trace 'zones'"), std::string::npos) << r.out;

    r = kelvoReach("-l cs1,cs2 --json", broken);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("{\"REACHABLE\": true, \"COMPLETE\": true, \"VISITED_STATES\": ", 0), 0u) << r.out;

    r = kelvoReach("", "system:s\nprocess:P\nlocation:P:a{initial:}\nedge:P:a:a:e\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "<stdin>:4:12: undeclared event 'e'\n");

    // A model that cannot be read, a DOT file that cannot be written: no search.
    r = kelvoReach(::testing::TempDir(), "");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("cannot read '" + ::testing::TempDir() + "': Is a directory"), std::string::npos) << r.out;
    r = kelvoReach("-l cs1,cs2 --dot /nonexistent/graph.dot", fischer);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("cannot write '/nonexistent/graph.dot'"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("REACHABLE"), std::string::npos) << r.out;

    r = kelvoReach("-e LU+ -l cs1,cs2 -", fischer);
    EXPECT_EQ(r.status, 0);
    r = kelvoReach("-c alu -l cs1,cs2", fischer);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("COVER aLU\n"), std::string::npos) << r.out;
    r = kelvoReach("--version", "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("kelvo-reach ", 0), 0u) << r.out;
    // A mistyped label is an error, not a search that finds nothing.
    r = kelvoReach("-l cs1,cs4", fischer);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_EQ(r.out, "kelvo-reach: no location carries the label 'cs4' (did you mean 'cs1', 'cs2' or 'cs3'?)\n")
            << r.out;
    for (const char* bad : {"-e X", "-c never", "-s sideways", "--frobnicate", "-l", "a b", "-c alu -e none",
                            "-l nothere"}) {
        r = kelvoReach(bad, fischer);
        EXPECT_EQ(r.status, 2) << bad << ": " << r.out;
        EXPECT_NE(r.out.find("kelvo-reach: "), std::string::npos) << bad << ": " << r.out;
    }
}

// Each round copies x = y + 2^28, then y = x + 2^28: after the first round y
// is 2^29, and the next copy would give x 3 * 2^28, beyond what the bounds of
// a zone may hold (twice the largest clock constant). Without extrapolation
// the run stops there with an error at the update instead of computing with
// bounds that no longer fit 32 bits; extrapolated, the stored bounds stay in
// range and g is reached, but the exact zones of its trace leave it. The
// order and one thread are pinned: where the search meets the fault first
// decides between the error and the answer.
TEST(CommandLine, ClockCopiesBeyondTheRangeStopTheRunAtTheUpdate) {
    const std::string model =
            "system:copy_overflow\nevent:a\nclock:1:x\nclock:1:y\nint:1:0:100:0:n\nprocess:P\n"
            "location:P:A{initial:}\nlocation:P:B{labels: g}\n"
            "edge:P:A:A:a{provided: n < 100 : do: x = y + 268435456; y = x + 268435456; n = n + 1}\n"
            "edge:P:A:B:a{provided: n == 100}\n";
    const std::string fault =
            "<stdin>:9:38: in the update of edge P:A->A@a (line 9): the copy x = y + 268435456 takes clock values "
            "beyond twice the largest clock constant (2^28)\n";
    const struct {
        const char* options;
        int status;
        const char* out;  // the whole output for an error, its first line otherwise
    } cases[] = {
            {"-e none", 2, fault.c_str()},
            {"-e none -c none", 2, fault.c_str()},
            {"-e LU+", 1, "REACHABLE true\n"},
            {"-e M", 1, "REACHABLE true\n"},
            {"-e LU+ --trace", 2, fault.c_str()},
    };
    for (const auto& c : cases) {
        const ToolRun r = kelvoReach(std::string(c.options) + " -s bfs -j 1 --quiet -l g", model);
        EXPECT_EQ(r.status, c.status) << c.options << "\n" << r.out;
        if (c.status == 2)
            EXPECT_EQ(r.out, c.out) << c.options;
        else
            EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << c.options << "\n" << r.out;
    }
}

TEST(CommandLine, DiagonalConstraintsAreExtrapolatedOnSplitZones) {
    const std::string diagonal =
            "system:s\nevent:t\nclock:1:x\nclock:1:y\nprocess:P\nlocation:P:p0{initial:}\n"
            "location:P:ok{labels:ok}\nedge:P:p0:p0:t{provided: x >= 1 : do: x = 0}\n"
            "edge:P:p0:ok:t{provided: y - x > 3 && x < 1}\n";
    ToolRun r = kelvoReach("-l ok", diagonal);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("<stdin>:9:26: note: the model has diagonal constraints; each zone is split along them "
                         "before the LU+ extrapolation"),
              std::string::npos)
            << r.out;
    EXPECT_NE(r.out.find("EXTRAPOLATION LU+"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("DIAGONALS split"), std::string::npos) << r.out;
    for (const char* e : {"M", "M+", "LU", "LU+"}) {
        r = kelvoReach(std::string("-l ok -e ") + e, diagonal);
        EXPECT_EQ(r.status, 1) << e << ": " << r.out;
        EXPECT_NE(r.out.find("DIAGONALS split"), std::string::npos) << r.out;
    }
    r = kelvoReach("-l ok -e none", diagonal);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.out.find("note:"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("DIAGONALS"), std::string::npos) << r.out;
    r = kelvoReach("-l ok -c alu", diagonal);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("aLU covering is not sound"), std::string::npos) << r.out;
    // A clock assigned from a clock: no split, so no extrapolation.
    const std::string copy = diagonal + "edge:P:p0:p0:t{provided: x >= 1 : do: y = x}\n";
    r = kelvoReach("-l ok", copy);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("assigns a clock from a clock"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("EXTRAPOLATION none"), std::string::npos) << r.out;
    r = kelvoReach("-l ok -e LU", copy);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("extrapolation LU is not sound here"), std::string::npos) << r.out;
}

}  // namespace
