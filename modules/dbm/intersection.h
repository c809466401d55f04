/* Intersection, the intersection test and the convex union of two zones.
 *
 * The encoding (closed, empty) is defined in dbm/constraints.h. Every matrix
 * has dim * dim cells and all arguments have the same dimension. */
#ifndef KELVO_DBM_INTERSECTION_H
#define KELVO_DBM_INTERSECTION_H

#include <stdint.h>

#include "base/export.h"
#include "dbm/constraints.h"

KELVO_BEGIN_C

/* Intersects dst with src in place: every cell of src tighter than dst's is
 * copied, and the result is closed again (dbm_closeij after one changed cell,
 * dbm_closex over the touched clocks after several).
 * Returns: 1 if the intersection is non-empty (dst is then its closed form);
 * 1 at once when dim <= 1. 0 if it is empty: when a copied cell contradicts
 * the transposed cell, -1 is written into cell (0, 0). For closed arguments
 * that test alone is exact; should the closure still find the zone empty (an
 * argument was not closed), the failing diagonal cell is the mark. Either way
 * dbm_isEmpty(dst) holds and the other cells are meaningless.
 * Preconditions (not checked): dst and src closed and non-empty. */
KELVO_API int dbm_intersection(int32_t* dst, const int32_t* src, uint32_t dim);

/* Writes into dst the closed intersection of a and b with every finite bound
 * of both made non-strict (ENCB_INF stays ENCB_INF). Two zones that only
 * touch (x < 3 and x > 3) thus have a non-empty relaxed intersection.
 * Returns: 1 if it is non-empty; 0 if it is empty, with the marks of
 * dbm_intersection in dst.
 * Preconditions (not checked): a and b closed and non-empty; dst is neither a
 * nor b. */
KELVO_API int dbm_relaxedIntersection(int32_t* dst, const int32_t* a, const int32_t* b, uint32_t dim);

/* The fast pairwise filter: tests every pair of transposed cells across the
 * two matrices (a cycle of one cell from each zone); no closure is run and
 * neither matrix is changed.
 * Returns: 0 if the zones a and b are certainly disjoint; 1 if they may
 * intersect. 0 is exact; 1 may be wrong when the only contradiction is a
 * cycle that crosses between the zones more than once. For callers that
 * only skip work on disjoint zones; dbm_haveIntersection decides exactly.
 * Preconditions (not checked): a and b closed and non-empty. */
KELVO_API int dbm_mayIntersect(const int32_t* a, const int32_t* b, uint32_t dim);

/* Returns: 1 if the zones a and b share a valuation, 0 if not; exact.
 * Neither matrix is changed. dbm_mayIntersect answers first; when it does
 * not find the zones disjoint (and dim > 2), a scratch copy of a is
 * intersected with b (dbm_intersection). The scratch matrix is on the stack
 * up to dim 64 (16 KB) and allocated on the heap above; should that
 * allocation fail, the answer is dbm_mayIntersect's 1, which may be wrong.
 * Preconditions (not checked): a and b closed and non-empty. */
KELVO_API int dbm_haveIntersection(const int32_t* a, const int32_t* b, uint32_t dim);

/* Makes dst the convex union of dst and src: every cell except the first and
 * the last (diagonal) takes the looser of the two. The maximum of two closed
 * DBMs is closed. Nothing when dim <= 1.
 * Preconditions (not checked): dst and src closed and non-empty. */
KELVO_API void dbm_convexUnion(int32_t* dst, const int32_t* src, uint32_t dim);

KELVO_END_C

#endif /* KELVO_DBM_INTERSECTION_H */
