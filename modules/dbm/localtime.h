/* Local-time zones: zones over one reference clock per process, so that each
 * process's time may advance on its own.
 *
 * A local-time zone of dimension dim with refCount reference clocks (1 <=
 * refCount < dim) is a DBM (encoding in dbm/constraints.h) over the variables
 * 0 .. dim - 1: indices 0 .. refCount - 1 are the reference clocks,
 * refCount .. dim - 1 the offsets. The caller gives each offset X one
 * reference clock r(X); the clock that X stands for has the value X - r(X),
 * so X is the time, on its process's own scale, at which the clock was last
 * reset. Cell (i, j) bounds xi - xj as in any DBM. A reference clock moves
 * down as its process's time passes, as the reference clock 0 of an ordinary
 * zone does with respect to the clocks; only differences are meaningful, so
 * index 0 plays no special part here.
 *
 * A valuation is synchronised when all reference clocks are equal: then each
 * clock's value is X - x0, and the offsets with index 0 form an ordinary
 * valuation. The synchronised valuations of a local-time zone, seen so, are an
 * ordinary zone of dimension dim - refCount + 1 (dbm_synchronisedZone). With
 * refCount = 1 a local-time zone is an ordinary zone.
 *
 * A local-time zone is valid when it is closed, non-empty, and every clock is
 * non-negative: cell (r(X), X) <= ENCB_LEQ_ZERO for every offset X. Cells
 * between reference clocks may have any sign.
 *
 * Sets of reference clocks are arrays of distinct indices below refCount.
 * Nothing here checks indices, allocates heap memory or closes more than the
 * function says. */
#ifndef KELVO_DBM_LOCALTIME_H
#define KELVO_DBM_LOCALTIME_H

#include <stdint.h>

#include "base/export.h"
#include "dbm/constraints.h"

KELVO_BEGIN_C

/* Returns: 1 if the zone holds a synchronised valuation, else 0: exactly when
 * no cell between two reference clocks is below ENCB_LEQ_ZERO (adding the
 * equalities then closes no negative cycle). O(refCount^2).
 * Preconditions (not checked): dbm closed and non-empty. */
KELVO_API int dbm_isSynchronisable(const int32_t* dbm, uint32_t dim, uint32_t refCount);

/* Synchronises the reference clocks clocks[0 .. n): constrains them all equal
 * and closes. n <= 1 changes nothing. 2 (n - 1) incremental closures of one
 * cell (dbm_constrain1), each O(dim^2).
 * Returns: 0 if the result is empty, with -1 written into cell (0, 0).
 * Preconditions (not checked): dbm closed and non-empty. */
KELVO_API int dbm_synchronise(int32_t* dbm, uint32_t dim, const uint32_t* clocks, uint32_t n);

/* The local future: each reference clock of clocks[0 .. n) may move down on
 * its own, by any amount, independently of the others; every cell (i, t) of
 * such a clock t, i != t, becomes ENCB_INF. The result is the set of the
 * valuations so reached, and it is closed. With clocks = {0} and refCount = 1
 * this is dbm_up. The invariants of the processes are the caller's to apply
 * afterwards.
 * Preconditions (not checked): dbm closed and non-empty. */
KELVO_API void dbm_localUp(int32_t* dbm, uint32_t dim, const uint32_t* clocks, uint32_t n);

/* The assignment xk := x_src + inc on any two variables: row and column k
 * become those of src shifted by inc (k == src shifts xk by inc); infinite
 * cells stay infinite. A reset of the clock of offset X to the value c is
 * X := r(X) + c. Unlike dbm_update this assumes nothing about signs, which
 * mean nothing between reference clocks. The result is closed.
 * Preconditions (not checked): dbm closed and non-empty; the shifted finite
 * bounds stay in range. */
KELVO_API void dbm_localUpdate(int32_t* dbm, uint32_t dim, uint32_t k, uint32_t src, int32_t inc);

/* Writes into out the ordinary zone (dimension dim - refCount + 1) of the
 * synchronised valuations: index 0 of out is the reference clock, index
 * 1 + i the offset refCount + i.
 * Preconditions (not checked): dbm closed, non-empty and synchronised (every
 * cell between two reference clocks is ENCB_LEQ_ZERO, as dbm_synchronise
 * over all of them leaves it); out does not overlap dbm. The result is then
 * closed; it is valid when dbm is. */
KELVO_API void dbm_synchronisedZone(const int32_t* dbm, uint32_t dim, uint32_t refCount, int32_t* out);

/* Sync-subsumption: returns 1 if every synchronised valuation that Z reaches
 * by local delays is LU-simulated (dbm/subsumption.h) by a synchronised
 * valuation that Zp reaches by local delays, else 0.
 *
 * Let S(Z) be the ordinary zone of the synchronised valuations of the local
 * future of Z over all reference clocks (dbm_localUp, dbm_synchronise,
 * dbm_synchronisedZone). Its cells are: S(0, x) = min over reference clocks t
 * of Z(t, X), S(x, y) = Z(X, Y) between clocks, and S(x, 0) = ENCB_INF; the
 * local future leaves nothing to tighten. The test is
 * dbm_isSubsetEqALU(S(Z), S(Zp)) on these cells without building them: Z is
 * not covered exactly when some clock x with Z's min_t Z(t, X) >= (<=,
 * -upper[X]) has a smaller such minimum in Zp, or pairs with another clock y
 * for which Zp(Y, X) < Z(Y, X) and Zp(Y, X) + (<, -lower[Y]) < min_t Z(t, X).
 * O((dim - refCount) * dim), no heap memory.
 *
 * lower and upper are LU bounds as dbm_isSubsetEqALU takes them, indexed by
 * variable; entries 0 .. refCount - 1 are not read.
 * Preconditions (not checked): Z and Zp valid local-time zones of the same
 * dimension and reference clocks; bounds from BOUND_NONE up to below
 * BOUND_VALUE_INF. */
KELVO_API int dbm_isSyncSubsetEqALU(const int32_t* Z, const int32_t* Zp, uint32_t dim, uint32_t refCount,
                                    const int32_t* lower, const int32_t* upper);

KELVO_END_C

#endif /* KELVO_DBM_LOCALTIME_H */
