#include "deadlock.h"

namespace checker {

Deadlock::Deadlock(const System& sys) : discrete_(sys), dim_(sys.dim), target_(discrete_.stateSize()) {}

int Deadlock::decide(const int32_t* state) {
    for (discrete_.first(state, cursor_); discrete_.next(cursor_);)
        if (discrete_.guards(state, cursor_.edges(), cursor_.count(), step_)) return -1;
    return 1;
}

namespace {

// Returns: false when the set became empty.
bool constrain(dbm::dbm_t& zone, const std::vector<constraint_t>& cs) {
    return cs.empty() ? !zone.isEmpty() : zone.constrain(cs.data(), (uint32_t)cs.size());
}

// The valuations before the assignment a whose image lies in zone (in place).
// Returns: false when there are none.
bool preimage(dbm::dbm_t& zone, const ClockAssign& a) {
    if (a.y == 0) {  // x = c
        if (!zone.constrain(a.x, a.value)) return false;
        zone.freeClock(a.x);
        return true;
    }
    if (a.y == a.x) {  // x = x + c: after it x >= c (and >= 0)
        if (a.value > 0 && !zone.constrain(0, a.x, encb_make(-a.value, 0))) return false;
        zone.updateIncrement(a.x, -a.value);
    } else {  // x = y + c
        if (!zone.constrain(a.x, a.y, encb_make(a.value, 0)) || !zone.constrain(a.y, a.x, encb_make(-a.value, 0)))
            return false;
        zone.freeClock(a.x);
    }
    // The zone graph takes x = y + c with c < 0 only where y >= -c.
    return a.value >= 0 || zone.constrain(0, a.y, encb_make(a.value, 0));
}

}  // namespace

dbm::fed_t Deadlock::enabled(const int32_t* state, const dbm::fed_t& zones) {
    dbm::fed_t result(dim_);
    dbm::dbm_t invariant(dim_);
    invariant.setInit();
    if (!discrete_.invariantsOf(state, invariants_) || !constrain(invariant, invariants_.constraints)) return result;
    const bool delays = discrete_.mayDelay(state);
    for (discrete_.first(state, cursor_); discrete_.next(cursor_);) {
        const uint32_t* edges = cursor_.edges();
        const uint32_t n = cursor_.count();
        if (!discrete_.guards(state, edges, n, step_)) continue;
        dbm::dbm_t guard = invariant;
        if (!constrain(guard, step_.constraints)) continue;
        dbm::dbm_t reach = guard;
        if (delays) {
            reach.down();
            reach &= invariant;
        }
        if (reach.isEmpty() || !zones.intersects(reach)) continue;
        if (!discrete_.update(state, edges, n, target_.data(), step_, invariants_)) continue;
        dbm::dbm_t after(dim_);
        after.setInit();
        if (!constrain(after, invariants_.constraints)) continue;
        bool possible = true;
        for (size_t k = step_.assigns.size(); possible && k-- > 0;) possible = preimage(after, step_.assigns[k]);
        if (!possible) continue;
        guard &= after;
        if (guard.isEmpty()) continue;
        if (delays) {
            guard.down();
            guard &= invariant;
        }
        result |= guard;
    }
    return result;
}

dbm::fed_t Deadlock::restrict(const int32_t* state, const dbm::fed_t& zones) {
    dbm::fed_t rest = zones;
    rest -= enabled(state, zones);
    return rest;
}

}  // namespace checker
