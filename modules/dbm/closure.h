/* The initial zone, closure, constraining and the emptiness, closure and
 * validity tests. The encoding is defined in dbm/constraints.h.
 *
 * Every function works in place on a caller-owned matrix of dim * dim words.
 * A touched set is a bit string (base/bitstring.h) of dim elements; element k
 * means that cells of row k or column k were tightened since the matrix was
 * last closed. */
#ifndef KELVO_DBM_CLOSURE_H
#define KELVO_DBM_CLOSURE_H

#include <stdint.h>

#include "base/export.h"
#include "dbm/constraints.h"

KELVO_BEGIN_C

/* Writes the initial DBM: all non-negative valuations (row 0 and the diagonal
 * ENCB_LEQ_ZERO, every other cell ENCB_INF). The result is closed and valid. */
KELVO_API void dbm_init(int32_t* dbm, uint32_t dim);

/* Closes the matrix (Floyd-Warshall over pivots 0 .. dim - 1).
 * Returns: 0 if the zone is empty, with -1 written into cell (0, 0). */
KELVO_API int dbm_close(int32_t* dbm, uint32_t dim);

/* Closes a matrix that was closed before the rows and columns of the clocks
 * in touched were tightened: one pivot pass per touched clock, in increasing
 * order. Returns at once with 1 when dim <= 1.
 * Returns: 0 if the zone is empty; the diagonal cell that failed is the only
 * mark (cell (0, 0) may still hold ENCB_LEQ_ZERO).
 * Preconditions (not checked): touched holds no element >= dim. */
KELVO_API int dbm_closex(int32_t* dbm, uint32_t dim, const uint32_t* touched);

/* One pivot pass for clock k.
 * Returns: 0 if the zone is empty, with -1 written into cell (0, 0). */
KELVO_API int dbm_close1(int32_t* dbm, uint32_t dim, uint32_t k);

/* Restores closure in O(dim^2) after the single cell (i, j) of a closed matrix
 * was tightened and found consistent with cell (j, i). No emptiness test.
 * Does nothing when dim <= 2. */
KELVO_API void dbm_closeij(int32_t* dbm, uint32_t dim, uint32_t i, uint32_t j);

/* Pivot passes for every clock k except those whose lower[k] and upper[k] are
 * both BOUND_NONE. No emptiness test. Used to close extrapolated zones. */
KELVO_API void dbm_closeLU(int32_t* dbm, uint32_t dim, const int32_t* lower, const int32_t* upper);

/* Returns: 1 if no cell can be tightened through a third clock. */
KELVO_API int dbm_isClosed(const int32_t* dbm, uint32_t dim);

/* Adds xi - xj bounded by bound to a closed non-empty DBM and closes it.
 * A bound no tighter than the cell changes nothing.
 * Returns: 0 if the result is empty, with -1 written into cell (0, 0).
 * Preconditions (not checked): i != j, both below dim. */
KELVO_API int dbm_constrain1(int32_t* dbm, uint32_t dim, uint32_t i, uint32_t j, encbound_t bound);

/* Adds one constraint without closing. On a change it sets bits i and j of
 * touched; the caller closes with dbm_closex.
 * Returns: 0 if the pair (i, j), (j, i) became contradictory; no mark is
 * written (the diagonal is untouched) and the caller must treat the DBM as
 * empty. */
KELVO_API int dbm_constrain(int32_t* dbm, uint32_t dim, uint32_t i, uint32_t j, encbound_t bound,
                            uint32_t* touched);

/* Adds n constraints in array order and closes the result (dbm_closeij after
 * one effective change, dbm_closex after several).
 * Returns: 0 if the result is empty. A constraint that contradicts its
 * transposed cell stops at once, with -1 written into cell (0, 0), and later
 * constraints are not applied; emptiness found by the closing step leaves
 * dbm_closex's mark (the diagonal cell that failed). */
KELVO_API int dbm_constrainN(int32_t* dbm, uint32_t dim, const constraint_t* constraints, uint32_t n);

/* As dbm_constrainN, with the clock indices of each constraint translated
 * through indexTable first. */
KELVO_API int dbm_constrainIndexedN(int32_t* dbm, uint32_t dim, const uint32_t* indexTable,
                                    const constraint_t* constraints, uint32_t n);

/* Makes clock k (k >= 1) equal to value and closes the result.
 * Returns: 0 if the result is empty, with -1 in cells (0, 0) and (k, k). */
KELVO_API int dbm_constrainClock(int32_t* dbm, uint32_t dim, uint32_t k, int32_t value);

/* Returns: 1 if some diagonal cell is below ENCB_LEQ_ZERO. */
KELVO_API int dbm_isEmpty(const int32_t* dbm, uint32_t dim);

/* Returns: 1 if every diagonal cell is at most ENCB_LEQ_ZERO. */
KELVO_API int dbm_isDiagonalOK(const int32_t* dbm, uint32_t dim);

/* Returns: 1 if the DBM is closed, not empty, and no clock can be negative. */
KELVO_API int dbm_isValid(const int32_t* dbm, uint32_t dim);

KELVO_END_C

#endif /* KELVO_DBM_CLOSURE_H */
