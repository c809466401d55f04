/* Splitting a zone along constraints, so that every piece decides each of
 * them: in a piece, a constraint holds for all valuations or for none.
 *
 * This is what makes the bound-based extrapolations usable with diagonal
 * constraints (xi - xj < c): a zone is split along the diagonal constraints
 * of the model, each piece is extrapolated, and the extrapolated piece is
 * constrained back by the decisions of the piece (dbm_constrainAsDecided),
 * so that it holds the same diagonal constraints as the piece it came from.
 *
 * The encoding is defined in dbm/constraints.h. The negation of the
 * constraint (i, j, b) is (j, i, encb_negate(b)): xi - xj <= c fails exactly
 * where xj - xi < -c holds. Matrices are caller-owned, dim * dim words.
 * Indices are not checked; nothing here allocates heap memory. */
#ifndef KELVO_DBM_SPLIT_H
#define KELVO_DBM_SPLIT_H

#include <stdint.h>

#include "base/export.h"
#include "dbm/constraints.h"

KELVO_BEGIN_C

/* Returns: 1 if every valuation of the zone satisfies c, -1 if none does, 0
 * if some do and some do not. O(1).
 * Preconditions (not checked): dbm closed and non-empty; c.i != c.j. */
KELVO_API int dbm_decision(const int32_t* dbm, uint32_t dim, constraint_t c);

/* Splits the zone along c when it does not decide c: dbm becomes its part
 * where c holds, other (dim * dim words, not overlapping dbm) the part where
 * c fails; both are closed and non-empty. Two incremental closures of one
 * cell, O(dim^2) each.
 * Returns: 1 if it split; 0 if the zone decides c, and then neither matrix
 * changed.
 * Preconditions (not checked): dbm closed and non-empty; c.i != c.j. */
KELVO_API int dbm_splitBy(int32_t* dbm, uint32_t dim, constraint_t c, int32_t* other);

/* Constrains dbm by every constraint of cs[0 .. n) that all of piece
 * satisfies and by the negation of every one that no valuation of piece
 * satisfies; a constraint piece does not decide is skipped. Closes.
 * Returns: 0 if the result is empty (-1 then in cell (0, 0)), else 1; never
 * 0 when dbm includes piece.
 * Preconditions (not checked): dbm and piece closed and non-empty, of
 * dimension dim; c.i != c.j for every constraint. */
KELVO_API int dbm_constrainAsDecided(int32_t* dbm, uint32_t dim, const int32_t* piece, const constraint_t* cs,
                                     uint32_t n);

KELVO_END_C

#ifdef __cplusplus
#include <vector>

#include "dbm/dbm_t.h"

namespace dbm {

/* Appends to out the pieces of zone split along cs[0 .. n) in order
 * (dbm_splitBy with each constraint on each piece so far): disjoint,
 * closed, non-empty zones whose union is zone, each deciding every
 * constraint of cs. A zone that decides them all is appended as it is
 * (sharing its record); nothing is appended for an empty zone. At most
 * 2^n pieces, and in practice far fewer: a constraint splits only the
 * pieces that straddle it.
 * Preconditions (not checked): c.i != c.j below the zone's dimension. */
KELVO_API void splitByConstraints(const dbm_t& zone, const constraint_t* cs, uint32_t n, std::vector<dbm_t>& out);

/* dbm_constrainAsDecided on zone (private copy only when a cell changes).
 * Returns: false when zone is or became empty. An empty piece changes
 * nothing and returns whether zone is non-empty.
 * Preconditions (not checked): same dimension; c.i != c.j. */
KELVO_API bool constrainAsDecided(dbm_t& zone, const dbm_t& piece, const constraint_t* cs, uint32_t n);

}  // namespace dbm
#endif

#endif /* KELVO_DBM_SPLIT_H */
