#include "zone_graph.h"

#include <algorithm>
#include <cstdlib>

#include "dbm/extrapolation.h"
#include "dbm/split.h"

namespace checker {

ZoneGraph::ZoneGraph(const System& sys, Extrapolation extrapolation, bool globalBounds,
                     const std::vector<ClockAtom>& queryAtoms)
    : SymbolicGraph(sys),
      bounds_(sys, queryAtoms),
      extrapolation_(extrapolation),
      global_(globalBounds),
      dim_(sys.dim),
      lower_(sys.dim),
      upper_(sys.dim),
      max_(sys.dim) {
    if (global_) bounds_.global(lower_.data(), upper_.data());
    // Without the split the extrapolations are unsound for diagonal
    // constraints; the driver refuses them where the split does not apply.
    if (extrapolation_ != Extrapolation::None && sys.hasDiagonals && DiagonalConstraints::unsupported(sys).empty())
        diagonals_.reset(new DiagonalConstraints(sys));
}

void ZoneGraph::bounds(const int32_t* state, int32_t* lower, int32_t* upper) const {
    if (global_) {
        std::copy(lower_.begin(), lower_.end(), lower);
        std::copy(upper_.begin(), upper_.end(), upper);
    } else {
        bounds_.local(state, lower, upper);
    }
}

void ZoneGraph::extrapolate(const int32_t* target, dbm::dbm_t& zone) {
    if (extrapolation_ == Extrapolation::None) return;
    if (!global_) bounds_.local(target, lower_.data(), upper_.data());
    int32_t* m = zone.ptr_makeWritable();
    switch (extrapolation_) {
        case Extrapolation::M:
        case Extrapolation::MPlus:
            for (uint32_t i = 0; i < dim_; ++i) max_[i] = std::max(lower_[i], upper_[i]);
            if (extrapolation_ == Extrapolation::M)
                dbm_extrapolateMaxBounds(m, dim_, max_.data());
            else
                dbm_diagonalExtrapolateMaxBounds(m, dim_, max_.data());
            break;
        case Extrapolation::LU: dbm_extrapolateLUBounds(m, dim_, lower_.data(), upper_.data()); break;
        default: dbm_diagonalExtrapolateLUBounds(m, dim_, lower_.data(), upper_.data()); break;
    }
}

void ZoneGraph::splitAndExtrapolate(const int32_t* target, dbm::dbm_t& zone, std::vector<dbm::dbm_t>& rest) {
    bounds(target, lower_.data(), upper_.data());
    diagonals_->relevant(lower_.data(), upper_.data(), deciding_);
    split_.clear();
    dbm::splitByConstraints(zone, deciding_.data(), (uint32_t)deciding_.size(), split_);
    for (size_t k = 0; k < split_.size(); ++k) {
        dbm::dbm_t z = split_[k];
        extrapolate(target, z);
        // Never empty: the extrapolated piece includes the piece.
        (void)dbm::constrainAsDecided(z, split_[k], deciding_.data(), (uint32_t)deciding_.size());
        if (k == 0)
            zone = std::move(z);
        else
            rest.push_back(std::move(z));
    }
}

namespace {

// Applies the constraints cs to zone. Returns: false when it became empty.
// Only the constraints that tighten the closed zone count (one that does not
// stays redundant as the zone shrinks): none leave it alone, a few take the
// library's incremental closure of one cell each (measured cheaper than the
// closure of the touched clocks up to four), more go under one closure.
bool constrainAll(dbm::dbm_t& zone, const std::vector<constraint_t>& cs, std::vector<constraint_t>& tight) {
    if (cs.empty()) return !zone.isEmpty();
    if (zone.isEmpty()) return false;
    const int32_t* m = zone.getDBM();
    const uint32_t dim = zone.getDimension();
    tight.clear();
    for (const constraint_t& c : cs)
        if (c.bound < m[c.i * dim + c.j]) tight.push_back(c);
    if (tight.size() <= 4) {
        for (const constraint_t& c : tight)
            if (!zone.constrain(c)) return false;
        return true;
    }
    return zone.constrain(tight.data(), (uint32_t)tight.size());
}

}  // namespace

bool ZoneGraph::finish(const int32_t* target, dbm::dbm_t& zone, bool abstract) {
    const std::vector<constraint_t>& inv = invariants_.constraints;
    if (!constrainAll(zone, inv, tight_)) return false;
    if (discrete_.mayDelay(target)) {
        zone.up();
        if (!constrainAll(zone, inv, tight_)) return false;
    }
    if (abstract && !diagonals_) extrapolate(target, zone);  // else split first: the callers do it
    return true;
}

bool ZoneGraph::exactInitial(const int32_t* state, dbm::dbm_t& zone) {
    if (!discrete_.invariantsOf(state, invariants_)) return false;
    zone = dbm::dbm_t(dim_);
    zone.setZero();
    return finish(state, zone, false);
}

bool ZoneGraph::exactSuccessor(const int32_t* state, const dbm::dbm_t& zone, const uint32_t* edges, uint32_t n,
                               int32_t* target, dbm::dbm_t& next) {
    return step(state, zone, edges, n, target, next, false);
}

// Copies with an offset around a cycle raise clock values without end; the
// bounds of the copy, y's bounds shifted by t, must stay within twice the
// clock constants' range (the largest difference of two values in range), so
// that the library's bound arithmetic cannot overflow.
void ZoneGraph::checkCopyRange(const dbm::dbm_t& z, const ClockAssign& a, const uint32_t* edges, uint32_t n) const {
    const int64_t limit = 2 * (int64_t)CLOCK_CONSTANT_LIMIT;
    for (uint32_t k = 0; k < dim_; ++k) {
        if (k == a.y) continue;
        const int32_t row = z(a.y, k), column = z(k, a.y);
        if ((row == ENCB_INF || std::llabs((int64_t)encb_value(row) + a.value) <= limit) &&
            (column == ENCB_INF || std::llabs((int64_t)encb_value(column) - a.value) <= limit))
            continue;
        const System& sys = system();
        uint32_t e = edges[0];
        for (uint32_t i = 0; i < n; ++i)
            if (sys.edges[edges[i]].hasUpdate) e = edges[i];
        throw RunError("in the update of " + sys.describeEdge(e) + ": the copy " + sys.clockNames[a.x] + " = " +
                               sys.clockNames[a.y] + (a.value < 0 ? " - " : " + ") +
                               std::to_string(std::llabs((int64_t)a.value)) +
                               " takes clock values beyond twice the largest clock constant (2^28)",
                       sys.edges[e].updateAt);
    }
}

inline bool ZoneGraph::step(const int32_t* state, const dbm::dbm_t& zone, const uint32_t* edges, uint32_t n,
                     int32_t* target, dbm::dbm_t& z, bool abstract) {
    if (!discrete_.guards(state, edges, n, step_)) return false;
    z = zone;  // shares the record until the first real change
    // The updates run only on a step whose clock guards hold somewhere in the zone.
    if (!constrainAll(z, step_.constraints, tight_)) return false;
    if (!discrete_.update(state, edges, n, target, step_, invariants_)) return false;
    for (const ClockAssign& a : step_.assigns) {
        if (a.y == 0) {
            z.updateValue(a.x, a.value);
            continue;
        }
        // x = y + t with t < 0 fires only where y >= -t, so x stays non-negative.
        if (a.value < 0 && !z.constrain(constraint_make(0, a.y, encb_make(a.value, 0)))) return false;
        if (a.value != 0) checkCopyRange(z, a, edges, n);
        z.update(a.x, a.y, a.value);
    }
    return finish(target, z, abstract);
}

bool ZoneGraph::initialZone(const int32_t* state, dbm::dbm_t& zone, std::vector<dbm::dbm_t>& pieces) {
    if (!finish(state, zone)) return false;
    if (diagonals_) splitAndExtrapolate(state, zone, pieces);
    return true;
}

bool ZoneGraph::successor(const int32_t* state, const dbm::dbm_t& zone, const uint32_t* edges, uint32_t n,
                          int32_t* target, dbm::dbm_t& next, std::vector<dbm::dbm_t>& pieces) {
    if (!step(state, zone, edges, n, target, next, true)) return false;
    if (diagonals_) splitAndExtrapolate(target, next, pieces);
    return true;
}

}  // namespace checker
