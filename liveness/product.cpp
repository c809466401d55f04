#include "product.h"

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

void LiveGraph::successors(const int32_t* state, const dbm::dbm_t& zone, Successors& out) {
    if (tick_ == nullptr) return graph_.successors(state, zone, out);
    graph_.successors(state, zone, inner_);
    out.clear();
    widen(inner_, graphSize_, out);
    for (dbm::dbm_t& z : out.zones) tick_->relax(z);
    // Ticks only where the first label is carried (nonzeno.h).
    if (state[graphSize_] != 0 || (allMarks_ != tickMark_ && (marks(state) & 1) == 0)) return;
    dbm::dbm_t next;
    if (!tick_->step(state, zone, next)) return;
    out.states.insert(out.states.end(), state, state + graphSize_);
    out.states.push_back(1);
    out.zones.push_back(std::move(next));
    out.edgeAt.push_back((uint32_t)out.edges.size());
    out.edges.push_back(0);
}

void LiveGraph::searchOrder(const Successors& out, std::vector<uint32_t>& order) const {
    order.clear();
    const std::vector<Edge>& edges = system().edges;
    for (int pass = 0; pass < 2; ++pass)
        for (uint32_t k = 0; k < out.size(); ++k) {
            const uint32_t* e = &out.edges[out.edgeAt[k]];
            const bool synchronised = e[0] != 0 && edges[e[1]].synchronised;
            if (synchronised == (pass == 0)) order.push_back(k);
        }
}

}  // namespace liveness
