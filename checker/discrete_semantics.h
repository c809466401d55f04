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

class DiscreteSemantics {
public:
    explicit DiscreteSemantics(const System& sys);

    const System& system() const { return sys_; }
    // Entries of a discrete state: processes + integer variables.
    uint32_t stateSize() const { return stateSize_; }

    // Writes the initial discrete states (one per combination of initial
    // locations), stateSize() entries each, to out.
    void initialStates(std::vector<int32_t>& out) const;

    // Writes the transitions out of state: for each, its edge count then its
    // edges, to out (cleared first).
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
    // integer parts hold. Clock assignments are appended to step, invariant
    // constraints go to invariants (cleared first). Throws RunError naming
    // the edge or location.
    bool update(const int32_t* source, const uint32_t* edges, uint32_t n, int32_t* target, MachineBuffers& step,
                MachineBuffers& invariants);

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
    std::vector<int32_t> memory_;  // scratch: variables and locals of one update
    mutable std::vector<std::vector<uint32_t>> choices_;  // scratch of transitions()
};

}  // namespace checker

#endif  // KELVO_CHECKER_DISCRETE_SEMANTICS_H
