// Time-divergent cycles only: the tick construction.
//
// A cycle of the zone graph may be Zeno: infinitely many steps in bounded
// time, no real behaviour. To keep only cycles along which time diverges, the
// system gets one more clock z (named TICK_CLOCK, never read or written by the
// model) and the product (product.h) one more state entry, the tick flag b.
// From a state with b = 0 whose locations carry the first searched label (any
// state when there are no labels) a silent tick step is possible where
// z >= 1: it resets z, sets b = 1 and lets time pass again under the
// invariants of the locations (not when a location is committed or urgent:
// the tick itself takes no time). Every step of the model sets b = 0, so
// between two ticks the model moves, and between two ticks time passes by at
// least 1. A state is then accepting when it carries the labels and b = 1.
//
// Why this is exact. A cycle with a tick takes at least one time unit per
// round, so its runs diverge. Conversely, on a time-divergent run that visits
// the labels infinitely often, choose visits at least one time unit apart;
// z >= 1 at each of them (z was last reset at the previous one or before), so
// a tick fits there, right after the model's step into the labelled state.
// Ticks elsewhere are never needed; leaving them out keeps the zones that
// they would split (z's offsets from the model's clocks) out of the graph
// wherever the first label is not carried.
//
// Where z >= 1 holds in all of a zone, its value no longer matters (z is
// only ever compared with 1 and reset): relax() then keeps only z >= 1 of
// it. Valuations equal on the model's clocks whose z are equal or both >= 1
// are bisimilar, so this stays within the closure of the zone under a
// bisimulation; it keeps z from drifting away from the model's clocks when
// the zones are not extrapolated (-e none), which would make the graph
// infinite.
//
// Cost: one clock more in every zone, up to twice the discrete states, one
// more successor per state with b = 0. The bound analysis must know that z is
// compared with 1, else the extrapolations would forget z: addTickClock gives
// every location the lower bound 1 for z through its invariant's bound atoms
// (read by clockbounds.h only; the invariant's code is untouched).
#ifndef KELVO_LIVENESS_NONZENO_H
#define KELVO_LIVENESS_NONZENO_H

#include <cstdint>

#include "dbm/dbm_t.h"
#include "discrete_semantics.h"

namespace liveness {

// The name the added clock has in zones printed over the model's clocks.
extern const char* const TICK_CLOCK;

// Adds the tick clock to sys (before a ZoneGraph is made of it).
// Returns: its DBM index (the new sys.dim - 1).
uint32_t addTickClock(checker::System& sys);

// The tick step of a system that went through addTickClock.
class Tick {
public:
    Tick(const checker::System& sys, uint32_t clock);

    uint32_t clock() const { return clock_; }

    // Writes into out the zone after a tick from (state, zone), state being a
    // discrete state of the zone graph (without the flag).
    // Returns: false when z >= 1 holds nowhere in zone.
    bool step(const int32_t* state, const dbm::dbm_t& zone, dbm::dbm_t& out);

    // Frees z in zone, all but z >= 1, when z >= 1 holds in all of it.
    void relax(dbm::dbm_t& zone) const;

private:
    checker::DiscreteSemantics discrete_;
    checker::MachineBuffers invariants_;
    uint32_t clock_;
};

}  // namespace liveness

#endif  // KELVO_LIVENESS_NONZENO_H
