#include "search.h"

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace checker {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

uint32_t WaitingList::pop() {
    if (order_ == Order::BFS) return nodes_[head_++];
    const uint32_t node = nodes_.back();
    nodes_.pop_back();
    return node;
}

Search::Search(ZoneGraph& graph, const SearchOptions& options)
    : graph_(graph),
      options_(options),
      stateSize_(graph.stateSize()),
      needBounds_(options.cover == Cover::ALU || options.cover == Cover::AM),
      store_(graph.stateSize(), graph.dim(), options.cover, options.keepGraph),
      waiting_(options.order),
      lower_(graph.dim()),
      upper_(graph.dim()),
      carriesLabels_(graph.system(), options.labels) {}

Search::Search(ZoneGraph& graph, const SearchOptions& options, const std::vector<RunStep>& run)
    : Search(graph, options) {
    for (size_t k = 0; k < run.size(); ++k) {
        const PassedStore::Added added = store_.add(run[k].state.data(), run[k].zone.data(), nullptr, nullptr);
        if (added.covered) throw std::logic_error("a run holds the same symbolic state twice");
        const uint32_t at = (uint32_t)edgeArena_.size();
        edgeArena_.insert(edgeArena_.end(), run[k].edges.begin(), run[k].edges.end());
        parent_.push_back(k == 0 ? added.node : added.node - 1);
        edgeAt_.push_back(at);
        if (k > 0) arcs_.push_back(Arc{added.node - 1, added.node, at, false});
        reached_ = added.node;
    }
    stats_.reachable = !run.empty();
}

LabelTest::LabelTest(const System& sys, const std::vector<uint32_t>& labels)
    : mask_(sys.locations.size(), 0), processes_((uint32_t)sys.processes.size()) {
    for (size_t k = 0; k < labels.size() && k < 64; ++k) {
        want_ |= (uint64_t)1 << k;
        for (size_t l = 0; l < sys.locations.size(); ++l)
            for (uint32_t id : sys.locations[l].labels)
                if (id == labels[k]) mask_[l] |= (uint64_t)1 << k;
    }
}

dbm::dbm_t Search::zoneOf(uint32_t node) const {
    const int32_t* m = store_.zoneOf(node);
    return m == nullptr ? dbm::dbm_t(graph_.dim()) : dbm::dbm_t(m, graph_.dim());
}

void Search::offer(const Successors& next, size_t k, uint32_t from) {
    const int32_t* state = &next.states[k * stateSize_];
    if (needBounds_) graph_.bounds(state, lower_.data(), upper_.data());
    const PassedStore::Added added = store_.add(state, next.zones[k].getDBM(), lower_.data(), upper_.data());
    if (added.covered) {
        ++stats_.covered;
    } else {
        waiting_.push(added.node);
    }
    if (!options_.keepGraph) return;
    const uint32_t* edges = &next.edges[next.edgeAt[k]];
    const uint32_t at = (uint32_t)edgeArena_.size();
    edgeArena_.insert(edgeArena_.end(), edges, edges + 1 + edges[0]);
    if (!added.covered) {
        parent_.push_back(from == NO_NODE ? added.node : from);
        edgeAt_.push_back(at);
    }
    if (from != NO_NODE) arcs_.push_back(Arc{from, added.node, at, added.covered});
}

bool Search::OK() const {
    if (!store_.OK()) return false;
    if (options_.keepGraph && (parent_.size() != store_.nodeCount() || edgeAt_.size() != parent_.size()))
        return false;
    for (size_t n = 0; n < parent_.size(); ++n)
        if (parent_[n] > n || edgeAt_[n] >= edgeArena_.size()) return false;
    for (const Arc& a : arcs_)
        if (a.from >= store_.nodeCount() || a.to >= store_.nodeCount() || a.edgeAt >= edgeArena_.size()) return false;
    return reached_ == NO_NODE || reached_ < store_.nodeCount();
}

SearchStats Search::run() {
    const Clock::time_point t0 = Clock::now();
    double nextProgress = 1.0;
    Successors next;
    graph_.initial(next);
    for (size_t k = 0; k < next.size(); ++k) offer(next, k, NO_NODE);
    while (!waiting_.empty()) {
        const uint32_t node = waiting_.pop();
        if (!store_.isStored(node)) continue;
        if (options_.maxVisited != 0 && stats_.visited == options_.maxVisited) {
            stats_.truncated = true;
            break;
        }
        ++stats_.visited;
        if (options_.progress && (stats_.visited & 1023) == 0) {
            const double s = std::chrono::duration<double>(Clock::now() - t0).count();
            if (s >= nextProgress) {
                options_.progress(Progress{s, stats_.visited, store_.storedCount(), waiting_.size(), store_.bytes()});
                nextProgress = s + 1.0;
            }
        }
        const int32_t* state = store_.state(store_.stateOf(node));
        if (carriesLabels_(state)) {
            stats_.reachable = true;
            if (reached_ == NO_NODE) reached_ = node;
            if (!options_.all) break;
        }
        // The successors are computed on the library's zones, the store
        // keeps plain matrices: one handle, written in place while no
        // successor shares its record.
        const int32_t* m = store_.zoneOf(node);
        if (zone_.isEmpty())
            zone_ = dbm::dbm_t(m, graph_.dim());
        else
            std::memcpy(zone_.ptr_makeWritable(), m, sizeof(int32_t) * graph_.dim() * graph_.dim());
        graph_.successors(state, zone_, next);
        for (size_t k = 0; k < next.size(); ++k) {
            ++stats_.transitions;
            offer(next, k, node);
        }
    }
    stats_.stored = store_.storedCount();
    stats_.discrete = store_.discreteCount();
    stats_.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    return stats_;
}

}  // namespace checker
