// The library's public face (api.h): load errors, results equal to the
// command line's, traces as data, searches on several threads, and stepping
// that reaches exactly the states of the search.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dbm/storage.h"

#include "checker/api.h"

namespace {

using namespace checker;

const std::string MODELS = std::string(CHECKER_TEST_DIR) + "/../../examples/models/";

// Returns: the standard output of command.
std::string output(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
    return out;
}

// The report's text with the two lines that change from run to run dropped.
std::string steadyLines(const std::string& text) {
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line))
        if (line.rfind("RUNNING_TIME_SECONDS ", 0) != 0 && line.rfind("MEMORY_MAX_RSS ", 0) != 0 &&
            line.rfind("STORE_", 0) != 0)  // STORE_DISCRETE_BYTES, STORE_ZONE_BYTES: capacities vary
            out += line + "\n";
    return out;
}

std::string reportText(const Result& r, bool trace) {
    FILE* f = std::tmpfile();
    r.writeReport(f, false, trace);
    std::rewind(f);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    return text;
}

TEST(ApiLoad, AFaultOfTheTextCarriesItsFileAndPosition) {
    try {
        Model::fromText("system:s\nprocess:P\nlocation:P:a{initial:}\nedge:P:a:b:e\n", "inline.tck");
        FAIL() << "loaded";
    } catch (const LoadError& e) {
        EXPECT_FALSE(e.unreadable());
        EXPECT_EQ(e.file(), "inline.tck");
        EXPECT_EQ(e.diagnostic().position.line, 4u);
        EXPECT_GT(e.diagnostic().position.column, 0u);
        // what() is the command line's message.
        const std::string expected = formatDiagnostic("inline.tck", e.diagnostic());
        EXPECT_EQ(e.what(), expected);
        EXPECT_EQ(expected.rfind("inline.tck:4:", 0), 0u) << expected;
    }
}

TEST(ApiLoad, AFileThatCannotBeReadIsUnreadableWithoutAPosition) {
    for (const std::string& path : {std::string("/nonexistent/model.tck"), std::string(CHECKER_TEST_DIR)}) {
        try {
            Model::load(path);
            FAIL() << path;
        } catch (const LoadError& e) {
            EXPECT_TRUE(e.unreadable());
            EXPECT_EQ(e.diagnostic().position.line, 0u);
            EXPECT_EQ(std::string(e.what()).rfind("cannot read '" + path + "': ", 0), 0u) << e.what();
        }
    }
}

TEST(ApiLoad, NamesOfTheModel) {
    const Model m = Model::load(std::string(CHECKER_TEST_DIR) + "/fischer_3.tck");
    EXPECT_EQ(m.name(), "fischer_3");
    EXPECT_EQ(m.processes(), (std::vector<std::string>{"P1", "P2", "P3"}));
    EXPECT_EQ(m.clocks(), (std::vector<std::string>{"x1", "x2", "x3"}));
    EXPECT_EQ(m.integers(), (std::vector<std::string>{"id"}));
    ASSERT_EQ(m.edgeCount(), 15u);
    EXPECT_EQ(m.edge(1).text, "P1:req->wait@tau (line 12)");
    EXPECT_EQ(m.edge(1).source, "req");
}

TEST(ApiPrepare, OptionsTheModelRulesOutThrowBeforeAnySearch) {
    // A clock assigned from a clock keeps the diagonal split from applying.
    const Model m = Model::load(MODELS + "small/diagonal_copy.tck");
    RunOptions o;
    o.extrapolation = Extrapolation::LU;
    o.extrapolationGiven = true;
    EXPECT_THROW(m.prepare(o), OptionError);
    o = RunOptions();
    o.labels = "no_such_label";
    o.haveLabels = true;
    EXPECT_THROW(m.prepare(o), OptionError);
    // Without -e the note says that the zones are not extrapolated.
    const Check c = m.prepare(RunOptions());
    ASSERT_EQ(c.notes().size(), 1u);
    EXPECT_EQ(c.notes()[0].severity, Severity::Note);
}

// A few rows of the model table, run both ways.
struct Row {
    const char* model;
    const char* args;  // for kelvo-reach
    RunOptions options;
};

RunOptions options(const char* labels, Extrapolation e, Cover c, Order o, bool all) {
    RunOptions r;
    r.labels = labels;
    r.haveLabels = labels[0] != '\0';
    r.extrapolation = e;
    r.extrapolationGiven = true;
    r.cover = c;
    r.coverGiven = true;
    r.order = o;
    r.all = all;
    r.trace = true;
    return r;
}

