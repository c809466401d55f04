// The seventh stage: reachability search over the zone graph.
//
// The passed list keeps, per discrete state, the zones stored for it; the
// discrete states live in one open-addressing hash table keyed by their flat
// arrays. A new symbolic state is dropped when the covering relation says a
// stored one covers it; otherwise it is stored (its zone interned) and goes on
// the waiting list, and the stored zones of its discrete state that it
// includes are removed (their waiting entries are skipped when taken).
//
// Covering: none (a zone equal to a stored one), inclusion in one stored zone,
// inclusion in the union of the stored zones (fed_t's exact test, refuted
// first by a point of the new zone outside every stored zone), or inclusion
// in the LU abstraction of one stored zone (aLU, with the clock bounds of the
// discrete state; the zone graph then does not extrapolate); a new zone then
// removes the stored zones included in its own abstraction.
//
// Counts: visited = states taken from the waiting list while still stored
// (and expanded, unless they carry the labels and the search stops); stored =
// zones in the passed list at the end; covered = successors dropped as
// covered; transitions = non-empty successors computed.
#ifndef KELVO_CHECKER_SEARCH_H
#define KELVO_CHECKER_SEARCH_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "zone_graph.h"

namespace checker {

enum class Cover { None, Inclusion, Union, ALU };
enum class Order { BFS, DFS };

struct SearchOptions {
    Cover cover = Cover::Inclusion;
    bool maxBounds = false;    // Cover::ALU: the aM form, by M = max(L, U)
    Order order = Order::BFS;
    bool all = false;          // explore everything even after reaching the labels
    bool keepGraph = false;    // keep the transitions of each node (trace, dot)
    bool progress = false;     // a line on stderr once a second
    std::vector<uint32_t> labels;  // label ids that must all be carried
    bool impossibleLabel = false;  // some searched label is carried by no location
    uint64_t maxVisited = 0;       // stop after this many visited states (0: no limit)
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
};

constexpr uint32_t NO_NODE = UINT32_MAX;

// One symbolic state that was stored.
struct Node {
    dbm::dbm_t zone;
    uint32_t state;      // discrete state id
    uint32_t parent;     // node it came from; itself for an initial state
    uint32_t edgeAt;     // offset of its transition in the edge arena (keepGraph)
    uint32_t next;       // the next node stored for the same discrete state, or NO_NODE
    bool stored;         // still in the passed list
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
    Search(ZoneGraph& graph, const SearchOptions& options);

    // Runs the search. Throws RunError on a fault of the model.
    SearchStats run();

    // After run(): the node that carries the labels (when reachable).
    uint32_t reachedNode() const { return reached_; }
    const std::vector<Node>& nodes() const { return nodes_; }
    const std::vector<Arc>& arcs() const { return arcs_; }
    const std::vector<uint32_t>& edgeArena() const { return edgeArena_; }
    const int32_t* stateOf(uint32_t id) const { return &states_[(size_t)id * stateSize_]; }

    // Returns: whether the tables are consistent: every discrete state is
    // found in the hash table under its own hash, the table is at most half
    // full, the nodes linked from a discrete state are exactly its stored
    // nodes and hold non-empty zones, no stored zone of a discrete state
    // includes another (inclusion covering), and the stored count is right.
    bool OK() const;

private:
    uint32_t findOrAdd(const int32_t* state);
    bool carriesLabels(const int32_t* state) const;
    // Adds (state, zone) unless covered. Returns: the node storing it, or the
    // covering node's id with *covered set.
    uint32_t add(const int32_t* state, dbm::dbm_t& zone, uint32_t parent, const uint32_t* edges, bool* covered);
    void grow();

    ZoneGraph& graph_;
    SearchOptions options_;
    uint32_t stateSize_;

    std::vector<int32_t> states_;                // discrete states, stateSize_ entries each
    std::vector<uint32_t> hashes_;               // by state id (to grow the table)
    std::vector<uint64_t> slots_;                // hash << 32 | (state id + 1), 0 when free
    // By state id: the first node stored for it (NO_NODE when none); the
    // others follow through Node::next, so that a discrete state with one
    // zone, the common case, costs no list of its own.
    std::vector<uint32_t> passed_;
    std::vector<Node> nodes_;
    std::vector<uint32_t> waiting_;
    size_t waitingHead_ = 0;
    std::vector<Arc> arcs_;
    std::vector<uint32_t> edgeArena_;
    std::vector<uint32_t> removed_;  // scratch
    std::vector<int32_t> lower_, upper_;  // scratch: the bounds of aLU covering
    std::vector<uint64_t> labelMask_; // by location: bits of the searched labels it carries
    uint64_t wantMask_ = 0;
    uint32_t reached_ = UINT32_MAX;
    SearchStats stats_;
};

}  // namespace checker

#endif  // KELVO_CHECKER_SEARCH_H
