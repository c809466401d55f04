/* Relaxation: turning strict bounds into non-strict ones where the closed
 * form of the zone allows it, that is, adding the boundary of the zone on the
 * chosen side. The encoding is defined in dbm/constraints.h.
 *
 * Every function works in place on a caller-owned, closed, non-empty matrix
 * of dim * dim words and leaves it closed; infinite cells (ENCB_INF, already
 * strict) never change. k is a clock index below dim and is not checked. */
#ifndef KELVO_DBM_RELAX_H
#define KELVO_DBM_RELAX_H

#include <stdint.h>

#include "base/export.h"
#include "dbm/constraints.h"

KELVO_BEGIN_C

/* Makes the strict finite bounds of row k (xk - xi < c) non-strict, except
 * where a path through another clock, taken with the non-strict forms of the
 * bounds of row k, still gives the strict bound; such a cell keeps it. */
KELVO_API void dbm_relaxUpClock(int32_t* dbm, uint32_t dim, uint32_t k);

/* The mirror image of dbm_relaxUpClock on column k (xi - xk < c). */
KELVO_API void dbm_relaxDownClock(int32_t* dbm, uint32_t dim, uint32_t k);

/* Makes every strict finite bound non-strict (the topological closure of the
 * zone). Cell (0, 0) is not touched. */
KELVO_API void dbm_relaxAll(int32_t* dbm, uint32_t dim);

KELVO_END_C

#endif /* KELVO_DBM_RELAX_H */
