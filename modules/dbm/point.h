/* Membership of a clock valuation in a zone.
 *
 * A point is an array of dim values indexed by clock; entry 0 is the value of
 * the reference clock (0 in every caller of the library) and the tests use
 * differences of entries only. The DBM encoding is defined in
 * dbm/constraints.h. */
#ifndef KELVO_DBM_POINT_H
#define KELVO_DBM_POINT_H

#include <stdint.h>

#include "base/export.h"
#include "dbm/constraints.h"

KELVO_BEGIN_C

/* The tolerance of dbm_isRealPointIncluded: a point may exceed a non-strict
 * bound by less than this and must stay below a strict bound by more. */
#define DBM_REAL_POINT_TOLERANCE 1e-14

/* Returns: 1 if the integer point satisfies every finite cell of the DBM:
 * point[i] - point[j] <= v for a bound <= v, < v for a bound < v. Differences
 * are formed in 64 bits, so no point makes the test overflow.
 * Preconditions (not checked): the DBM is closed (an empty closed DBM holds no
 * point); point has dim entries. */
KELVO_API int dbm_isPointIncluded(const int32_t* point, const int32_t* dbm, uint32_t dim);

/* Returns: 1 if the real point satisfies every finite cell (i, j), of value v,
 * with the tolerance t = DBM_REAL_POINT_TOLERANCE on d = point[i] - point[j]:
 * a non-strict bound holds when d - v < t, a strict one when v - d > t.
 * A point with a NaN entry, or with an infinite entry (whose difference with
 * itself is NaN), is in no zone.
 * Preconditions (not checked): as dbm_isPointIncluded. */
KELVO_API int dbm_isRealPointIncluded(const double* point, const int32_t* dbm, uint32_t dim);

KELVO_END_C

#endif /* KELVO_DBM_POINT_H */
