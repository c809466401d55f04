// The per-node steps of split extrapolation (fed_t::splitExtrapolate,
// dbm/fed/fed.h), shared with its tests. Not part of the public interface and
// not exported.
#ifndef KELVO_DBM_FED_INTERNAL_SPLIT_H
#define KELVO_DBM_FED_INTERNAL_SPLIT_H

#include "dbm/constraints.h"
#include "dbm/fed/ifed.h"

namespace dbm {

// Returns: whether the DBM m of dimension dim holds a valuation that
// satisfies c: cell (i, j) already implies c, or c's complement is looser
// than cell (j, i).
// Preconditions (not checked): m closed and non-empty; c's clocks below dim.
bool meetsConstraint(const int32_t* m, uint32_t dim, const constraint_t& c) noexcept;

// Returns: the complement of c, (j, i, encb_negate(bound)).
inline constraint_t complementOf(const constraint_t& c) noexcept {
    return constraint_make(c.j, c.i, encb_negate(c.bound));
}

// Returns: c when the node's DBM meets c, else the complement of c (also for
// the empty handle, which meets nothing).
constraint_t sat_collect(const fdbm_t* node, const constraint_t& c) noexcept;

// Constrains the node's DBM by c; nothing for the empty handle. Whether the
// DBM became empty is not reported: callers assert constraints it satisfies.
// Failure: the allocator's exception when a shared record must be copied (the
// DBM is then unchanged).
void sat_assert(fdbm_t* node, const constraint_t& c);

}  // namespace dbm

#endif  // KELVO_DBM_FED_INTERNAL_SPLIT_H
