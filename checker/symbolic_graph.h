// What the search needs of a graph of symbolic states (a discrete state and
// a zone), and the walk over the discrete transitions that the zone graph
// (zone_graph.h) and the local-time zone graph (local_zone_graph.h) share:
// the two differ only in the zone of an initial state and of a successor.
#ifndef KELVO_CHECKER_SYMBOLIC_GRAPH_H
#define KELVO_CHECKER_SYMBOLIC_GRAPH_H

#include <cstdint>
#include <vector>

#include "dbm/dbm_t.h"
#include "discrete_semantics.h"
#include "stop.h"

namespace checker {

// The successors of one symbolic state, in buffers reused from call to call.
struct Successors {
    std::vector<int32_t> states;   // stateSize entries each
    std::vector<dbm::dbm_t> zones;
    std::vector<uint32_t> edges;   // per successor: edge count then the edges
    std::vector<uint32_t> edgeAt;  // per successor: its offset in edges
    size_t size() const { return zones.size(); }
    void clear() {
        states.clear();
        zones.clear();
        edges.clear();
        edgeAt.clear();
    }
};

// The successors of one symbolic state, produced one at a time
// (ZoneGraph::first / next), owned by the caller. After a successful next(),
// state() and zone are the successor and transition() the edges it took.
struct SuccessorCursor {
    TransitionCursor steps;
    const int32_t* source = nullptr;        // the state expanded (kept alive by the caller)
    const dbm::dbm_t* sourceZone = nullptr;  // its zone (kept alive by the caller)
    std::vector<int32_t> target;            // the successor's discrete state
    dbm::dbm_t zone;                        // the successor's zone
    std::vector<dbm::dbm_t> pieces;         // the other pieces of a split successor, still to give
    // When set, polled every StopCondition::POLL_EVERY transitions tried
    // (enabled or not): next() returns false once it reports a stop.
    StopCondition* stop = nullptr;
    uint64_t tried = 0;                     // transitions tried, for the polls

    const int32_t* state() const { return target.data(); }
    // Edge count, then the edges.
    const uint32_t* transition() const { return steps.transition(); }
};

// What the search needs of a graph of symbolic states: this zone graph, or
// the local-time one (local_zone_graph.h), whose zones have refCount()
// reference clocks first. Both walk the discrete states and transitions of
// the system here (DiscreteSemantics); what tells them apart is the zone of
// an initial state and of a successor (initialZone(), successor()).
class SymbolicGraph {
public:
    explicit SymbolicGraph(const System& sys) : discrete_(sys) {}
    virtual ~SymbolicGraph() = default;
    const System& system() const { return discrete_.system(); }
    uint32_t stateSize() const { return discrete_.stateSize(); }
    virtual uint32_t dim() const = 0;
    virtual uint32_t refCount() const { return 1; }
    // Writes the initial symbolic states to out (cleared first).
    void initial(Successors& out);
    // Starts the successors of (state, zone) into c. Both must stay alive
    // and unchanged until the last next() on c.
    void first(const int32_t* state, const dbm::dbm_t& zone, SuccessorCursor& c);
    // Moves c to the next non-empty successor, in the order of the
    // transitions (DiscreteSemantics::first). Returns: false when none is
    // left, or c.stop reported a stop (a state may have more transitions,
    // all disabled, than a time limit allows). Throws RunError on a fault of
    // the model met on the way.
    bool next(SuccessorCursor& c);
    // Writes all the successors of (state, zone) to out (cleared first), as
    // first() / next() produce them. Throws RunError as next(). Searches
    // take them one at a time instead: a state can have more transitions
    // than memory holds.
    void successors(const int32_t* state, const dbm::dbm_t& zone, Successors& out);
    // Writes the clock bounds of state (dim() entries each) that covering
    // by an abstraction uses.
    virtual void bounds(const int32_t* state, int32_t* lower, int32_t* upper) const = 0;
    // The steps disabled so far by an update storing a value outside its
    // variable's domain.
    const DomainFaults& domainFaults() const { return discrete_.domainFaults(); }

protected:
    // Finishes zone, the zero zone of the initial discrete state state
    // whose invariants are in invariants_. Returns: false when no valuation
    // is left; else zone is the first initial zone of state, and the others
    // (of a split) are appended to pieces.
    virtual bool initialZone(const int32_t* state, dbm::dbm_t& zone, std::vector<dbm::dbm_t>& pieces) = 0;
    // The successor of (state, zone) by the transition edges[0 .. n): its
    // discrete state into target (stateSize() entries), its zone into next,
    // the other pieces of a split appended to pieces. Returns: false when
    // the transition is disabled or the zone empty. Throws RunError on a
    // fault of the model.
    virtual bool successor(const int32_t* state, const dbm::dbm_t& zone, const uint32_t* edges, uint32_t n,
                           int32_t* target, dbm::dbm_t& next, std::vector<dbm::dbm_t>& pieces) = 0;

    DiscreteSemantics discrete_;
    MachineBuffers invariants_;  // the invariants of the state stepped into

private:
    SuccessorCursor cursor_;  // scratch of successors()
};

}  // namespace checker

#endif  // KELVO_CHECKER_SYMBOLIC_GRAPH_H
