/*
 * Wraps the zone graph for the searches, adding a flag entry to each state and a tick successor
 * when ticks are on, and passing straight through when they are off. first() decides whether a
 * tick is due, next() hands out the model's successors and then the tick, and successors()
 * collects them all through the shared cursor. Marks come from a mask per location built once in
 * the constructor.
 */
#include "product.h"

#include <algorithm>

namespace liveness {

using namespace checker;

LiveGraph::LiveGraph(ZoneGraph& graph, const std::vector<uint32_t>& labels, Tick* tick)
    : graph_(graph),
      tick_(tick),
      processes_((uint32_t)graph.system().processes.size()),
      graphSize_(graph.stateSize()),
      stateSize_(graph.stateSize() + (tick ? 1 : 0)) {
    const System& sys = graph.system();
    labelMask_.assign(sys.locations.size(), 0);
    for (size_t k = 0; k < labels.size(); ++k) {
        allMarks_ |= (uint64_t)1 << k;
        for (size_t l = 0; l < sys.locations.size(); ++l)
            for (uint32_t id : sys.locations[l].labels)
                if (id == labels[k]) labelMask_[l] |= (uint64_t)1 << k;
    }
    if (tick_ != nullptr) {
        // The tick takes the bit after the labels: with two labels their bits are 1 and 2, the
        // tick's is 4 and allMarks_ ends as 7.
        tickMark_ = (uint64_t)1 << labels.size();
        allMarks_ |= tickMark_;
    }
}

namespace {

// Appends the states of in to out with one more entry, the flag 0.
void widen(const Successors& in, uint32_t size, Successors& out) {
    for (size_t k = 0; k < in.size(); ++k) {
        out.states.insert(out.states.end(), &in.states[k * size], &in.states[(k + 1) * size]);
        out.states.push_back(0);
        out.zones.push_back(in.zones[k]);
        // in's offsets count from the start of its own edge list, so they are shifted by what out
        // already holds; the edges themselves must therefore be appended after the loop.
        out.edgeAt.push_back((uint32_t)out.edges.size() + in.edgeAt[k]);
    }
    out.edges.insert(out.edges.end(), in.edges.begin(), in.edges.end());
}

}  // namespace

void LiveGraph::initial(Successors& out) {
    if (tick_ == nullptr) return graph_.initial(out);
    graph_.initial(inner_);
    out.clear();
    widen(inner_, graphSize_, out);
}

void LiveGraph::first(const int32_t* state, const dbm::dbm_t& zone, LiveCursor& c) {
    c.source = state;
    c.sourceZone = &zone;
    c.ticked = false;
    // Ticks only where the first label is carried (nonzeno.h).
    c.tickLeft = tick_ != nullptr && state[graphSize_] == 0 && (allMarks_ == tickMark_ || (marks(state) & 1) != 0);
    // LiveCursor::state() reads target whenever it is not empty, so it gets its size only with
    // ticks on.
    if (tick_ != nullptr) c.target.resize(stateSize_);
    graph_.first(state, zone, c.inner);
}

bool LiveGraph::next(LiveCursor& c) {
    if (tick_ == nullptr) return graph_.next(c.inner);
    if (!c.ticked && graph_.next(c.inner)) {
        std::copy_n(c.inner.state(), graphSize_, c.target.begin());
        c.target[graphSize_] = 0;
        tick_->relax(c.inner.zone);
        return true;
    }
    // From here on zone() and transition() refer to the tick, and later calls no longer ask the
    // inner cursor, which is exhausted.
    c.ticked = true;
    while (c.tickLeft) {
        c.tickLeft = false;
        if (!tick_->step(c.source, *c.sourceZone, c.tickZone)) break;
        std::copy_n(c.source, graphSize_, c.target.begin());
        c.target[graphSize_] = 1;
        return true;
    }
    return false;
}

void LiveGraph::successors(const int32_t* state, const dbm::dbm_t& zone, Successors& out) {
    // Clears out first, so state and zone must not point into it.
    out.clear();
    first(state, zone, cursor_);
    while (next(cursor_)) {
        const uint32_t* t = cursor_.transition();
        out.states.insert(out.states.end(), cursor_.state(), cursor_.state() + stateSize_);
        out.zones.push_back(std::move(cursor_.zone()));
        out.edgeAt.push_back((uint32_t)out.edges.size());
        // t[0] is the edge count, so count and edges are copied together; a tick adds a single 0.
        out.edges.insert(out.edges.end(), t, t + 1 + t[0]);
    }
}

void LiveGraph::searchOrder(const Successors& out, std::vector<uint32_t>& order) const {
    order.clear();
    const std::vector<Edge>& edges = system().edges;
    for (int pass = 0; pass < 2; ++pass)
        for (uint32_t k = 0; k < out.size(); ++k) {
            const uint32_t* e = &out.edges[out.edgeAt[k]];
            // A tick has no e[1] to look at, hence the test of the count first. If successors 1
            // and 3 of four are synchronised, order becomes 1, 3, 0, 2.
            const bool synchronised = e[0] != 0 && edges[e[1]].synchronised;
            if (synchronised == (pass == 0)) order.push_back(k);
        }
}

}  // namespace liveness
