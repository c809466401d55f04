// The graph that the liveness searches explore: the zone graph of the system
// (checker/zone_graph.h), with, for time-divergent answers, the tick flag of
// nonzeno.h as one more state entry.
//
// Acceptance is given by marks: bit k of marks(state) is set when the
// locations of state carry the k-th searched label; with ticks, the bit after
// the labels is set when the tick flag is. A state is accepting when it has
// every mark (the nested search's form); a cycle is accepting for the SCC
// search when its states have every mark between them (the generalised
// form). With no labels and no ticks every state is accepting: the question
// is then whether an infinite run exists at all.
#ifndef KELVO_LIVENESS_PRODUCT_H
#define KELVO_LIVENESS_PRODUCT_H

#include <cstdint>
#include <vector>

#include "nonzeno.h"
#include "zone_graph.h"

namespace liveness {

// At most this many labels (with the tick mark, one word of marks).
constexpr size_t MAX_LABELS = 63;

// The successors of one state, produced one at a time (LiveGraph::first /
// next), owned by the caller. After a successful next(), state(), zone() and
// transition() describe the successor.
struct LiveCursor {
    checker::SuccessorCursor inner;
    const int32_t* source = nullptr;          // kept alive by the caller
    const dbm::dbm_t* sourceZone = nullptr;   // kept alive by the caller
    bool tickLeft = false;                     // the tick is still to come
    bool ticked = false;                       // the successor is the tick's
    std::vector<int32_t> target;               // the successor's state (with ticks on)
    dbm::dbm_t tickZone;
    uint32_t noEdges[1] = {0};

    const int32_t* state() const { return target.empty() ? inner.state() : target.data(); }
    const dbm::dbm_t& zone() const { return ticked ? tickZone : inner.zone; }
    dbm::dbm_t& zone() { return ticked ? tickZone : inner.zone; }
    const uint32_t* transition() const { return ticked ? noEdges : inner.transition(); }
};

class LiveGraph {
public:
    // labels: label ids (at most MAX_LABELS, not checked); tick: the tick
    // step, or nullptr for the plain zone graph. Both graph and tick must
    // outlive this object.
    LiveGraph(checker::ZoneGraph& graph, const std::vector<uint32_t>& labels, Tick* tick);

    checker::ZoneGraph& zoneGraph() { return graph_; }
    const checker::System& system() const { return graph_.system(); }
    // Entries of a state: the zone graph's, then the tick flag when ticks are on.
    uint32_t stateSize() const { return stateSize_; }
    bool ticks() const { return tick_ != nullptr; }

    // Writes the initial states to out (cleared first), flag 0.
    void initial(checker::Successors& out);

    // Starts the successors of (state, zone) into c: the zone graph's (flag
    // 0), in its order, then the tick step when it is possible, whose
    // transition has no edges (edge count 0). state and zone must stay alive
    // and unchanged until the last next() on c.
    void first(const int32_t* state, const dbm::dbm_t& zone, LiveCursor& c);
    // Moves c to the next successor. Returns: false when none is left.
    // Throws RunError as the zone graph.
    bool next(LiveCursor& c);

    // Writes all the successors of (state, zone) to out (cleared first), as
    // first() / next() give them.
    void successors(const int32_t* state, const dbm::dbm_t& zone, checker::Successors& out);

    // Writes into order the indices of the successors in out in the order
    // the searches take them: synchronised transitions first, then
    // asynchronous ones and the tick, each group in the order of out. (The
    // peer's tool takes them so; with the same order both depth-first searches
    // visit the same states, so that their counts compare.)
    void searchOrder(const checker::Successors& out, std::vector<uint32_t>& order) const;

    uint64_t marks(const int32_t* state) const {
        uint64_t have = 0;
        for (uint32_t p = 0; p < processes_; ++p) have |= labelMask_[state[p]];
        if (tick_ != nullptr && state[graphSize_] != 0) have |= tickMark_;
        return have;
    }
    uint64_t allMarks() const { return allMarks_; }
    bool accepting(const int32_t* state) const { return marks(state) == allMarks_; }

private:
    checker::ZoneGraph& graph_;
    Tick* tick_;
    uint32_t processes_;
    uint32_t graphSize_, stateSize_;
    std::vector<uint64_t> labelMask_;  // by location
    uint64_t tickMark_ = 0, allMarks_ = 0;
    checker::Successors inner_;  // scratch: the zone graph's initial states, when ticks are on
    LiveCursor cursor_;          // scratch of successors()
};

}  // namespace liveness

#endif  // KELVO_LIVENESS_PRODUCT_H
