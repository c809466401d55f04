/*
 * Explores the zone graph until no state is waiting, a state with the searched labels ends the
 * run, or the visit limit is hit. run() takes a node, asks the graph for its successors and hands
 * each to add(), which looks up the discrete state through findOrAdd(), tests the zone against
 * those stored there, and either reports it covered or appends and queues a new node. Node ids are
 * indices into nodes_, which never shrinks, so parents, arcs and waiting entries stay valid after
 * a node is unlinked from its passed list.
 */
#include "search.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstring>

#include "dbm/fed/fed.h"
#include "dbm/valuation.h"
#include "hash/compute.h"

namespace checker {

namespace {

using Clock = std::chrono::steady_clock;

// Peak resident memory of the process, not its current use; Linux gives ru_maxrss in KiB.
long maxRssKiB() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

Search::Search(ZoneGraph& graph, const SearchOptions& options)
    : graph_(graph), options_(options), stateSize_(graph.stateSize()), lower_(graph.dim()), upper_(graph.dim()) {
    // The size must stay a power of two, because probing wraps with size - 1 as a mask; grow()
    // keeps this by doubling.
    slots_.assign(1024, 0);
    const System& sys = graph.system();
    labelMask_.assign(sys.locations.size(), 0);
    for (size_t k = 0; k < options_.labels.size(); ++k) {
        // Each searched label owns one bit of a 64-bit mask, so k must stay below 64.
        wantMask_ |= (uint64_t)1 << k;
        for (size_t l = 0; l < sys.locations.size(); ++l)
            for (uint32_t id : sys.locations[l].labels)
                if (id == options_.labels[k]) labelMask_[l] |= (uint64_t)1 << k;
    }
}

bool Search::carriesLabels(const int32_t* state) const {
    // Without this test an empty label list would match every state, since have and wantMask_
    // would both be 0.
    if (options_.labels.empty() || options_.impossibleLabel) return false;
    const uint32_t processes = (uint32_t)graph_.system().processes.size();
    uint64_t have = 0;
    // The labels may be spread over processes: with two searched labels, locations with masks 01
    // and 10 together give 11 and match.
    for (uint32_t p = 0; p < processes; ++p) have |= labelMask_[state[p]];
    return have == wantMask_;
}

// Reinserts by the saved hashes alone; the ids are distinct states, so no state arrays need
// comparing.
void Search::grow() {
    std::vector<uint64_t> bigger(slots_.size() * 2, 0);
    const size_t mask = bigger.size() - 1;
    for (uint32_t id = 0; id < hashes_.size(); ++id) {
        size_t at = hashes_[id] & mask;
        while (bigger[at] != 0) at = (at + 1) & mask;
        bigger[at] = (uint64_t)hashes_[id] << 32 | (id + 1);
    }
    slots_.swap(bigger);
}

uint32_t Search::findOrAdd(const int32_t* state) {
    const uint32_t h = hash_computeU32((const uint32_t*)state, stateSize_, 0x9e3779b9u);
    const size_t mask = slots_.size() - 1;
    size_t at = h & mask;
    while (slots_[at] != 0) {
        // Slots hold id + 1 in the low half so that 0 can mean free; hash 0xABCD0001 with id 4 is
        // stored as 0xABCD000100000005.
        const uint32_t id = (uint32_t)slots_[at] - 1;
        if ((uint32_t)(slots_[at] >> 32) == h &&
            std::memcmp(stateOf(id), state, sizeof(int32_t) * stateSize_) == 0)
            return id;
        at = (at + 1) & mask;
    }
    const uint32_t id = (uint32_t)hashes_.size();
    hashes_.push_back(h);
    // state must not point into states_, since this insert may move that array. Pointers from
    // stateOf() go stale here too.
    states_.insert(states_.end(), state, state + stateSize_);
    passed_.push_back(NO_NODE);
    slots_[at] = (uint64_t)h << 32 | (id + 1);
    // Keeping the table at most half full guarantees a free slot, which ends every probe loop.
    // With 1024 slots, the 513th state triggers the doubling.
    if (hashes_.size() * 2 > slots_.size()) grow();
    return id;
}

// Takes over zone when it stores it, so the caller must not use it afterwards. edges points at an
// edge count followed by that many edges. A parent of UINT32_MAX marks an initial state.
uint32_t Search::add(const int32_t* state, dbm::dbm_t& zone, uint32_t parent, const uint32_t* edges,
                     bool* covered) {
    const uint32_t id = findOrAdd(state);
    *covered = false;
    // Zones to remove are only collected during the tests; unlinking waits until the new zone is
    // known to be stored, so a covered return leaves the list untouched.
    removed_.clear();
    if (options_.cover == Cover::ALU) {
        graph_.bounds(state, lower_.data(), upper_.data());
        // Taking the larger bound for both sides gives the coarser form: L = 3 and U = 5 both
        // become 5.
        if (options_.maxBounds)
            for (uint32_t x = 0; x < graph_.dim(); ++x) lower_[x] = upper_[x] = std::max(lower_[x], upper_[x]);
    }
    uint32_t count = 0;
    for (uint32_t n = passed_[id]; n != NO_NODE; n = nodes_[n].next) {
        ++count;
        if (options_.cover == Cover::ALU) {
            const dbm::dbm_t& other = nodes_[n].zone;
            if (zone.isSubsetEqALU(other, lower_.data(), upper_.data())) {
                *covered = true;
                return n;
            }
            if (other.isSubsetEqALU(zone, lower_.data(), upper_.data())) removed_.push_back(n);
            continue;
        }
        const relation_t r = zone.relation(nodes_[n].zone);
        if (options_.cover == Cover::None) {
            if (r == REL_EQUAL) {
                *covered = true;
                return n;
            }
            continue;
        }
        // relation_t is a bit set in which REL_EQUAL includes the subset bit, so this also catches
        // equal zones. The superset test below can then compare exactly.
        if (r & REL_SUBSET) {
            *covered = true;
            return n;
        }
        if (r == REL_SUPERSET) removed_.push_back(n);
    }
    // A union needs at least two zones to add anything to the single inclusions already tested.
    // Zones due for removal do not count: with three stored and two marked, one is left and the
    // costly test is skipped.
    if (options_.cover == Cover::Union && count - removed_.size() >= 2) {
        const uint32_t dim = graph_.dim();
        dbm::fed_t f(dim);
        for (uint32_t n = passed_[id]; n != NO_NODE; n = nodes_[n].next)
            f.append(dbm::fdbm_t::create(nodes_[n].zone, nullptr));
        dbm::Valuation<double> point(dim);
        zone.getValuation(point);
        // A point of the zone that lies in no stored zone disproves the cover without the
        // subtraction. The contains() check on zone itself makes sure the sample point really
        // belongs to it.
        const bool refuted = zone.contains(point) && !f.contains(point.data(), dim);
        if (!refuted && zone.isSubtractionEmpty(f)) {
            *covered = true;
            // No single node covers the zone here, so the head of the list stands for the union.
            return passed_[id];
        }
    }
    if (!removed_.empty()) {
        // removed_ is in list order: unlink its nodes in one walk.
        uint32_t* link = &passed_[id];
        size_t r = 0;
        while (*link != NO_NODE && r < removed_.size()) {
            Node& n = nodes_[*link];
            if (*link == removed_[r]) {
                n.stored = false;
                // The node itself stays, as its index may be in use, but its zone is released
                // unless the graph is kept.
                if (!options_.keepGraph) n.zone = dbm::dbm_t(graph_.dim());
                *link = n.next;
                ++r;
            } else {
                // link points into passed_ or nodes_, so nothing may be appended to either during
                // this walk.
                link = &n.next;
            }
        }
        stats_.stored -= removed_.size();
    }
    zone.intern();
    const uint32_t node = (uint32_t)nodes_.size();
    uint32_t edgeAt = 0;
    if (options_.keepGraph) {
        edgeAt = (uint32_t)edgeArena_.size();
        edgeArena_.insert(edgeArena_.end(), edges, edges + 1 + edges[0]);
    }
    // The new node becomes the list head, with the old head as its next. An initial state gets its
    // own index as parent, which ends a walk back along the parents.
    nodes_.push_back(Node{std::move(zone), id, parent == UINT32_MAX ? node : parent, edgeAt, passed_[id], true});
    passed_[id] = node;
    ++stats_.stored;
    waiting_.push_back(node);
    return node;
}

bool Search::OK() const {
    if (hashes_.size() * 2 > slots_.size() || passed_.size() != hashes_.size()) return false;
    if (states_.size() != hashes_.size() * stateSize_) return false;
    // Counts how often each node is met in the lists; a second meeting means a cycle or a node
    // shared by two lists.
    std::vector<uint32_t> linked(nodes_.size(), 0);
    uint64_t stored = 0;
    for (uint32_t id = 0; id < hashes_.size(); ++id) {
        if (hash_computeU32((const uint32_t*)stateOf(id), stateSize_, 0x9e3779b9u) != hashes_[id]) return false;
        size_t at = hashes_[id] & (slots_.size() - 1);
        while (slots_[at] != 0 && (uint32_t)slots_[at] != id + 1) at = (at + 1) & (slots_.size() - 1);
        if (slots_[at] == 0 || (uint32_t)(slots_[at] >> 32) != hashes_[id]) return false;
        for (uint32_t n = passed_[id]; n != NO_NODE; n = nodes_[n].next) {
            if (n >= nodes_.size() || linked[n]++ != 0) return false;  // out of range or a cycle
            const Node& node = nodes_[n];
            if (!node.stored || node.state != id || node.zone.isEmpty()) return false;
            ++stored;
            // Looking only at later nodes tests each pair once, which is enough because relation()
            // reports inclusion either way.
            if (options_.cover == Cover::Inclusion)
                for (uint32_t m = node.next; m != NO_NODE; m = nodes_[m].next)
                    if (node.zone.relation(nodes_[m].zone) != REL_DIFFERENT) return false;
        }
    }
    for (size_t n = 0; n < nodes_.size(); ++n)
        if (nodes_[n].stored != (linked[n] == 1)) return false;
    return stored == stats_.stored;
}

// Meant for one call per object: the tables, the waiting list and the counters are not reset.
SearchStats Search::run() {
    const Clock::time_point t0 = Clock::now();
    double nextProgress = 1.0;
    uint64_t lastVisited = 0;
    double lastTime = 0;
    Successors next;
    graph_.initial(next);
    for (size_t k = 0; k < next.size(); ++k) {
        bool covered;
        add(&next.states[k * stateSize_], next.zones[k], UINT32_MAX, &next.edges[next.edgeAt[k]], &covered);
        if (covered) ++stats_.covered;
    }
    while (waitingHead_ < waiting_.size()) {
        uint32_t node;
        if (options_.order == Order::BFS) {
            // BFS moves the head and leaves taken entries in place; DFS pops the back, so
            // waitingHead_ stays 0 there.
            node = waiting_[waitingHead_++];
        } else {
            node = waiting_.back();
            waiting_.pop_back();
        }
        if (!nodes_[node].stored) continue;
        // Tested after skipping unlinked nodes, so truncated is set only if a stored state was
        // still waiting. A limit of 5 on a search that ends after exactly 5 visits is not a
        // truncation.
        if (options_.maxVisited != 0 && stats_.visited == options_.maxVisited) {
            stats_.truncated = true;
            break;
        }
        ++stats_.visited;
        // The clock is read only once every 1024 visits to keep the loop cheap.
        if (options_.progress && (stats_.visited & 1023) == 0) {
            const double s = std::chrono::duration<double>(Clock::now() - t0).count();
            if (s >= nextProgress) {
                std::fprintf(stderr,
                             "[%7.1f s] visited %" PRIu64 " (%.0f/s), stored %" PRIu64 ", waiting %zu, memory %ld KiB\n",
                             s, stats_.visited, (double)(stats_.visited - lastVisited) / (s - lastTime), stats_.stored,
                             waiting_.size() - waitingHead_, maxRssKiB());
                lastVisited = stats_.visited;
                lastTime = s;
                nextProgress = s + 1.0;
            }
        }
        const uint32_t sid = nodes_[node].state;
        if (carriesLabels(stateOf(sid))) {
            stats_.reachable = true;
            // With options_.all the search goes on, but the first node found remains the one
            // reported.
            if (reached_ == UINT32_MAX) reached_ = node;
            if (!options_.all) break;
        }
        // The zone handle is copied: adding successors may move nodes_.
        const dbm::dbm_t zone = nodes_[node].zone;
        // The copied handle matters for removal too: a successor with the same discrete state may
        // unlink this very node and release its zone.
        graph_.successors(stateOf(sid), zone, next);
        for (size_t k = 0; k < next.size(); ++k) {
            ++stats_.transitions;
            bool covered;
            const uint32_t* edges = &next.edges[next.edgeAt[k]];
            const uint32_t to = add(&next.states[k * stateSize_], next.zones[k], node, edges, &covered);
            if (covered) ++stats_.covered;
            if (options_.keepGraph) {
                // A stored successor already had its edges written to the arena by add(); a
                // covered one made no node, so its edges are appended here for the arc.
                uint32_t at = covered ? (uint32_t)edgeArena_.size() : nodes_[to].edgeAt;
                if (covered) edgeArena_.insert(edgeArena_.end(), edges, edges + 1 + edges[0]);
                arcs_.push_back(Arc{node, to, at, covered});
            }
        }
    }
    stats_.discrete = hashes_.size();
    stats_.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    return stats_;
}

}  // namespace checker
