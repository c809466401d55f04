// The seventh stage: reachability search over the zone graph.
//
// The search is a small loop over three parts: the passed store (passed.h:
// the discrete states, their stored zones and the covering), the waiting list
// (waiting.h: the stored nodes still to expand, breadth or depth first, or
// ranked) and
// the successor generator (zone_graph.h). A successor is offered to the
// store; unless covered, it is stored and its node goes on the waiting list.
// A node that a later zone covered is skipped when taken.
// The successors of a node are taken one at a time from the graph's cursor
// (SymbolicGraph::first / next), never all at once: a state can have more
// transitions than memory holds. The search stops early at maxVisited, or
// when the stop condition it polls (stop.h: limits, interruption) says so;
// its counts are then those so far, with truncated set.
//
// Counts: visited = nodes taken from the waiting list while still stored
// (and expanded, unless they carry the labels and the search stops); stored =
// zones in the passed store at the end; covered = successors dropped as
// covered; transitions = non-empty successors computed.
//
// Under ALU and AM covering the zone graph does not extrapolate; the zones
// that are stored are extrapolated (storedExtrapolation) with the bounds of
// the covering (run.cpp says why the decisions are those on exact zones);
// the bounds of the covering are the graph's bounds of each discrete state
// (ZoneGraph::bounds). The search keeps no global state: one Search per
// thread, each with its own graph and its own storage of the library's
// records (dbm/storage.h), is safe; the partitioned search (parallel.h)
// works that way.
#ifndef KELVO_CHECKER_SEARCH_H
#define KELVO_CHECKER_SEARCH_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "dbm/fed/fed.h"
#include "passed.h"
#include "stop.h"
#include "waiting.h"
#include "zone_graph.h"

namespace checker {

// The counts of a search so far, handed to the progress callback.
struct Progress {
    double seconds;      // since the search began
    uint64_t visited;
    uint64_t stored;
    size_t waiting;      // nodes on the waiting list (some may be removed)
    size_t storeBytes;   // memory of the passed store
};

// A condition on symbolic states that the search looks for besides the
// labels (a goal formula, a deadlock): a state is a goal when it carries the
// labels and some valuation of its zone passes every test.
class StateTest {
public:
    virtual ~StateTest() = default;
    // Returns: 0 when no valuation of any zone of state passes, 1 when every
    // one does, -1 when it depends on the zone (restrict tells).
    virtual int decide(const int32_t* state) = 0;
    // Returns: the valuations of zones (in state) that pass. Throws RunError
    // on a fault of the model met while evaluating.
    virtual dbm::fed_t restrict(const int32_t* state, const dbm::fed_t& zones) = 0;
    // Returns: a test of its own for another thread (tests keep scratch).
    virtual std::shared_ptr<StateTest> clone() const = 0;
};

struct SearchOptions {
    Cover cover = Cover::Inclusion;
    Order order = Order::BFS;
    // With RW: the keys it compares (waiting.h).
    RankingWaiting rankingWaiting = RankingWaiting::Rounds;
    // Under ALU and AM: the extrapolation of the zones that are stored, by
    // the bounds of the covering (the graph's zones are exact: see run.cpp);
    // None otherwise.
    Extrapolation storedExtrapolation = Extrapolation::None;
    bool all = false;              // explore everything even after reaching the labels
    bool keepGraph = false;        // keep the parents and transitions of the nodes (trace, dot)
    std::vector<uint32_t> labels;  // label ids that must all be carried (at most 64); none: explore everything
    uint64_t maxVisited = 0;       // stop after this many visited states (0: no limit)
    // Tests a goal must pass besides the labels, in order (shared by copies
    // of the options: searches on other threads take clones).
    std::vector<std::shared_ptr<StateTest>> tests;
    // Polled every StopCondition::POLL_EVERY states and transitions when
    // set; shared with the caller (and other searches), which keeps it alive.
    StopCondition* stop = nullptr;
    // Called about once a second during the search when set. It may throw;
    // the exception leaves run().
    std::function<void(const Progress&)> progress;
};

// The counts of one worker of the partitioned search (parallel.h).
struct WorkerStats {
    uint64_t visited = 0, stored = 0, covered = 0, transitions = 0, discrete = 0;
    uint64_t sent = 0;      // successors sent to other workers
    uint64_t received = 0;  // successors received from other workers
};

struct SearchStats {
    bool reachable = false;
    bool truncated = false;  // stopped before the search was complete (maxVisited, stop)
    StopReason stop = StopReason::None;  // why, when truncated
    uint64_t visited = 0;
    uint64_t stored = 0;
    uint64_t covered = 0;
    uint64_t transitions = 0;
    uint64_t discrete = 0;
    // The memory of the passed store at the end (PassedStore::discreteBytes,
    // zoneBytes); the partitioned search gives the sums over its workers.
    uint64_t discreteBytes = 0, zoneBytes = 0;
    uint64_t disabledSteps = 0;          // steps an update disabled by leaving a domain
    uint32_t disabledEdge = UINT32_MAX;  // the first such update's edge
    double seconds = 0;
    std::vector<WorkerStats> workers;  // the partitioned search: by worker (the counts above are the sums)
};

// One step of a run found by a search: its discrete state, its zone (dim *
// dim cells, as stored) and the transition that led to it (edge count, then
// the edges; a lone 0 for the initial state).
struct RunStep {
    std::vector<int32_t> state, zone;
    std::vector<uint32_t> edges;
};

// One arc of the explored graph (keepGraph): from a node to the node that
// stores the successor, or covers it.
struct Arc {
    uint32_t from, to;
    uint32_t edgeAt;
    bool covering;
};

class Search {
public:
    // graph: under ALU and AM covering, no extrapolation or one by the same
    // bounds (not checked).
    Search(SymbolicGraph& graph, const SearchOptions& options);

