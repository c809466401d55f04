/* Extrapolation: abstracting a zone by forgetting bounds beyond per-clock
 * constants.
 *
 * A clock-bound array has dim int32 entries indexed by clock. Entry k bounds
 * clock k; BOUND_NONE (dbm/constraints.h) marks an inactive clock, which the
 * extrapolation frees. Other negative values are accepted and drop every lower
 * bound of the clock to zero; values below BOUND_NONE count as BOUND_NONE.
 * Entry 0 belongs to the reference clock and must be 0.
 *
 * Max bounds use one array M for both tests; LU bounds use L for the test on a
 * cell's row clock and U for the test on its column clock.
 * dbm_extrapolateMaxBounds(d, n, M) is dbm_extrapolateLUBounds(d, n, M, M),
 * and likewise for the diagonal pair.
 *
 * Every function works in place on a valid DBM (closed, non-empty, no negative
 * clock) of dimension dim; the result includes the input zone, is closed and
 * cannot be empty. A result whose changes may tighten other cells is closed
 * again with dbm_closeLU; when nothing changed, or only changes that keep the
 * matrix closed (freeing inactive clocks), no closure runs.
 * Preconditions (not checked): the arrays hold dim entries and entry 0 is 0. */
#ifndef KELVO_DBM_EXTRAPOLATION_H
#define KELVO_DBM_EXTRAPOLATION_H

#include <stdint.h>

#include "base/export.h"
#include "dbm/constraints.h"

KELVO_BEGIN_C

/* Classical extrapolation with max bounds: a bound on xi - xj above M[i]
 * becomes infinite, a lower bound on xj - xi beyond M[j] becomes "xj - xi > M[j]". */
KELVO_API void dbm_extrapolateMaxBounds(int32_t* dbm, uint32_t dim, const int32_t* max);

/* Diagonal extrapolation with max bounds: as dbm_extrapolateMaxBounds, and a
 * clock whose lower bound exceeds M[i] keeps only "xi > M[i]": its row and
 * column are cleared. */
KELVO_API void dbm_diagonalExtrapolateMaxBounds(int32_t* dbm, uint32_t dim, const int32_t* max);

/* Classical extrapolation with LU bounds: a finite bound on xi - xj above
 * lower[i] becomes infinite; a bound below -upper[j] becomes
 * "xi - xj < -upper[j]"; the column of a clock with no upper bound copies
 * column 0. */
KELVO_API void dbm_extrapolateLUBounds(int32_t* dbm, uint32_t dim, const int32_t* lower,
                                       const int32_t* upper);

/* Diagonal extrapolation with LU bounds: the row of a clock whose lower bound
 * exceeds lower[i] is cleared; otherwise a cell above lower[i], or in the
 * column of a clock whose lower bound exceeds upper[j], becomes infinite; such
 * lower bounds become "xj > upper[j]". */
KELVO_API void dbm_diagonalExtrapolateLUBounds(int32_t* dbm, uint32_t dim, const int32_t* lower,
                                               const int32_t* upper);

KELVO_END_C

#endif /* KELVO_DBM_EXTRAPOLATION_H */
