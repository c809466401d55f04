/* Freeing and updating clocks: dropping the upper bounds, the lower bounds or
 * all bounds of a clock, and the resets xk := value, xk := x_src,
 * xk := xk + inc and xk := x_src + inc. The encoding is defined in
 * dbm/constraints.h.
 *
 * Every function works in place on a caller-owned, closed, non-empty matrix
 * of dim * dim words and leaves it closed (the frees that give a clock the
 * lower bound xk >= 0 - dbm_freeClock, dbm_freeDown, dbm_freeAllDown - only
 * when the zone is valid, no clock being able to go below zero; not checked); each is one pass over a row and a
 * column, or over the matrix for the "all" variants, and never runs a
 * closure. k and src are clock indices from 1 to dim - 1 and are not checked.
 *
 * Clocks are never negative. The resets that write a clock value
 * (dbm_updateValue, dbm_updateIncrement, dbm_update) therefore require that
 * their result lets no clock be negative: the value, or the least value of
 * the source clock plus the increment, is at least 0. A matrix that breaks
 * this is no valid DBM (the frees, the delays and the relations give wrong
 * answers on it), so the precondition is asserted in builds with assertions
 * on; dbm_updateKeepsNonNegative is the test for a caller to make first. */
#ifndef KELVO_DBM_UPDATE_H
#define KELVO_DBM_UPDATE_H

#include <stddef.h>
#include <stdint.h>

#include "base/export.h"
#include "dbm/constraints.h"

KELVO_BEGIN_C

/* Clock k loses every bound except xk >= 0: its row becomes ENCB_INF (but the
 * diagonal) and its column a copy of column 0. */
KELVO_API void dbm_freeClock(int32_t* dbm, uint32_t dim, uint32_t k);

/* Clock k loses its upper bounds: row k becomes ENCB_INF but the diagonal. */
KELVO_API void dbm_freeUp(int32_t* dbm, uint32_t dim, uint32_t k);

/* Clock k loses its lower bounds: column k becomes a copy of column 0 (but
 * the diagonal), so xk keeps only xk >= 0. */
KELVO_API void dbm_freeDown(int32_t* dbm, uint32_t dim, uint32_t k);

/* Every clock loses its upper bounds: rows 1 .. dim - 1 become ENCB_INF but
 * the diagonal; row 0 is kept. */
KELVO_API void dbm_freeAllUp(int32_t* dbm, uint32_t dim);

/* Returns: 1 if the matrix already is what dbm_freeAllUp makes of it: cell
 * (0, 0) and the diagonal are ENCB_LEQ_ZERO and every other cell of rows
 * 1 .. dim - 1 is ENCB_INF (the rest of row 0 is not read). */
KELVO_API int dbm_isFreedAllUp(const int32_t* dbm, uint32_t dim);

/* Every clock loses its lower bounds: in every row each column j >= 1 (but
 * the diagonal) becomes a copy of column 0. */
KELVO_API void dbm_freeAllDown(int32_t* dbm, uint32_t dim);

/* Returns: 0 if dbm_freeAllDown would change nothing, else i | (j << 16) for
 * the first cell (i, j) it would change, rows in order and columns from 1.
 * Lets a caller avoid copying a shared matrix that would not change. */
KELVO_API uint32_t dbm_testFreeAllDown(const int32_t* dbm, uint32_t dim);

/* Returns: whether xk := x_src + inc, for any clock k, leaves every clock
 * non-negative in the closed, non-empty matrix: the least value of x_src
 * (minus the bound of cell (0, src)) plus inc is at least 0. src = 0 is the
 * reset xk := inc, which needs inc >= 0; src = k is the shift xk := xk + inc.
 * The strictness of the lower bound does not matter: values are integers. */
static inline int dbm_updateKeepsNonNegative(const int32_t* dbm, uint32_t dim, uint32_t src, int32_t inc) {
    (void)dim;
    return inc >= encb_value(dbm[src]);
}

/* Returns: non-zero when xk := x_src + inc would write a bound value outside
 * [-limit, limit]: the reset writes row src's finite bounds (cells (src, j))
 * plus inc and column src's (cells (j, src)) minus inc, for every j other
 * than k and src. *value then holds the first such bound (j increasing, the
 * row's before the column's). The resets do not check this; a caller that
 * takes bounds from outside tests it first with its own range. */
static inline int dbm_updateLeavesRange(const int32_t* dbm, uint32_t dim, uint32_t src, uint32_t k, int32_t inc,
                                        int64_t limit, int64_t* value) {
    uint32_t j;
    for (j = 0; j < dim; ++j) {
        int32_t out, in;
        int64_t b;
        if (j == k || j == src) continue;
        out = dbm[(size_t)src * dim + j];
        in = dbm[(size_t)j * dim + src];
        b = out == ENCB_INF ? 0 : (int64_t)encb_value(out) + inc;
        if (b < -limit || b > limit) { *value = b; return 1; }
        b = in == ENCB_INF ? 0 : (int64_t)encb_value(in) - inc;
        if (b < -limit || b > limit) { *value = b; return 1; }
    }
    return 0;
}

/* Reset xk := value: xk gets exactly value, and every difference with
 * another clock follows from that clock's bounds.
 * Preconditions (asserted): value >= 0. */
KELVO_API void dbm_updateValue(int32_t* dbm, uint32_t dim, uint32_t k, int32_t value);

/* Copy xk := x_src: row and column k become copies of row and column src.
 * Nothing changes when k == src. */
KELVO_API void dbm_updateClock(int32_t* dbm, uint32_t dim, uint32_t k, uint32_t src);

/* Shift xk := xk + inc: the bounds of row k grow by inc and those of column k
 * shrink by inc (infinite cells stay). Nothing changes when inc == 0.
 * Preconditions (asserted): dbm_updateKeepsNonNegative(dbm, dim, k, inc). */
KELVO_API void dbm_updateIncrement(int32_t* dbm, uint32_t dim, uint32_t k, int32_t inc);

/* General update xk := x_src + inc; the same as dbm_updateIncrement when
 * k == src and as dbm_updateClock when inc == 0.
 * Preconditions (asserted): dbm_updateKeepsNonNegative(dbm, dim, src, inc). */
KELVO_API void dbm_update(int32_t* dbm, uint32_t dim, uint32_t k, uint32_t src, int32_t inc);

KELVO_END_C

#endif /* KELVO_DBM_UPDATE_H */
