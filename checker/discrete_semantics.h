// The fourth stage: discrete successors of a state of the system.
//
// A discrete state is a flat int32 array: the location of each process (its
// index in System::locations), then the integer variables (machine memory
// addresses 0 .. variableCount - 1). A transition is the edges taking part,
// in process order: one asynchronous edge, or one edge per process of an
// instantiated sync vector (each strong constraint P@E needs an edge of P
// labelled E out of P's location; each weak one P@E? takes part when P has
// such an edge; each combination of edges is its own transition). When some
// process is in a committed location, only transitions in which such a
// process takes part are kept.
//
// The transitions of a state are enumerated one at a time through a
// TransitionCursor (first() / next()): the combinations of a sync vector are
// counted like an odometer over the candidate edges of its constraints, so
// that memory holds one candidate list per constraint, never their product.
//
// guards() evaluates a transition's guards on the source values (collecting
// their clock constraints); update() then runs the updates in process order
// (collecting clock assignments) and the invariants of every target location
// (collecting their clock constraints separately, for the zone stage to apply
// before and after the delay).
#ifndef KELVO_CHECKER_DISCRETE_SEMANTICS_H
#define KELVO_CHECKER_DISCRETE_SEMANTICS_H

#include <cstdint>
#include <vector>

#include "bytecode.h"
#include "system.h"

namespace checker {

// A position in the transitions out of one discrete state, owned by the
// caller (one per expansion in progress; the semantics keeps none). After a
// successful DiscreteSemantics::next(), edges() is the transition produced.
struct TransitionCursor {
    const int32_t* state = nullptr;  // the source (kept alive by the caller)
    bool committed = false;          // some process of state is committed
    uint32_t process = 0;            // asynchronous edges: the process, and
    uint32_t edge = 0;               //   the next edge of its location to try
    uint32_t sync = 0;               // the sync vector being enumerated
    bool inSync = false;             // choices and pick describe sync's next combination
    uint32_t taking = 0;             // constraints of sync with some candidate
    std::vector<const uint32_t*> choices;  // by constraint of sync: its candidate edges (into the semantics)
    std::vector<uint32_t> choiceCount;     // by constraint: their number (0: the constraint does not take part)
    std::vector<uint32_t> pick;            // by constraint: the candidate of the next combination (all 0 between syncs)
    std::vector<uint32_t> current;               // edge count, then the edges in process order

    // The transition last produced: edge count then its edges.
    const uint32_t* transition() const { return current.data(); }
    uint32_t count() const { return current[0]; }
    const uint32_t* edges() const { return current.data() + 1; }
};

// The steps that an update disabled by storing a value outside a
// variable's domain: a modelling fault more often than an intent, so the
// tools count and report them.
struct DomainFaults {
    uint64_t count = 0;             // steps disabled so
    uint32_t firstEdge = UINT32_MAX;  // the edge whose update did it first (UINT32_MAX: none)
};

class DiscreteSemantics {
public:
    explicit DiscreteSemantics(const System& sys);

    const System& system() const { return sys_; }
    // Entries of a discrete state: processes + integer variables.
    uint32_t stateSize() const { return stateSize_; }

    // Writes the initial discrete states (one per combination of initial
    // locations), stateSize() entries each, to out.
    void initialStates(std::vector<int32_t>& out) const;

    // Starts the enumeration of the transitions out of state into c. The
    // order is: each sync vector's combinations, the first constraint's
    // choice varying fastest, then the asynchronous edges by process and
    // edge (the peer checker's order, so that searches that stop at the
    // labels visit the same states and their counts compare).
    void first(const int32_t* state, TransitionCursor& c) const;

    // Moves c to the next transition out of its state. Returns: false when
    // none is left (c stays at the end). Preconditions (not checked): c was
    // started by first() and its state is unchanged.
    bool next(TransitionCursor& c) const;

    // Writes all the transitions out of state: for each, its edge count then
    // its edges, to out (cleared first). Their number can be the product of
    // the sync vectors' candidate counts: searches use first() / next().
    void transitions(const int32_t* state, std::vector<uint32_t>& out) const;

    // Evaluates the guards of the transition edges[0 .. n) on source.
    // Returns: whether their integer parts hold. Their clock constraints go
    // to step (cleared first). Throws RunError naming the edge.
    bool guards(const int32_t* source, const uint32_t* edges, uint32_t n, MachineBuffers& step);

    // Runs the updates of the transition edges[0 .. n) from source into
    // target (stateSize() entries), then evaluates the target invariants.
    // The caller runs it only once guards() and the clock constraints it
    // collected hold, so that an update faults only on a step that happens.
    // Returns: whether every value stays in its domain and the invariants'
    // integer parts hold; a value outside its domain is counted in
    // domainFaults(). Clock assignments are appended to step, invariant
    // constraints go to invariants (cleared first). Throws RunError naming
    // the edge or location.
    bool update(const int32_t* source, const uint32_t* edges, uint32_t n, int32_t* target, MachineBuffers& step,
                MachineBuffers& invariants);

    // The steps update() found disabled by a value outside its domain.
    const DomainFaults& domainFaults() const { return domainFaults_; }

    // Evaluates the invariants of the locations of state into invariants
    // (cleared first). Returns: whether their integer parts hold.
    bool invariantsOf(const int32_t* state, MachineBuffers& invariants);

    // Returns: whether time may pass in state (no committed or urgent location).
    bool mayDelay(const int32_t* state) const;

    // Returns: whether some process of state is in a committed location.
    bool hasCommitted(const int32_t* state) const;

private:
    const System& sys_;
    uint32_t processes_;
    bool anyCommitted_ = false;  // some location is committed
    bool anyStill_ = false;      // some location is committed or urgent
    uint32_t stateSize_;
    // Fills c's candidate lists for sync vector s. Returns: whether s gives
    // some transition out of c.state.
    bool prepare(const Sync& s, TransitionCursor& c) const;

    std::vector<int32_t> memory_;  // scratch: variables and locals of one update
    DomainFaults domainFaults_;
    // The synchronised edges of each location grouped by event, in edge
    // order: location l's groups are groups_[groupAt_[l] .. groupAt_[l + 1]),
    // each a run of byEvent_.
    struct EventGroup {
        uint32_t event, begin, end;
    };
    std::vector<uint32_t> byEvent_;
    std::vector<EventGroup> groups_;
    std::vector<uint32_t> groupAt_;
};

}  // namespace checker

#endif  // KELVO_CHECKER_DISCRETE_SEMANTICS_H
