// The successors of the states on a depth-first search's stacks.
//
// Expanding a state stores its first CHUNK successors at once (in the
// search order of LiveGraph::searchOrder: synchronised transitions first)
// into one arena shared by the stack, as node ids with their transitions; a
// stack entry pops its part of the arena with it. A state with more
// successors keeps a cursor on the graph for the rest, which it hands out
// one at a time in the graph's order: memory never holds all of them (a
// sync vector can make more transitions out of one state than memory holds).
// Cursors are recycled, so a search holds one per such state on its stacks.
//
// Nodes are stored as they are met; a search reads Store::size() for the
// nodes added since it last looked.
#ifndef KELVO_LIVENESS_EXPANDER_H
#define KELVO_LIVENESS_EXPANDER_H

#include <cstdint>
#include <memory>
#include <vector>

#include "product.h"
#include "store.h"

namespace liveness {

// Where a stack entry's successors are: succ [begin, end) of the arena, next
// not yet taken; stream: its cursor (NO_STREAM when all are in the arena).
struct Expansion {
    static constexpr uint32_t NO_STREAM = UINT32_MAX;
    uint32_t node;
    uint32_t begin, next, end;
    uint32_t edgesBegin;
    uint32_t stream;
    bool streamed;  // the successor last taken came from the cursor
};

class Expander {
public:
    static constexpr uint32_t CHUNK = 1024;

    // stop: polled by the cursors (checker::SuccessorCursor::stop), or null.
    // A cursor that sees a stop ends its state's successors early: the
    // search then asks the stop condition whether that is why they ran out.
    Expander(LiveGraph& graph, Store& store, checker::StopCondition* stop = nullptr)
        : graph_(graph), store_(store), stop_(stop) {}

    // Stores the graph's initial states. Returns: the nodes added, in the
    // graph's order (an initial state met twice counts once), the roots of a
    // search. Throws RunError as the graph.
    std::vector<uint32_t> roots();

    // Expands node into e. Returns: the successors computed. Throws RunError
    // as the graph.
    uint64_t start(uint32_t node, Expansion& e);

    // Takes e's next successor into *t. Returns: false when none is left;
    // *computed counts a successor computed now (from the cursor).
    bool take(Expansion& e, uint32_t* t, uint64_t* computed);

    // The transition of the successor last taken from e (edge count, then
    // the edges).
    const uint32_t* taken(const Expansion& e) const;

    // Drops e's part of the arena and its cursor; e must be the last expansion started.
    void finish(const Expansion& e);

private:
    struct Stream {
        std::vector<int32_t> source;  // a copy: the store may move its arrays
        dbm::dbm_t zone;
        LiveCursor cursor;
    };

    LiveGraph& graph_;
    Store& store_;
    checker::StopCondition* stop_;
    std::vector<uint32_t> succ_, succEdgeAt_, edges_;  // the arena
    checker::Successors chunk_;                         // scratch: the first successors
    std::vector<uint32_t> order_;
    // By pointer: a cursor points into its stream's source and zone.
    std::vector<std::unique_ptr<Stream>> streams_;
    std::vector<uint32_t> freeStreams_;
};

}  // namespace liveness

#endif  // KELVO_LIVENESS_EXPANDER_H