TEST(ApiCheck, ReportsEqualTheCommandLinesOnRowsOfTheTable) {
    const Row rows[] = {
            {"small/sync_kinds.tck", "-e none -c inclusion -s bfs -l done --all",
             options("done", Extrapolation::None, Cover::Inclusion, Order::BFS, true)},
            {"small/union_cover.tck", "-e none -c union -s bfs -l end --all",
             options("end", Extrapolation::None, Cover::Union, Order::BFS, true)},
            {"small/committed_urgent.tck", "-e none -c inclusion -s bfs -l in_c,q2",
             options("in_c,q2", Extrapolation::None, Cover::Inclusion, Order::BFS, false)},
            {"fischer_6.tck", "-e LU+ -c inclusion -s dfs",
             options("", Extrapolation::LUPlus, Cover::Inclusion, Order::DFS, false)},
            {"csmacd_4.tck", "-e M -c alu -s bfs", options("", Extrapolation::M, Cover::ALU, Order::BFS, false)},
    };
    for (const Row& row : rows) {
        const std::string path = MODELS + row.model;
        const std::string cli = output(std::string(KELVO_REACH) + " --quiet --trace " + row.args + " " + path);
        ASSERT_FALSE(cli.empty()) << row.model;
        const Result r = Model::load(path).check(row.options);
        EXPECT_EQ(steadyLines(reportText(r, true)), steadyLines(cli)) << row.model << " " << row.args;
        // The same lines as data.
        std::string lines;
        for (const auto& kv : r.report()) lines += kv.first + " " + kv.second + "\n";
        const std::string counts = steadyLines(cli).substr(steadyLines(cli).find("REACHABLE "));
        EXPECT_EQ(steadyLines(lines), counts) << row.model;
        EXPECT_EQ(r.reachable(), counts.rfind("REACHABLE true", 0) == 0);
        EXPECT_TRUE(r.complete());
    }
}

TEST(ApiCheck, TheTraceAsDataLeadsFromAnInitialStateToTheLabels) {
    const Model m = Model::load(std::string(CHECKER_TEST_DIR) + "/fischer_3_broken.tck");
    RunOptions o;
    o.labels = "cs1,cs2";
    o.haveLabels = true;
    o.trace = true;
    const Result r = m.check(o);
    ASSERT_TRUE(r.reachable());
    const std::vector<TraceStep> t = r.trace();
    ASSERT_GE(t.size(), 2u);
    EXPECT_TRUE(t[0].edges.empty());
    EXPECT_EQ(t.back().state.location("P1"), "cs");
    EXPECT_EQ(t.back().state.location("P2"), "cs");
    // Each step is a successor of the one before it in the exact zone graph.
    for (size_t k = 1; k < t.size(); ++k) {
        bool found = false;
        for (const Successor& s : m.successors(t[k - 1].state, Extrapolation::None))
            found = found || (s.edges == t[k].edges && s.state == t[k].state);
        EXPECT_TRUE(found) << "step " << k;
    }
    // Concrete: the clock values on entering each state lie in its zone's
    // past-closed entry set; at least the reference clock is 0 and every
    // denominator positive.
    const std::vector<TraceStep> c = r.trace(true);
    ASSERT_EQ(c.size(), t.size());
    for (const TraceStep& s : c) {
        ASSERT_EQ(s.clocks.size(), m.clocks().size() + 1);
        EXPECT_EQ(s.clocks[0].num, 0);
        for (const Value& v : s.clocks) EXPECT_GE(v.den, 1);
    }
    // Without a kept graph there is no trace to give, nor to write.
    o.trace = false;
    const Result bare = m.check(o);
    EXPECT_THROW(bare.trace(), std::logic_error);
    FILE* f = std::tmpfile();
    EXPECT_THROW(bare.writeReport(f, false, true), std::logic_error);
    std::fclose(f);
    EXPECT_NE(reportText(bare, false).find("REACHABLE true"), std::string::npos);
}

// One Check run on three threads at once, while this thread steps through
// the model in the process-wide storage: the searches keep to storages of
// their own (a shared storage or shared test scratch would corrupt counts or
// zones, which the sanitizer build sees), agree with a run alone, and a
// Result made on another thread gives its trace here, with zones of this
// thread's storage.
TEST(ApiCheck, OneCheckRunsOnSeveralThreadsBesideTheCallersZones) {
    const Model m = Model::load(MODELS + "fischer_6.tck");
    RunOptions o;
    o.query = "P1.cs && P2_x > 1";  // a goal test: its scratch is per run
    o.haveQuery = true;
    o.all = true;
    o.trace = true;
    const Check check = m.prepare(o);
    const Result alone = check.run();
    std::vector<Result> results(3);
    std::vector<std::thread> threads;
    for (Result& r : results) threads.emplace_back([&check, &r] { r = check.run(); });
    size_t stepped = 0;
    std::vector<State> todo = m.initial();
    while (!todo.empty() && stepped < 2000) {
        const State s = todo.back();
        todo.pop_back();
        ++stepped;
        for (Successor& n : m.successors(s)) todo.push_back(n.state);
    }
    for (std::thread& t : threads) t.join();
    EXPECT_FALSE(dbm::threadHasOwnStorage());
    for (const Result& r : results) {
        EXPECT_EQ(steadyLines(reportText(r, true)), steadyLines(reportText(alone, true)));
        const std::vector<TraceStep> a = alone.trace(), t = r.trace();
        ASSERT_EQ(t.size(), a.size());
        for (size_t k = 0; k < t.size(); ++k) {
            EXPECT_TRUE(t[k].state == a[k].state) << k;
            EXPECT_TRUE(t[k].state.zone().OK());
        }
    }
    ASSERT_TRUE(alone.reachable());
}

