// The partitioned search (parallel.h) against the one-thread search: the
// same verdicts, the same discrete states reached, the partitions' stores
// consistent, runs that replay, and no hang when the workers run dry or the
// labels hold at once. The ThreadSanitizer build runs this file too.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model_error.h"
#include "parallel.h"
#include "run.h"
#include "system.h"
#include "transport.h"

namespace {

using namespace checker;

// Paths are relative to checker/tests. A file that cannot be opened gives an empty string here,
// without an error, so the failure shows up only later in the caller.
std::string readFile(const std::string& path) {
    std::ifstream in(std::string(CHECKER_TEST_DIR) + "/" + path);
    std::ostringstream b;
    b << in.rdbuf();
    return b.str();
}

using StateSet = std::set<std::vector<int32_t>>;

StateSet statesOf(const PassedStore& store) {
    StateSet set;
    for (uint32_t s = 0; s < store.discreteCount(); ++s)
        set.insert(std::vector<int32_t>(store.state(s), store.state(s) + store.stateSize()));
    return set;
}

// The discrete states a run stored, over all its partitions.
StateSet statesOf(const CheckRun& run) {
    // A one-thread run has no partitions and its states are in run.search. Merging into a set lets
    // the result be compared with the one-thread set whichever worker held a state.
    if (!run.parallel) return statesOf(run.search->store());
    StateSet set;
    for (uint32_t w = 0; w < run.parallel->workers(); ++w) {
        const StateSet part = statesOf(run.parallel->store(w));
        set.insert(part.begin(), part.end());
    }
    return set;
}

RunOptions options(const std::string& labels, Cover cover, Extrapolation e, bool all, uint32_t threads) {
    RunOptions o;
    o.labels = labels;
    o.haveLabels = !labels.empty();
    o.cover = cover;
    o.extrapolation = e;
    o.extrapolationGiven = true;
    o.all = all;
    o.threads = threads;
    return o;
}

struct Model {
    const char* file;  // in checker/tests, or from the source root
    const char* labels;
};

const Model MODELS[] = {
        {"fischer_3.tck", "cs1,cs2"},
        {"fischer_3_broken.tck", "cs1,cs2"},
        {"../../examples/models/csmacd_4.tck", "collision"},
        {"../../examples/models/train_gate_4.tck", "cross1,cross2"},
        {"../../examples/models/small/sync_kinds.tck", "done"},
        {"../../examples/models/small/union_cover.tck", "end"},
        {"../../examples/models/small/committed_urgent.tck", "in_c,q2"},
};

TEST(ParallelSearch, SameVerdictAndDiscreteStatesAsOneThread) {
    const Cover covers[] = {Cover::None, Cover::Inclusion, Cover::Union, Cover::ALU};
    const Extrapolation extrapolations[] = {Extrapolation::LUPlus, Extrapolation::LU, Extrapolation::M};
    for (const Model& m : MODELS) {
        const System sys = loadSystem(readFile(m.file));
        for (Cover c : covers)
            for (Extrapolation e : extrapolations) {
                // ALU is left out for models with diagonal constraints, and the extrapolation is
                // then forced to None, so for them the three passes of the inner loop run the same
                // setting.
                if (sys.hasDiagonals && (c == Cover::ALU)) continue;
                const Extrapolation ex = sys.hasDiagonals ? Extrapolation::None : e;
                for (bool all : {false, true}) {
                    const CheckRun one = runCheck(sys, options(m.labels, c, ex, all, 1));
                    for (uint32_t threads : {2u, 3u, 8u}) {
                        SCOPED_TRACE(std::string(m.file) + " -c " + coverName(c) + " -e " + extrapolationName(ex) +
                                     (all ? " --all" : "") + " -j " + std::to_string(threads));
                        const CheckRun many = runCheck(sys, options(m.labels, c, ex, all, threads));
                        ASSERT_TRUE(many.parallel);
                        EXPECT_TRUE(many.parallel->OK());
                        EXPECT_TRUE(many.search->OK());
                        EXPECT_EQ(many.stats.reachable, one.stats.reachable);
                        EXPECT_EQ(many.stats.workers.size(), threads);
                        // Without all, the search may stop once the labels hold, and how much was
                        // stored by then depends on the workers' timing, so only the verdict is
                        // comparable.
                        if (!all) continue;
                        EXPECT_EQ(many.stats.discrete, one.stats.discrete);
                        EXPECT_EQ(statesOf(many), statesOf(one));
                        // Breadth first level by level: at most a few more
                        // visits than one thread.
                        EXPECT_LE(many.stats.visited, one.stats.visited * 12 / 10 + 2);
                        // One worker may send more than it receives; only the totals have to
                        // agree, as what one sends another takes in.
                        uint64_t sent = 0, received = 0;
                        for (const WorkerStats& w : many.stats.workers) {
                            sent += w.sent;
                            received += w.received;
                        }
                        EXPECT_EQ(sent, received);  // nothing lost in the exchange
                    }
                }
            }
    }
}

// The rounds with a barrier, as over the ranks of kelvo-reach-mpi, here over
// a ThreadTransport given from outside (kelvo-reach's threads run without
// rounds): the same verdicts and discrete states as one thread, and with
// -c none the same stored states.
TEST(ParallelSearch, RoundsOverAGivenTransportAgreeWithOneThread) {
    for (const Model& m : MODELS) {
        const System sys = loadSystem(readFile(m.file));
        for (Cover c : {Cover::Inclusion, Cover::None}) {
            for (bool all : {false, true}) {
                // The same options serve runCheck and resolve, so both searches work from the same
                // settings. The thread count of 1 matters only for the reference, since the worker
                // count is passed to ParallelSearch directly.
                const RunOptions o = options(m.labels, c, Extrapolation::LUPlus, all, 1);
                const CheckRun one = runCheck(sys, o);
                const Plan plan = resolve(o, sys);
                // A factory and not a graph is handed over, so the search can build separate
                // graphs for its workers. It captures sys and plan by reference, so both must
                // outlive the search.
                const ParallelSearch::GraphMaker makeGraph = [&]() -> std::unique_ptr<SymbolicGraph> {
                    return std::unique_ptr<SymbolicGraph>(
                            new ZoneGraph(sys, plan.extrapolation, plan.globalBounds, plan.queryAtoms));
                };
                for (uint32_t workers : {2u, 5u}) {
                    SCOPED_TRACE(std::string(m.file) + " -c " + coverName(c) + (all ? " --all" : "") + " over " +
                                 std::to_string(workers) + " workers");
                    ThreadTransport transport(workers);
                    ParallelSearch search(sys, makeGraph, plan.search, transport, 0, workers);
                    const SearchStats stats = search.run();
                    EXPECT_TRUE(search.OK());
                    EXPECT_EQ(stats.reachable, one.stats.reachable);
                    if (!all) continue;
                    EXPECT_EQ(stats.discrete, one.stats.discrete);
                    // The product is formed first, in integers: 7 visits allow 7 * 12 / 10 + 2 =
                    // 10. With 12 / 10 computed first, the margin of a fifth would vanish.
                    EXPECT_LE(stats.visited, one.stats.visited * 12 / 10 + 2);
                    if (c == Cover::None) {
                        // With covering, the zones kept depend on the order in which they arrive,
                        // so this count is compared only without it.
                        EXPECT_EQ(stats.stored, one.stats.stored);
                    }
                }
            }
        }
    }
}

TEST(ParallelSearch, WithoutCoveringStoresExactlyTheZonesOfOneThread) {
    // -c none -e none on bounded models: the stored symbolic states are the
    // reachable ones, whatever the order.
    for (const char* file : {"../../examples/models/small/committed_urgent.tck", "../../examples/models/small/sync_kinds.tck",
                             "../../examples/models/small/union_cover.tck"}) {
        const System sys = loadSystem(readFile(file));
        // No labels and all set, so neither run stops early. Without extrapolation nothing bounds
        // the number of zones, so a model added here must have finitely many or the search would
        // not end.
        const CheckRun one = runCheck(sys, options("", Cover::None, Extrapolation::None, true, 1));
        for (uint32_t threads : {2u, 3u, 8u}) {
            SCOPED_TRACE(std::string(file) + " -j " + std::to_string(threads));
            const CheckRun many = runCheck(sys, options("", Cover::None, Extrapolation::None, true, threads));
            EXPECT_TRUE(many.parallel->OK());
            EXPECT_EQ(many.stats.stored, one.stats.stored);
            EXPECT_EQ(many.stats.visited, one.stats.visited);
            EXPECT_EQ(many.stats.transitions, one.stats.transitions);
        }
    }
}

TEST(ParallelSearch, TraceIsARunOfStoredNodesEndingInTheLabels) {
    const System sys = loadSystem(readFile("fischer_3_broken.tck"));
    RunOptions o = options("cs1,cs2", Cover::Inclusion, Extrapolation::LUPlus, false, 3);
    o.trace = true;
    const CheckRun run = runCheck(sys, o);
    ASSERT_TRUE(run.stats.reachable);
    const Search& holder = *run.search;
    ASSERT_TRUE(holder.OK());
    ASSERT_NE(holder.reachedNode(), NO_NODE);
    const uint32_t last = holder.reachedNode();
    // The root is its own parent, and the nodes after it are numbered along the run, so walking
    // from 1 to last replays it forwards.
    EXPECT_EQ(holder.parentOf(0), 0u);
    const int32_t cs1 = sys.labelId("cs1"), cs2 = sys.labelId("cs2");
    bool have1 = false, have2 = false;
    // The first entries of a state are the processes' location ids. The flags gather over all
    // processes, since cs1 and cs2 may belong to different ones.
    for (size_t p = 0; p < sys.processes.size(); ++p)
        for (uint32_t id : sys.locations[holder.stateOf(last)[p]].labels) {
            have1 = have1 || (int32_t)id == cs1;
            have2 = have2 || (int32_t)id == cs2;
        }
    EXPECT_TRUE(have1 && have2);
    // Each step is a successor of the one before: replay the discrete states.
    ZoneGraph graph(sys, Extrapolation::None, false);
    std::vector<int32_t> target(graph.stateSize());
    dbm::dbm_t zone, next;
    // Starts from the exact initial zone, with no extrapolation, so a step that only a widened
    // zone allows would fail the replay.
    ASSERT_TRUE(graph.exactInitial(holder.stateOf(0), zone));
    for (uint32_t n = 1; n <= last; ++n) {
        EXPECT_EQ(holder.parentOf(n), n - 1);
        // An edge record is a count followed by that many edge ids: a step of two synchronised
        // edges takes three words, with e[0] = 2 and the ids from e + 1.
        const uint32_t* e = &holder.edgeArena()[holder.edgeAtOf(n)];
        ASSERT_TRUE(graph.exactSuccessor(holder.stateOf(n - 1), zone, e + 1, e[0], target.data(), next));
        EXPECT_EQ(std::vector<int32_t>(target.begin(), target.end()),
                  std::vector<int32_t>(holder.stateOf(n), holder.stateOf(n) + graph.stateSize()));
        // Carrying the zone on checks that the steps can be taken one after another, not merely
        // each by itself.
        zone = next;
    }
}

TEST(ParallelSearch, EndsWhenTheWorkersRunDryAtOnceOrTheLabelsHoldAtOnce) {
    struct Case {
        const char* name;
        const char* text;
        const char* labels;
        bool reachable;
        uint64_t visited;
    };
    // The second case counts 1 visit although b is reachable, as the labels already hold in a. In
    // the third no clock value is below 0, so there is no state to visit and the label a is not
    // reached. The ring visits its 3 locations once each, as the step from c returns to a stored
    // state.
    const Case cases[] = {
            {"one state, no edge", "system:s\nprocess:P\nlocation:P:a{initial: : labels:a}\n", "", false, 1},
            {"labels in the initial state", "system:s\nevent:e\nprocess:P\nlocation:P:a{initial: : labels:a}\n"
                                            "location:P:b\nedge:P:a:b:e\nedge:P:b:a:e\n",
             "a", true, 1},
            {"no initial state survives its invariant",
             "system:s\nclock:1:x\nprocess:P\nlocation:P:a{initial: : invariant:x<0 : labels:a}\n", "a", false, 0},
            {"a ring that closes on itself",
             "system:s\nevent:e\nprocess:P\nlocation:P:a{initial:}\nlocation:P:b\nlocation:P:c{labels:c}\n"
             "edge:P:a:b:e\nedge:P:b:c:e\nedge:P:c:a:e\n",
             "", false, 3},
    };
    for (const Case& c : cases) {
        const System sys = loadSystem(c.text);
        // With 64 workers and at most three states, most workers never own one, so the end has to
        // be detected with idle workers present.
        for (uint32_t threads : {2u, 3u, 8u, 64u}) {
            SCOPED_TRACE(std::string(c.name) + " -j " + std::to_string(threads));
            const CheckRun run = runCheck(sys, options(c.labels, Cover::Inclusion, Extrapolation::LUPlus, false, threads));
            EXPECT_EQ(run.stats.reachable, c.reachable);
            EXPECT_EQ(run.stats.visited, c.visited);
            EXPECT_TRUE(run.parallel->OK());
        }
    }
}

TEST(ParallelSearch, AFaultOfTheModelLeavesTheSearchAsRunError) {
    const System sys = loadSystem(readFile("../../examples/models/small/error_division.tck"));
    // The fault may be met on a worker's own thread, where an escaping exception would end the
    // program, so it has to be handed to the caller.
    for (uint32_t threads : {2u, 8u}) EXPECT_THROW(runCheck(sys, options("", Cover::Inclusion, Extrapolation::LUPlus, false, threads)), RunError);
}

TEST(ParallelSearch, VisitLimitIsSharedByTheWorkers) {
    const System sys = loadSystem(readFile("../../examples/models/fischer_6.tck"));
    RunOptions o = options("", Cover::Inclusion, Extrapolation::LUPlus, false, 4);
    // The limit covers the workers together: if the four counted separately, up to 1200 visits
    // could pass. The exact 300 below also needs a model with more states than that.
    o.maxVisited = 300;
    const CheckRun run = runCheck(sys, o);
    EXPECT_TRUE(run.stats.truncated);
    EXPECT_EQ(run.stats.visited, 300u);
}

TEST(ParallelSearch, OptionsThatNeedOneThreadAreRefused) {
    const System sys = loadSystem(readFile("fischer_3.tck"));
    RunOptions dfs = options("", Cover::Inclusion, Extrapolation::LUPlus, false, 2);
    dfs.order = Order::DFS;
    // resolve refuses the combination itself, so no search runs here, and in the next case
    // graph.dot is not written.
    EXPECT_THROW(resolve(dfs, sys), OptionError);
    RunOptions dot = options("", Cover::Inclusion, Extrapolation::LUPlus, false, 2);
    dot.dot = "graph.dot";
    EXPECT_THROW(resolve(dot, sys), OptionError);
    // Zero threads stands for as many as there are usable cores.
    RunOptions every = options("", Cover::Inclusion, Extrapolation::LUPlus, false, 0);
    EXPECT_EQ(resolve(every, sys).threads, usableCores());
    EXPECT_GE(usableCores(), 1u);
}

}  // namespace
