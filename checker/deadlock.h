// Deadlocks for kelvo-reach --deadlock: the valuations of a symbolic state
// from which no discrete step is enabled, now or after any delay that the
// invariants allow (a state that can only wait, possibly forever, counts).
//
// A transition t is enabled at a valuation v when its integer guards hold in
// the discrete state, v satisfies its clock guards, the updates keep every
// integer in its domain, and the valuation after the clock assignments (in
// order; x = y + c with c < 0 only where y >= -c) satisfies the invariants of
// the target locations. Its enabling set G_t is therefore a zone: the guard,
// intersected with the preimage of the target invariant through the
// assignments (for x = c: constrain x == c, then free x; for x = y + c:
// constrain x - y == c, then free x). Where time may pass, a valuation can
// reach G_t when it lies in down(G_t ∩ I) ∩ I, I the invariant of the
// source (convex, so the whole delay stays in it); in a state with a
// committed or urgent location time cannot pass and the set is G_t ∩ I
// itself. In a committed state only the transitions the discrete semantics
// offers there (one with a committed process) count. The deadlocked part of
// a zone Z is Z minus the union of these sets, a federation computed exactly
// by the library's subtraction.
//
// Soundness on abstract zones: the M extrapolations (and aM covering) add
// only valuations that the M-simulation of the clock bounds relates to an
// exact reachable one (equal on each clock up to its bound, both above it
// otherwise); that relation is symmetric, so a time-abstract bisimulation,
// under which the deadlock condition is invariant. The LU
// abstractions keep only an LU simulation, one way: an abstract valuation
// may be unable to act where every exact valuation it stands for can, so
// the driver refuses them with --deadlock (run.h).
#ifndef KELVO_CHECKER_DEADLOCK_H
#define KELVO_CHECKER_DEADLOCK_H

#include <cstdint>
#include <memory>
#include <vector>

#include "dbm/fed/fed.h"
#include "discrete_semantics.h"
#include "search.h"
#include "system.h"

namespace checker {

class Deadlock : public StateTest {
public:
    // sys must outlive the test.
    explicit Deadlock(const System& sys);

    // 1 when no transition's integer guards hold in state (every valuation
    // is deadlocked), else -1.
    int decide(const int32_t* state) override;
    // Returns: the deadlocked valuations of zones (zones minus enabled(state)).
    dbm::fed_t restrict(const int32_t* state, const dbm::fed_t& zones) override;
    std::shared_ptr<StateTest> clone() const override { return std::make_shared<Deadlock>(*this); }

    // Returns: the valuations of state from which some transition is
    // enabled now or after a delay, within the invariants; only transitions
    // whose set meets zones are computed (an update may fault on a step that
    // cannot happen). Throws RunError on a fault of the model.
    dbm::fed_t enabled(const int32_t* state, const dbm::fed_t& zones);

private:
    DiscreteSemantics discrete_;
    uint32_t dim_;
    TransitionCursor cursor_;  // one transition at a time: their number may be a large product
    std::vector<int32_t> target_;
    MachineBuffers step_, invariants_;
};

}  // namespace checker

#endif  // KELVO_CHECKER_DEADLOCK_H
