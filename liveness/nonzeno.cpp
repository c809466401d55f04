/*
 * Extends a system by one clock and moves zones across a tick of it: step() narrows a copy of the
 * zone, resets the clock and lets time pass under the invariants, while relax() forgets the
 * clock's exact value once it is at least 1.
 */
#include "nonzeno.h"

namespace liveness {

using namespace checker;

const char* const TICK_CLOCK = "#tick";

uint32_t addTickClock(System& sys) {
    const uint32_t z = sys.dim++;
    sys.clockNames.resize(z);
    sys.clockNames.push_back(TICK_CLOCK);
    const ClockAtom atLeastOne{z, 1, 0, 0, BinaryOp::Ge, Interval{1, 1}};
    for (Location& l : sys.locations) l.invariant.atoms.push_back(atLeastOne);
    return z;
}

Tick::Tick(const System& sys, uint32_t clock) : discrete_(sys), clock_(clock) {}

bool Tick::step(const int32_t* state, const dbm::dbm_t& zone, dbm::dbm_t& out) {
    out = zone;
    if (!out.constrain(constraint_make(0, clock_, encb_make(-1, 0)))) return false;
    out.updateValue(clock_, 0);
    if (!discrete_.mayDelay(state)) return true;
    out.up();
    // The invariants held before the tick; after the delay they bound it.
    discrete_.invariantsOf(state, invariants_);
    const std::vector<constraint_t>& cs = invariants_.constraints;
    return cs.empty() || out.constrain(cs.data(), (uint32_t)cs.size());
}

void Tick::relax(dbm::dbm_t& zone) const {
    const encbound_t atLeastOne = encb_make(-1, 0);
    // zone(0, clock_) bounds 0 - z from above. With z in [3, 5] it is -3, so z is widened to z >=
    // 1; with z in [0, 5] it is 0, above -1, and the zone stays as it is.
    if (zone.isEmpty() || zone(0, clock_) > atLeastOne) return;
    zone.freeClock(clock_);
    (void)zone.constrain(constraint_make(0, clock_, atLeastOne));  // z is free: it cannot become empty
}

}  // namespace liveness
