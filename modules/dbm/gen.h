/* Random DBMs and random points inside DBMs, for tests and for random
 * federations. The encoding and the words closed, empty and valid are those
 * of dbm/constraints.h.
 *
 * Randomness comes only from the standard rand(); the library never seeds it,
 * so the same seed (srand) gives the same results. Each function draws its
 * numbers in a fixed order, so a sequence is reproducible for a given seed and
 * standard library. Temporary bit matrices live on the stack.
 *
 * Every generated DBM is closed and, unless stated, valid (non-empty, no
 * clock below zero). The range arguments bound the values drawn, not the
 * result: callers keep them small enough that sums of two bounds fit the
 * encoding (not checked). */
#ifndef KELVO_DBM_GEN_H
#define KELVO_DBM_GEN_H

#include <stdint.h>

#include "base/export.h"
#include "dbm/constraints.h"

KELVO_BEGIN_C

/* Writes a random valid DBM of dimension dim whose bounds have values up to
 * about range (a range below 20 counts as 20). Now and then a few clocks are
 * freed or the upper bounds are dropped, so unbounded zones come up too.
 * Returns: 1 if the result differs from the initial DBM; 0 for dim 0 (nothing
 * written) and dim 1 (the single cell ENCB_LEQ_ZERO). */
KELVO_API int dbm_generate(int32_t* dbm, uint32_t dim, int32_t range);

/* Writes a random valid DBM of dimension dim that satisfies the n
 * constraints: the initial DBM constrained by them, then tightened at random
 * (dbm_generatePreConstrained) in every cell except the constraints' own.
 * Returns: 0 if dim is 0 (nothing written) or the constraints together with
 * the non-negativity of the clocks are unsatisfiable (the matrix is then
 * empty as dbm_constrainN leaves it); 1 otherwise.
 * Preconditions (not checked): the clock indices are below dim. */
KELVO_API int dbm_generateConstrained(int32_t* dbm, uint32_t dim, int32_t range,
                                      const constraint_t* constraints, uint32_t n);

/* Tightens a closed non-empty DBM at random, leaving the cells named in the
 * bit matrix marks alone (directly; closure may still tighten them). The
 * first two candidate cells are always tightened, later ones ever more
 * rarely; a cell is tightened only if that cannot empty the zone, and by at
 * most range (a range below 3 counts as 3). The result is closed and
 * non-empty. Nothing happens when dim <= 1. */
KELVO_API void dbm_generatePreConstrained(int32_t* dbm, uint32_t dim, int32_t range,
                                          const uint32_t* marks);

/* Writes into dst a random closed DBM that includes the closed non-empty
 * src: every finite bound loosened by a random amount, clocks kept
 * non-negative. dst may be src. */
KELVO_API void dbm_generateSuperset(int32_t* dst, const int32_t* src, uint32_t dim);

/* Writes into dst a random closed non-empty DBM included in the closed
 * non-empty src (dst may be src): cells below the diagonal are tightened at
 * random, never so far that the zone becomes empty.
 * Returns: 1 if some cell was tightened (the result may still equal src after
 * closure only if no cell was), 0 otherwise and for dim <= 1. */
KELVO_API int dbm_generateSubset(int32_t* dst, const int32_t* src, uint32_t dim);

/* Writes into dst a random valid DBM related to the closed non-empty arg in
 * one of eight ways drawn at random: touching it from outside, a subset of
 * it, a subset of a superset of it, or a DBM built from a random selection of
 * its cells. Used to produce pairs of zones that are neither equal nor
 * unrelated. dst must not be arg. */
KELVO_API void dbm_generateArgDBM(int32_t* dst, const int32_t* arg, uint32_t dim);

/* Writes into point a random real valuation (point[0] = 0.0) of the closed
 * non-empty dbm, placing the clocks one by one between the bounds left by the
 * clocks placed before; after two failed random attempts it takes midpoints.
 * Returns: 1 if the point lies in the zone (dbm_isRealPointIncluded), 0 if
 * three attempts failed or dim is 0. */
KELVO_API int dbm_generateRealPoint(double* point, const int32_t* dbm, uint32_t dim);

/* Writes into point an integer valuation: a random real point with every
 * coordinate truncated toward zero.
 * Returns: 1 if that point lies in the zone (dbm_isPointIncluded), else 0 (a
 * zone with no integer point always gives 0); 0 for dim 0. */
KELVO_API int dbm_generatePoint(int32_t* point, const int32_t* dbm, uint32_t dim);

KELVO_END_C

#endif /* KELVO_DBM_GEN_H */
