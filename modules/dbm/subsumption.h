/* Zone inclusion under the LU abstraction, decided on the exact zones.
 *
 * LU bounds are two clock-bound arrays as in dbm/extrapolation.h: lower[k]
 * and upper[k] bound clock k, BOUND_NONE marks a clock with no bound of that
 * kind. A valuation v is LU-simulated by v' (v <=LU v') when every clock x has
 * v'(x) = v(x), or lower[x] < v'(x) < v(x), or upper[x] < v(x) < v'(x). The
 * abstraction aLU(Z') of a zone Z' is the set of valuations simulated by some
 * valuation of Z'. It is not a zone in general, but it includes every
 * extrapolation of Z' with the same bounds (dbm_extrapolateLUBounds,
 * dbm_diagonalExtrapolateLUBounds), so covering a new zone by aLU of a stored
 * one stores fewer zones, and the stored zones stay exact.
 *
 * Z is not included in aLU(Z') exactly when two different clocks x and y (the
 * reference clock 0, with both bounds 0, among them) satisfy
 *   Z(0,x) >= (<=, -upper[x]),  Z'(y,x) < Z(y,x),
 *   Z'(y,x) + (<, -lower[y]) < Z(0,x)
 * in the order of encoded bounds. A clock whose upper bound is BOUND_NONE
 * cannot serve as x, one whose lower bound is BOUND_NONE cannot serve as y.
 *
 * Any negative bound means the same as BOUND_NONE here: clocks are never
 * negative, so "bound < v'(x)" and "bound < v(x)" always hold. Entry 0 of the
 * arrays is ignored; the reference clock's bounds are 0. */
#ifndef KELVO_DBM_SUBSUMPTION_H
#define KELVO_DBM_SUBSUMPTION_H

#include <stdint.h>

#include "base/export.h"
#include "dbm/constraints.h"

KELVO_BEGIN_C

/* Returns: 1 if zone Z is included in aLU(Zp) for the bounds lower and
 * upper, else 0; 1 when dim <= 1. O(dim^2) cell comparisons, stopping at the
 * first row that refutes the inclusion; no heap memory.
 * Preconditions (not checked): Z and Zp closed and non-empty of dimension
 * dim, without negative clocks (valid); lower and upper hold dim entries,
 * each from BOUND_NONE up to below BOUND_VALUE_INF. */
KELVO_API int dbm_isSubsetEqALU(const int32_t* Z, const int32_t* Zp, uint32_t dim,
                                const int32_t* lower, const int32_t* upper);

/* Returns: dbm_isSubsetEqALU(Z, Zp, dim, max, max): inclusion in the
 * abstraction by max bounds.
 * Preconditions (not checked): as dbm_isSubsetEqALU. */
KELVO_API int dbm_isSubsetEqAM(const int32_t* Z, const int32_t* Zp, uint32_t dim,
                               const int32_t* max);

KELVO_END_C

#endif /* KELVO_DBM_SUBSUMPTION_H */
