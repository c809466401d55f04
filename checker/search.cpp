/*
 * Explores a symbolic graph state by state and counts what it meets. explore() offers the initial
 * states, then pops a node, tests it as a goal and offers its successors one by one; offer() lets
 * the store decide whether a state is covered, and queues the node when it is not. Node numbers
 * from the store index rank_, round_, parent_ and edgeAt_, so these tables must grow in step with
 * it. lower_ and upper_ are scratch that is valid for one add only.
 */
#include "search.h"

#include "dbm/extrapolation.h"
#include "packed_state.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <stdexcept>

namespace checker {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

Search::Search(SymbolicGraph& graph, const SearchOptions& options)
    : graph_(graph),
      options_(options),
      stateSize_(graph.stateSize()),
      needBounds_(options.cover == Cover::ALU || options.cover == Cover::AM || options.cover == Cover::Sync),
      store_(graph.stateSize(), graph.dim(), options.cover, options.keepGraph, graph.refCount()),
      waiting_(options.order),
      lower_(graph.dim()),
      upper_(graph.dim()) {
    const System& sys = graph.system();
    {
        // Packing needs one range per cell of the state; when stateDomains() describes another
        // number of cells, the store is left without a packing.
        std::vector<int32_t> low, high;
        stateDomains(sys, low, high);
        if (low.size() == stateSize_) store_.packStates(StatePacking(low, high));
    }
    if (options_.order == Order::RW) {
        place_ = topologicalLocations(sys);
        if (options_.rankingWaiting == RankingWaiting::Rounds) rounds_.reset(new Rounds(sys, place_));
    }
    // The callback receives this object's address and reads its bounds, so the Search must not
    // move while the store can still call it.
    if (options_.storedExtrapolation != Extrapolation::None && (options_.cover == Cover::ALU || options_.cover == Cover::AM))
        store_.prepareStored(&Search::extrapolateStored, this);
    labelMask_.assign(sys.locations.size(), 0);
    // Bit k stands for the k-th wanted label: with labels {7, 3}, a location carrying only 3 gets
    // mask 2, and wantMask_ is 3. Stopping at 64 keeps the shift within the word.
    for (size_t k = 0; k < options_.labels.size() && k < 64; ++k) {
        wantMask_ |= (uint64_t)1 << k;
        for (size_t l = 0; l < sys.locations.size(); ++l)
            for (uint32_t id : sys.locations[l].labels)
                if (id == options_.labels[k]) labelMask_[l] |= (uint64_t)1 << k;
    }
    goalWanted_ = wantMask_ != 0 || !options_.tests.empty();
}

Search::Search(SymbolicGraph& graph, const SearchOptions& options, const std::vector<RunStep>& run)
    : Search(graph, options) {
    // Nodes are numbered in the order they are added, which is why added.node - 1 names the
    // previous step. Three steps give parents 0, 0, 1 and the arcs 0 to 1 and 1 to 2; the first
    // step has no predecessor and so no arc.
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

// The first cells of a state are location indices, one per process. Their masks are joined, so the
// wanted labels may be spread over several processes: masks 1 and 2 together satisfy a wantMask_
// of 3.
bool Search::carriesLabels(const int32_t* state) const {
    if (wantMask_ == 0) return false;
    const uint32_t processes = (uint32_t)graph_.system().processes.size();
    uint64_t have = 0;
    for (uint32_t p = 0; p < processes; ++p) have |= labelMask_[state[p]];
    return have == wantMask_;
}

// Asks the tests about the discrete state first, since a single 0 settles the matter without a
// zone. If one answers -1, goalPart() applies them all to the zone, because the same valuation has
// to pass every test.
bool Search::isGoal(const int32_t* state, uint32_t node) {
    if (wantMask_ != 0 && !carriesLabels(state)) return false;
    bool zoneMatters = false;
    for (const std::shared_ptr<StateTest>& t : options_.tests) {
        const int answer = t->decide(state);
        if (answer == 0) return false;
        zoneMatters = zoneMatters || answer < 0;
    }
    return !zoneMatters || !goalPart(state, zoneOf(node)).isEmpty();
}

// Each test narrows what the previous ones left, so the result is the intersection; once nothing
// is left, the remaining tests are not evaluated.
dbm::fed_t Search::goalPart(const int32_t* state, const dbm::dbm_t& zone) const {
    dbm::fed_t part(zone);
    for (const std::shared_ptr<StateTest>& t : options_.tests) {
        if (part.isEmpty()) break;
        part = t->restrict(state, part);
    }
    return part;
}

// The bounds are those of the state being added (offer() computed them).
void Search::extrapolateStored(void* search, int32_t* zone) {
    Search& s = *static_cast<Search*>(search);
    const uint32_t dim = s.graph_.dim();
    switch (s.options_.storedExtrapolation) {
        case Extrapolation::M:
        case Extrapolation::MPlus: {
            s.max_.resize(dim);
            // The M variants take a single bound per clock, so the larger of the two is used:
            // lower 3 and upper 7 give 7.
            for (uint32_t i = 0; i < dim; ++i) s.max_[i] = std::max(s.lower_[i], s.upper_[i]);
            if (s.options_.storedExtrapolation == Extrapolation::M)
                dbm_extrapolateMaxBounds(zone, dim, s.max_.data());
            else
                dbm_diagonalExtrapolateMaxBounds(zone, dim, s.max_.data());
            break;
        }
        case Extrapolation::LU: dbm_extrapolateLUBounds(zone, dim, s.lower_.data(), s.upper_.data()); break;
        case Extrapolation::LUPlus: dbm_diagonalExtrapolateLUBounds(zone, dim, s.lower_.data(), s.upper_.data()); break;
        case Extrapolation::None: break;
    }
}

dbm::dbm_t Search::zoneOf(uint32_t node) const {
    const int32_t* m = store_.zoneOf(node);
    return m == nullptr ? dbm::dbm_t(graph_.dim()) : dbm::dbm_t(m, graph_.dim());
}

void Search::offer(const int32_t* state, const dbm::dbm_t& zone, const uint32_t* edges, uint32_t from) {
    // Must come before add(): the covering and extrapolateStored() need the bounds of this
    // discrete state, and the buffers still hold those of an earlier one.
    if (needBounds_) graph_.bounds(state, lower_.data(), upper_.data());
    const PassedStore::Added added = store_.add(state, zone.getDBM(), lower_.data(), upper_.data());
    if (added.covered) {
        ++stats_.covered;
    } else if (options_.order != Order::RW) {
        waiting_.push(added.node);
    } else {
        // The keys a variant leaves out stay 0 (ranks are kept for all:
        // they pass on along paths).
        const RankingWaiting variant = options_.rankingWaiting;
        // A node starts from its parent's rank and must rank above each stored node that its zone
        // displaced: with parent rank 2 and a displaced node of rank 4 it gets 5.
        uint32_t rank = from == NO_NODE ? 0 : rank_[from];
        for (uint32_t r : store_.lastRemoved()) rank = std::max(rank, rank_[r] + 1);
        uint32_t place = 0;
        if (variant != RankingWaiting::Ranking) {
            const uint32_t processes = (uint32_t)graph_.system().processes.size();
            for (uint32_t p = 0; p < processes; ++p) place += place_[state[p]];
        }
        uint32_t round = 0;
        // The round is passed on along a path and grows by one when the transition taken starts a
        // new one; initial states are in round 0.
        if (rounds_ && from != NO_NODE) round = round_[from] + (rounds_->starts(edges) ? 1 : 0);
        if (rank_.size() <= added.node) {
            rank_.resize(added.node + 1);
            if (rounds_) round_.resize(added.node + 1);
        }
        rank_[added.node] = rank;
        if (rounds_) round_[added.node] = round;
        waiting_.push(added.node, variant == RankingWaiting::Waiting ? 0 : rank, place, round);
    }
    if (!options_.keepGraph) return;
    const uint32_t at = (uint32_t)edgeArena_.size();
    // edges[0] is the count, so {2, 5, 9} copies three words. Transitions of covered successors
    // are copied too, as their arcs refer to them, but parent_ and edgeAt_ grow only for a new
    // node, which keeps them indexed by node.
    edgeArena_.insert(edgeArena_.end(), edges, edges + 1 + edges[0]);
    if (!added.covered) {
        parent_.push_back(from == NO_NODE ? added.node : from);
        edgeAt_.push_back(at);
    }
    if (from != NO_NODE) arcs_.push_back(Arc{from, added.node, at, added.covered});
}

bool Search::OK() const {
    if (!store_.OK() || !waiting_.OK()) return false;
    if (options_.order == Order::RW && rank_.size() > store_.nodeCount()) return false;
    if (rounds_ && round_.size() != rank_.size()) return false;
    if (options_.keepGraph && (parent_.size() != store_.nodeCount() || edgeAt_.size() != parent_.size()))
        return false;
    // A parent is stored before its children and an initial node is its own parent, so a parent's
    // number never exceeds the node's.
    for (size_t n = 0; n < parent_.size(); ++n)
        if (parent_[n] > n || edgeAt_[n] >= edgeArena_.size()) return false;
    for (const Arc& a : arcs_)
        if (a.from >= store_.nodeCount() || a.to >= store_.nodeCount() || a.edgeAt >= edgeArena_.size()) return false;
    return reached_ == NO_NODE || reached_ < store_.nodeCount();
}

void Search::stop(StopReason why) {
    if (options_.stop != nullptr) options_.stop->request(why);
    stats_.truncated = true;
    stats_.stop = options_.stop != nullptr ? options_.stop->reason() : why;
}

SearchStats Search::run() {
    const Clock::time_point t0 = Clock::now();
    {
        MemoryReserve reserve;
        try {
            explore(t0);
        } catch (const std::bad_alloc&) {
            // The reserve goes at the end of this block: room for the report.
            stop(StopReason::OutOfMemory);
        }
    }
    stats_.stored = store_.storedCount();
    stats_.discrete = store_.discreteCount();
    stats_.discreteBytes = store_.discreteBytes();
    stats_.zoneBytes = store_.zoneBytes();
    stats_.disabledSteps = graph_.domainFaults().count;
    stats_.disabledEdge = graph_.domainFaults().firstEdge;
    stats_.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    return stats_;
}

void Search::explore(Clock::time_point t0) {
    double nextProgress = 1.0;
    {
        Successors initial;
        graph_.initial(initial);
        for (size_t k = 0; k < initial.size(); ++k)
            offer(&initial.states[k * stateSize_], initial.zones[k], &initial.edges[initial.edgeAt[k]], NO_NODE);
    }
    SuccessorCursor next;
    while (!waiting_.empty()) {
        const uint32_t node = waiting_.pop();
        if (!store_.isStored(node)) continue;
        // Checked before counting, so with a limit of 100 exactly 100 states are visited and the
        // stop comes on taking the 101st. If the list runs empty at 100, the search is complete
        // and not truncated.
        if (options_.maxVisited != 0 && stats_.visited == options_.maxVisited) {
            stop(StopReason::States);
            break;
        }
        // The mask works as a remainder only while POLL_EVERY is a power of two. It also gives
        // zero at the first state, so a stop already due is noticed before anything is expanded.
        if (options_.stop != nullptr && (stats_.visited & (StopCondition::POLL_EVERY - 1)) == 0 &&
            options_.stop->poll()) {
            stop(options_.stop->reason());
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
        if (goalWanted_ && isGoal(state, node)) {
            stats_.reachable = true;
            if (reached_ == NO_NODE) reached_ = node;
            if (!options_.all) break;
        }
        // The successors are computed on the library's zones, the store
        // keeps plain matrices: one handle, written in place while no
        // successor shares its record.
        if (zone_.isEmpty())
            zone_ = dbm::dbm_t(store_.zoneOf(node), graph_.dim());
        else
            store_.copyZone(node, zone_.ptr_makeWritable());
        // One successor at a time: the transitions of a state can be far
        // more than memory holds (the combinations of a sync vector).
        // The store may move its states as it grows: expand a copy.
        source_.assign(state, state + stateSize_);
        graph_.first(source_.data(), zone_, next);
        next.stop = options_.stop;
        // An offered successor may cover node itself and remove it from the store. The loop can go
        // on, as it works on source_ and zone_, which are copies.
        while (graph_.next(next)) {
            ++stats_.transitions;
            offer(next.state(), next.zone, next.transition(), node);
        }
        // A stop raised during the enumeration can leave this state partly expanded. Without this
        // check, an empty waiting list would then end the search as if it were complete, with
        // truncated unset.
        if (options_.stop != nullptr && options_.stop->stopped()) {
            stop(options_.stop->reason());
            break;
        }
    }
}

}  // namespace checker
