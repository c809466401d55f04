/* Renaming clocks and carrying a DBM over to another set of clocks. The
 * encoding is defined in dbm/constraints.h.
 *
 * A clock set is a bit string (base/bitstring.h) of nwords words naming
 * clocks by number; the old and the new set both contain clock 0. The
 * position of a clock among the clocks of a set is its index in the DBM over
 * that set. Two tables describe a change of clock set:
 *   - the index table has 32 entries per word and receives, for every clock
 *     of the new set, its index in the new DBM (entries of other clocks are
 *     not written);
 *   - the column table has one int32 entry per index of the new DBM: the
 *     index of the same clock in the old DBM, or -1 for a clock the old DBM
 *     does not have. Entry 0 is always 0 and is not read.
 * A clock that is new in the result is free and non-negative. Tables and
 * indices are not checked. */
#ifndef KELVO_DBM_REMAP_H
#define KELVO_DBM_REMAP_H

#include <stdint.h>

#include "base/export.h"
#include "dbm/constraints.h"

KELVO_BEGIN_C

/* Exchanges the places of clocks x and y (columns first, then rows); the
 * zone is the same with the two clocks renamed. x == y changes nothing.
 * A closed matrix stays closed. */
KELVO_API void dbm_swapClocks(int32_t* dbm, uint32_t dim, uint32_t x, uint32_t y);

/* Fills the index table and the column table for going from oldClocks to
 * newClocks (nwords >= 1 words each).
 * Returns: the new dimension, the number of clocks in newClocks. */
KELVO_API uint32_t dbm_computeTables(const uint32_t* oldClocks, const uint32_t* newClocks,
                                     uint32_t nwords, uint32_t* indexTable, int32_t* columns);

/* Writes into dst (newDim * newDim words) the DBM over the new clocks of the
 * closed DBM src (oldDim * oldDim words), as the column table says: kept
 * clocks keep their bounds, new clocks are free and non-negative. The result
 * is closed when src is. A newDim of 1 writes the single cell ENCB_LEQ_ZERO.
 * Preconditions (not checked): dst and src do not overlap; the entries of
 * columns are below oldDim. */
KELVO_API void dbm_updateDBM(int32_t* dst, const int32_t* src, uint32_t newDim, uint32_t oldDim,
                             const int32_t* columns);

/* dbm_computeTables followed by dbm_updateDBM, with the column table on the
 * stack: writes into dst the DBM over newClocks of the DBM src over
 * oldClocks, and fills indexTable.
 * Returns: the new dimension.
 * Preconditions (not checked): oldDim is the number of clocks in oldClocks;
 * dst and src do not overlap. */
KELVO_API uint32_t dbm_shrinkExpand(const int32_t* src, int32_t* dst, uint32_t oldDim,
                                    const uint32_t* oldClocks, const uint32_t* newClocks,
                                    uint32_t nwords, uint32_t* indexTable);

KELVO_END_C

#endif /* KELVO_DBM_REMAP_H */
