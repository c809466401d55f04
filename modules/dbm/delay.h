/* Time elapse: the future and the past of a zone, with or without stopped
 * clocks, and the two tightenings that make the bounds of clock 0 strict.
 * The encoding (cells, closed, empty, valid) is defined in dbm/constraints.h.
 *
 * Every function works in place on a caller-owned, closed, non-empty matrix
 * of dim * dim words and leaves it closed. A stopped set is a bit string
 * (base/bitstring.h) of dim elements: element k means that clock k does not
 * advance with time. Element 0 is never read; the reference clock never
 * moves. Clock indices are not checked. */
#ifndef KELVO_DBM_DELAY_H
#define KELVO_DBM_DELAY_H

#include <stdint.h>

#include "base/export.h"
#include "dbm/constraints.h"

KELVO_BEGIN_C

/* The future: every clock loses its upper bound (cells (i, 0), i >= 1,
 * become ENCB_INF). The differences between clocks are kept. */
KELVO_API void dbm_up(int32_t* dbm, uint32_t dim);

/* The future when the clocks of stopped stay where they are while the others
 * advance: a running clock loses its upper bound and every bound on its
 * distance above a stopped clock. The bounds between two running clocks, two
 * stopped clocks and the upper bounds of stopped clocks are kept. The result
 * is the tightest zone that holds every delay (it may hold more, since a zone
 * cannot express how a delay couples a stopped and a running clock). With no
 * clock stopped it equals dbm_up; with every clock stopped nothing changes. */
KELVO_API void dbm_up_stop(int32_t* dbm, uint32_t dim, const uint32_t* stopped);

/* The past for the clocks j0 .. dim - 1: every such clock j whose lower bound
 * is above zero or strict (cell (0, j) <= 0) gets the weakest lower bound the
 * differences allow, min(ENCB_LEQ_ZERO, min over i >= 1 of cell (i, j)).
 * Clocks whose lower bound is already "x >= 0" or weaker are left alone.
 * From clock 1 this is the full past of the zone, kept non-negative; from a
 * later clock it is the past only if no clock below j0 has a lower bound to
 * drop.
 * Preconditions (not checked): 1 <= j0. */
KELVO_API void dbm_downFrom(int32_t* dbm, uint32_t dim, uint32_t j0);

/* The full past of the zone: dbm_downFrom(dbm, dim, 1). */
KELVO_API void dbm_down(int32_t* dbm, uint32_t dim);

/* The past when the clocks of stopped stay where they are: the result holds
 * every non-negative valuation from which the zone is reached by letting the
 * running clocks advance while the stopped ones are held, and it is the
 * tightest zone that does (a zone may have to hold more, as with dbm_up_stop).
 * Running clocks get lower bounds as dbm_downFrom gives them, computed over
 * the running clocks only. A stopped clock i keeps its own bounds and its
 * upper bounds on the running clocks, and gets, for every running clock j,
 * cell (i, j) = min(b_ij + D, b_i0 + b'_0j), where D is the longest possible
 * wait (the least upper bound of a running clock) and b'_0j is j's new lower
 * bound: going back by at most D raises xi - xj by at most D, and xi - xj is
 * at most xi's upper bound once xj is back at its lowest.
 * Preconditions (not checked): the DBM is valid (no clock can be negative). */
KELVO_API void dbm_down_stop(int32_t* dbm, uint32_t dim, const uint32_t* stopped);

/* Makes every non-strict upper bound of a clock strict (cells (i, 0)) and
 * closes the result.
 * Returns: 0 if the result is empty, with -1 in cell (0, 0) when a single
 * clock's bounds contradict, or the failed diagonal cell as dbm_closex leaves
 * it. Returns 1 at once when dim <= 1. */
KELVO_API int dbm_tightenUp(int32_t* dbm, uint32_t dim);

/* Makes every non-strict lower bound of a clock strict (cells (0, j)) and
 * closes the result. Failure and marks as dbm_tightenUp. */
KELVO_API int dbm_tightenDown(int32_t* dbm, uint32_t dim);

KELVO_END_C

#endif /* KELVO_DBM_DELAY_H */