// The counts of each worker of a threaded search add up to its totals, and
// what the workers sent is what they received.
TEST(ApiCheck, TheWorkersCountsAddUpToTheTotals) {
    const Model m = Model::load(MODELS + "fischer_6.tck");
    RunOptions o;
    o.threads = 3;
    const Result r = m.check(o);
    const Statistics& s = r.statistics();
    ASSERT_EQ(s.workers.size(), 3u);
    WorkerStatistics sum;
    for (const WorkerStatistics& w : s.workers) {
        sum.visited += w.visited;
        sum.stored += w.stored;
        sum.covered += w.covered;
        sum.transitions += w.transitions;
        sum.discrete += w.discrete;
        sum.sent += w.sent;
        sum.received += w.received;
        EXPECT_GT(w.discrete, 0u);
    }
    EXPECT_EQ(sum.visited, s.visited);
    EXPECT_EQ(sum.stored, s.stored);
    EXPECT_EQ(sum.covered, s.covered);
    EXPECT_EQ(sum.transitions, s.transitions);
    EXPECT_EQ(sum.discrete, s.discrete);
    EXPECT_EQ(sum.sent, sum.received);
    EXPECT_GT(sum.sent, 0u);
    o.threads = 1;
    EXPECT_TRUE(m.check(o).statistics().workers.empty());
}

// Equal states hash equal, whichever storage their zones were made in.
TEST(ApiCheck, EqualStatesHashEqual) {
    const Model m = Model::load(std::string(CHECKER_TEST_DIR) + "/fischer_3_broken.tck");
    RunOptions o;
    o.labels = "cs1,cs2";
    o.haveLabels = true;
    o.trace = true;
    const std::vector<TraceStep> t = m.check(o).trace();
    ASSERT_GE(t.size(), 2u);
    const State first = m.initial(Extrapolation::None)[0];
    EXPECT_TRUE(first == t[0].state);
    EXPECT_EQ(first.hash(), t[0].state.hash());
    EXPECT_NE(t[0].state.hash(), t[1].state.hash());
}

TEST(ApiCheck, AStateOfAnotherModelIsRefused) {
    const Model a = Model::load(std::string(CHECKER_TEST_DIR) + "/fischer_3.tck");
    const Model b = Model::load(std::string(CHECKER_TEST_DIR) + "/fischer_3.tck");
    EXPECT_THROW(b.successors(a.initial()[0]), std::invalid_argument);
    EXPECT_THROW(State().location(0u), std::logic_error);
    EXPECT_THROW(a.initial()[0].location("P9"), std::out_of_range);
    EXPECT_THROW(a.initial()[0].integer("nope"), std::out_of_range);
    EXPECT_EQ(a.initial()[0].integer("id"), 0);
}

// Stepping from the initial states with the search's extrapolation meets
// exactly the symbolic states that a search without covering stores, and
// the discrete states of a search with --all.
TEST(ApiStepping, ReachesExactlyTheStatesOfTheSearch) {
    const char* models[] = {"small/sync_kinds.tck", "small/committed_urgent.tck", "small/union_cover.tck",
                            "small/two_mutex.tck", "small/clock_terms.tck"};
    for (const char* name : models) {
        const Model m = Model::load(MODELS + name);
        for (Extrapolation e : {Extrapolation::None, Extrapolation::LUPlus}) {
            if (e == Extrapolation::None && std::string(name) == "small/two_mutex.tck") continue;  // unbounded
            std::set<std::pair<std::vector<int32_t>, std::string>> seen;
            std::set<std::vector<int32_t>> discrete;
            std::vector<State> todo = m.initial(e);
            while (!todo.empty()) {
                const State s = todo.back();
                todo.pop_back();
                if (!seen.insert({s.discrete(), s.zoneText()}).second) continue;
                discrete.insert(s.discrete());
                for (Successor& n : m.successors(s, e)) todo.push_back(n.state);
            }
            RunOptions o;
            o.extrapolation = e;
            o.extrapolationGiven = true;
            o.cover = Cover::None;
            o.coverGiven = true;
            o.all = true;
            const Result r = m.check(o);
            EXPECT_EQ(seen.size(), r.statistics().stored) << name;
            EXPECT_EQ(discrete.size(), r.statistics().discrete) << name;
        }
    }
}

}  // namespace