    // A search that does not run but holds a run found elsewhere (by the
    // partitioned search, parallel.h), for the report: node k is step k of
    // run, the parent of node k + 1, and the last node is the reached one.
    // options: cover None and keepGraph (not checked); run: no symbolic
    // state twice (a run of stored nodes never repeats one).
    Search(SymbolicGraph& graph, const SearchOptions& options, const std::vector<RunStep>& run);

    // Runs the search. Throws RunError on a fault of the model. A failed
    // allocation (std::bad_alloc) stops it early, as a limit does, with
    // StopReason::OutOfMemory and the counts so far.
    SearchStats run();

    const PassedStore& store() const { return store_; }

    // After run(): the first goal node found (NO_NODE when none).
    uint32_t reachedNode() const { return reached_; }
    uint32_t nodeCount() const { return store_.nodeCount(); }
    bool isStored(uint32_t node) const { return store_.isStored(node); }
    // The discrete state of node (valid until the store changes).
    const int32_t* stateOf(uint32_t node) const { return store_.state(store_.stateOf(node)); }
    // The zone of node; the empty handle when it was removed and dropped.
    dbm::dbm_t zoneOf(uint32_t node) const;

    // With keepGraph: the node a node came from (itself for an initial one),
    // the offset of its transition in edgeArena() (edge count, then edges),
    // and the arcs of the explored graph.
    uint32_t parentOf(uint32_t node) const { return parent_[node]; }
    uint32_t edgeAtOf(uint32_t node) const { return edgeAt_[node]; }
    const std::vector<Arc>& arcs() const { return arcs_; }
    const std::vector<uint32_t>& edgeArena() const { return edgeArena_; }

    // Returns: the valuations of zone (in state) that pass the tests of the
    // options (all of zone when there are none).
    dbm::fed_t goalPart(const int32_t* state, const dbm::dbm_t& zone) const;
    bool hasTests() const { return !options_.tests.empty(); }

    // Returns: whether the store is consistent (PassedStore::OK) and the
    // search's tables agree with it.
    bool OK() const;

private:
    // Records that the search stops early, for why (or the reason the
    // shared stop condition recorded first).
    void stop(StopReason why);
    // The loop of run(), from the initial states on.
    void explore(std::chrono::steady_clock::time_point t0);
    bool carriesLabels(const int32_t* state) const;
    bool isGoal(const int32_t* state, uint32_t node);
    // Offers the successor (state, zone) by the transition edges (edge
    // count, then the edges), reached from node from (NO_NODE: initial).
    void offer(const int32_t* state, const dbm::dbm_t& zone, const uint32_t* edges, uint32_t from);

    SymbolicGraph& graph_;
    SearchOptions options_;
    uint32_t stateSize_;
    bool needBounds_;
    PassedStore store_;
    WaitingList waiting_;
    std::vector<uint32_t> rank_;             // RW: by node, its rank (waiting.h)
    std::vector<uint32_t> place_;            // RW: by location, its topological number
    std::vector<uint32_t> round_;            // RW: by node, its round (waiting.h)
    std::unique_ptr<Rounds> rounds_;         // RW with rounds: which steps start one
    std::vector<uint32_t> parent_, edgeAt_;  // by node (keepGraph)
    std::vector<Arc> arcs_;
    std::vector<uint32_t> edgeArena_;
    static void extrapolateStored(void* search, int32_t* zone);
    std::vector<int32_t> lower_, upper_, max_;     // scratch: the bounds of ALU and AM covering
    std::vector<int32_t> source_;            // scratch: the discrete state being expanded
    dbm::dbm_t zone_;                        // scratch: the zone being expanded
    std::vector<uint64_t> labelMask_;        // by location: bits of the searched labels it carries
    uint64_t wantMask_ = 0;
    bool goalWanted_ = false;                // labels or tests to look for
    uint32_t reached_ = NO_NODE;
    SearchStats stats_;
};

}  // namespace checker

#endif  // KELVO_CHECKER_SEARCH_H
