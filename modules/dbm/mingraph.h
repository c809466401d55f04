/* Minimal constraint graphs of closed DBMs. The encoding is defined in
 * dbm/constraints.h, bit matrices in base/bitstring.h.
 *
 * The minimal graph of a closed, non-empty DBM is a smallest set of its cells
 * from which closure restores the whole matrix: closing a matrix that holds
 * only these cells (every other off-diagonal cell ENCB_INF) gives back the
 * DBM, and no cell of the set can be left out. It is returned as a bit matrix
 * of (dim * dim + 31) / 32 words over the cells: bit i * dim + j set means
 * that cell (i, j), the constraint xi - xj bounded by b_ij, belongs to it.
 *
 * Clocks whose differences are fixed (a zero cycle: b_ij and b_ji have values
 * that cancel) form a class. Each class is represented by its smallest clock,
 * its leader; the graph holds the non-redundant bounds between leaders plus,
 * for each class of n > 1 clocks, the n cells of one cycle through the class
 * in increasing clock order. */
#ifndef KELVO_DBM_MINGRAPH_H
#define KELVO_DBM_MINGRAPH_H

#include <stdint.h>

#include "base/export.h"
#include "dbm/constraints.h"

KELVO_BEGIN_C

/* Computes the minimal graph of dbm into bitMatrix, which it clears first
 * (bits at and above dim * dim stay clear).
 *   dim 1: no cell. dim 2: cell (0, 1), and cell (1, 0) too when x1 has an
 *   upper bound. dim >= 3: the general analysis, O(L^3 + dim^2) for L class
 *   leaders, with 2 * dim words of stack.
 * Returns: the number of cells in the graph.
 * Preconditions (not checked): dbm closed and non-empty; bitMatrix holds
 * (dim * dim + 31) / 32 words. The DBM is only read. */
KELVO_API uint32_t dbm_analyzeForMinDBM(const int32_t* dbm, uint32_t dim, uint32_t* bitMatrix);

/* Removes the trivial lower bounds from a graph: for every clock i >= 1 whose
 * lower bound b_0i is xi >= 0 or looser (b_0i > 0), clears bit (0, i) if set.
 * Printing and the compact encodings leave these out, since clocks are
 * non-negative anyway.
 * Returns: count minus the number of bits cleared.
 * Preconditions (not checked): count is the number of bits set in bitMatrix,
 * as returned by dbm_analyzeForMinDBM. */
KELVO_API uint32_t dbm_cleanBitMatrix(const int32_t* dbm, uint32_t dim, uint32_t* bitMatrix,
                                      uint32_t count);

KELVO_END_C

#endif /* KELVO_DBM_MINGRAPH_H */
