// The seventh stage: reachability search over the zone graph.
//
// The search is a small loop over three parts: the passed store (passed.h:
// the discrete states, their stored zones and the covering), the waiting list
// (the stored nodes still to expand, in breadth- or depth-first order) and
// the successor generator (zone_graph.h). A successor is offered to the
// store; unless covered, it is stored and its node goes on the waiting list.
// A node that a later zone covered is skipped when taken.
//
// Counts: visited = nodes taken from the waiting list while still stored
// (and expanded, unless they carry the labels and the search stops); stored =
// zones in the passed store at the end; covered = successors dropped as
// covered; transitions = non-empty successors computed.
//
// Under ALU and AM covering the zone graph must not extrapolate (the zones
// stay exact); the bounds of the covering are the graph's bounds of each
// discrete state (ZoneGraph::bounds). The search keeps no global state: one
// Search per thread, each with its own graph, is safe once the zones of the
// graph are (dbm/dbm_t.h keeps one process-wide storage today).
#ifndef KELVO_CHECKER_SEARCH_H
#define KELVO_CHECKER_SEARCH_H

#include <cstdint>
#include <functional>
#include <vector>

#include "passed.h"
#include "zone_graph.h"

namespace checker {

enum class Order { BFS, DFS };

// The counts of a search so far, handed to the progress callback.
struct Progress {
    double seconds;      // since the search began
    uint64_t visited;
    uint64_t stored;
    size_t waiting;      // nodes on the waiting list (some may be removed)
    size_t storeBytes;   // memory of the passed store
};

struct SearchOptions {
    Cover cover = Cover::Inclusion;
    Order order = Order::BFS;
    bool all = false;              // explore everything even after reaching the labels
    bool keepGraph = false;        // keep the parents and transitions of the nodes (trace, dot)
    std::vector<uint32_t> labels;  // label ids that must all be carried (at most 64); none: explore everything
    uint64_t maxVisited = 0;       // stop after this many visited states (0: no limit)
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
    bool truncated = false;  // stopped by maxVisited
    uint64_t visited = 0;
    uint64_t stored = 0;
    uint64_t covered = 0;
    uint64_t transitions = 0;
    uint64_t discrete = 0;
    double seconds = 0;
    std::vector<WorkerStats> workers;  // the partitioned search: by worker (the counts above are the sums)
};

// Whether the locations of a discrete state carry all the searched labels.
class LabelTest {
public:
    // labels: label ids (at most 64; the rest are ignored); none: never.
    LabelTest(const System& sys, const std::vector<uint32_t>& labels);
    bool operator()(const int32_t* state) const {
        if (want_ == 0) return false;
        uint64_t have = 0;
        for (uint32_t p = 0; p < processes_; ++p) have |= mask_[state[p]];
        return have == want_;
    }

private:
    std::vector<uint64_t> mask_;  // by location: bits of the searched labels it carries
    uint64_t want_ = 0;
    uint32_t processes_;
};

// One step of a run found by a search: its discrete state, its zone (dim *
// dim cells, as stored) and the transition that led to it (edge count, then
// the edges; a lone 0 for the initial state).
struct RunStep {
    std::vector<int32_t> state, zone;
    std::vector<uint32_t> edges;
};

// The waiting list: node ids, taken oldest first (BFS) or newest first (DFS).
class WaitingList {
public:
    explicit WaitingList(Order order) : order_(order) {}
    void push(uint32_t node) { nodes_.push_back(node); }
    bool empty() const { return head_ == nodes_.size(); }
    size_t size() const { return nodes_.size() - head_; }
    // Precondition (not checked): !empty().
    uint32_t pop();

private:
    Order order_;
    std::vector<uint32_t> nodes_;
    size_t head_ = 0;  // BFS: the next node to take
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
    // graph: extrapolation None under ALU and AM covering (not checked).
    Search(ZoneGraph& graph, const SearchOptions& options);

    // A search that does not run but holds a run found elsewhere (by the
    // partitioned search, parallel.h), for the report: node k is step k of
    // run, the parent of node k + 1, and the last node is the reached one.
    // options: cover None and keepGraph (not checked); run: no symbolic
    // state twice (a run of stored nodes never repeats one).
    Search(ZoneGraph& graph, const SearchOptions& options, const std::vector<RunStep>& run);

    // Runs the search. Throws RunError on a fault of the model.
    SearchStats run();

    const PassedStore& store() const { return store_; }

    // After run(): the node that carries the labels (NO_NODE when none).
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

    // Returns: whether the store is consistent (PassedStore::OK) and the
    // search's tables agree with it.
    bool OK() const;

private:
    // Offers successor k of next, reached from node from (NO_NODE: initial).
    void offer(const Successors& next, size_t k, uint32_t from);

    ZoneGraph& graph_;
    SearchOptions options_;
    uint32_t stateSize_;
    bool needBounds_;
    PassedStore store_;
    WaitingList waiting_;
    std::vector<uint32_t> parent_, edgeAt_;  // by node (keepGraph)
    std::vector<Arc> arcs_;
    std::vector<uint32_t> edgeArena_;
    std::vector<int32_t> lower_, upper_;     // scratch: the bounds of ALU and AM covering
    dbm::dbm_t zone_;                        // scratch: the zone being expanded
    LabelTest carriesLabels_;
    uint32_t reached_ = NO_NODE;
    SearchStats stats_;
};

}  // namespace checker

#endif  // KELVO_CHECKER_SEARCH_H
