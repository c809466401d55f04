/* Shape queries on one zone: the origin, the initial zone, upper bounds and
 * the magnitude of the finite bounds.
 *
 * The encoding (closed, valid, ENCB_INF) is defined in dbm/constraints.h.
 * None of these functions changes the matrix. */
#ifndef KELVO_DBM_SHAPE_H
#define KELVO_DBM_SHAPE_H

#include <stdint.h>

#include "base/export.h"
#include "dbm/constraints.h"

KELVO_BEGIN_C

/* Returns: 1 if the origin (every clock 0) belongs to the zone, decided from
 * row 0: 0 as soon as some clock is bounded away from zero (cell (0, j) <= 0).
 * Preconditions (not checked): the DBM is valid (closed, non-empty, no
 * negative clock), for which row 0 alone decides. */
KELVO_API int dbm_hasZero(const int32_t* dbm, uint32_t dim);

/* Returns: 1 if the matrix equals the one dbm_init writes (row 0 and the
 * diagonal ENCB_LEQ_ZERO, every other cell ENCB_INF). Any matrix may be
 * passed. */
KELVO_API int dbm_isEqualToInit(const int32_t* dbm, uint32_t dim);

/* Returns: 1 if no clock has an upper bound (every cell (i, 0), i >= 1, is
 * infinite); 1 when dim = 1. */
KELVO_API int dbm_isUnbounded(const int32_t* dbm, uint32_t dim);

/* Returns: a word whose highest set bit bounds the magnitude of every finite
 * bound: the OR, over the cells but an odd last one (a diagonal cell), of b
 * for b >= 0 and of -b - 1 for b < 0, leaving out ENCB_INF cells. The compact
 * encodings compare it with fixed thresholds to choose 16-bit forms. */
KELVO_API int32_t dbm_getMaxRange(const int32_t* dbm, uint32_t dim);

KELVO_END_C

#endif /* KELVO_DBM_SHAPE_H */
