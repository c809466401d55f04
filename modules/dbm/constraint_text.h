// The constraints of a DBM as they are written for people: the walker that
// the textual forms share (dbm_t::toString, the Ruby and Python formulas),
// so that each only renders the pieces into its own kind of string.
//
// A DBM is written as the conjunction of its minimal graph (dbm/mingraph.h)
// without the trivial lower bounds, each cell (i, j) as one of
//   c<xj  c<=xj       a lower bound (i == 0), c = -b_0j
//   xi<c  xi<=c       an upper bound (j == 0)
//   xi<xj xi<=xj      a difference bounded by 0
//   xi-xj<c  xi-xj<=c another difference
//   xj==c  xi==c  xi==xj  xi-xj==c
// where an equality stands for the pair of cells (i, j) and (j, i) whose
// bounds meet (b_ij + b_ji == <=0), and is written once, at the first of the
// two cells that the graph holds.
#ifndef KELVO_DBM_CONSTRAINT_TEXT_H
#define KELVO_DBM_CONSTRAINT_TEXT_H

#include <cstdint>

#include "base/export.h"

namespace dbm {

// One constraint as a sequence of pieces, in writing order.
struct constraint_text_t {
    enum kind_t : uint8_t {
        CLOCK,   // value is a clock index >= 1: write its name
        NUMBER,  // value is a bound value: write it in decimal
        SYMBOL   // text is one of "<", "<=", "==", "-"
    };
    struct piece_t {
        kind_t kind;
        int32_t value;     // CLOCK, NUMBER
        const char* text;  // SYMBOL; a static string
    };
    piece_t pieces[5];
    uint32_t count;  // 3 or 5
};

// Writes into bits the cells a text shows: the minimal graph of dbm without
// the trivial lower bounds.
// Returns: the number of cells; 0 means the DBM holds every non-negative
// valuation (its text is "true").
// Preconditions (not checked): dbm closed and non-empty; bits holds
// bits_words(dim * dim) words (base/bitstring.h).
KELVO_API uint32_t textConstraints(const int32_t* dbm, uint32_t dim, uint32_t* bits);

// The walker: finds the first cell at or after *cell that bits holds,
// describes it into *text, clears the bit of the opposite cell when the two
// make an equality, and sets *cell past it. O(dim^2) over a whole walk.
// Returns: false, with *text unchanged, when no cell is left.
// Preconditions (not checked): bits made by textConstraints for dbm (and
// changed only by this walk); *cell starts at 0.
KELVO_API bool nextTextConstraint(const int32_t* dbm, uint32_t dim, uint32_t* bits, uint32_t* cell,
                                  constraint_text_t* text);

}  // namespace dbm

#endif  // KELVO_DBM_CONSTRAINT_TEXT_H
