/* Compact encodings of closed DBMs, for clients that store many zones.
 * The cell encoding is defined in dbm/constraints.h, minimal graphs in
 * dbm/mingraph.h; dbm/mingraph_read.h reads the encodings back.
 *
 * An encoding is an array of 32-bit words. The encoder either copies the
 * off-diagonal cells or writes only the cells of the minimal graph without
 * the trivial lower bounds (xi >= 0 is implied on reading), choosing the
 * smallest form, with 16-bit values when every bound of the DBM fits. A DBM
 * in which some clock can be negative is always copied, since the graph
 * forms cannot hold a lower bound looser than xi >= 0.
 *
 * Header word (the first word):
 *   bits 0-15   dim
 *   bits 16-18  form (MINDBM_FORM_*)
 *   bits 19-20  couples only: index width code w, indices of 4 << w bits
 *               (w = 0 for dim <= 16, 1 for dim <= 256, 2 above); 0 otherwise
 *   bit 21      bit-matrix and couples forms: the count is 1024 or more and
 *               is held by the second word
 *   bits 22-31  bit-matrix and couples forms: the count when below 1024
 * The body follows the header (and the count word, when there is one).
 *
 * Values: 32-bit values are encoded bounds as stored. 16-bit values are the
 * low halves of the encoded bounds, two per word, the first in the low half;
 * the copy form writes ENCB_INF as 0x7FFE (no finite value written in 16 bits
 * reaches it), the graph forms hold no infinite cell, and an unused high half
 * of their last value word is 0.
 *
 * Bodies:
 *   copy        the dim * (dim - 1) off-diagonal cells in row-major order;
 *   bit matrix  the values of the graph's cells in row-major order, then the
 *               graph's bit matrix ((dim * dim + 31) / 32 words);
 *   couples     the values in row-major order, then an index stream: for
 *               each cell its row and then its column in 4 << w bits each,
 *               packed from the least significant bit of each word, the last
 *               word partly filled (with zeros) when the stream ends inside it.
 * The couples form with count 0 and no body stands for a DBM whose only
 * bounds are the non-negativity of the clocks (the initial DBM).
 *
 * Sizes in words, header included, for count graph cells (V = count, or
 * (count + 1) / 2 with 16-bit values; X = 1 when count >= 1024):
 *   copy 1 + dim * (dim - 1) or 1 + dim * (dim - 1) / 2; bit matrix
 *   1 + X + V + (dim * dim + 31) / 32; couples 1 + X + V + I with I the
 *   index words, (8 count + 31) / 32, (16 count + 31) / 32 or count for
 *   w = 0, 1, 2. */
#ifndef KELVO_DBM_MINGRAPH_WRITE_H
#define KELVO_DBM_MINGRAPH_WRITE_H

#include <stdint.h>

#include "base/export.h"
#include "dbm/constraints.h"

KELVO_BEGIN_C

/* Forms of the header's bits 16-18. */
enum {
    MINDBM_FORM_COPY32 = 0,
    MINDBM_FORM_COPY16 = 1,
    MINDBM_FORM_BITMATRIX32 = 4,
    MINDBM_FORM_BITMATRIX16 = 5,
    MINDBM_FORM_COUPLES32 = 6,
    MINDBM_FORM_COUPLES16 = 7
};

/* Where the encoders get their output array from. */
typedef struct {
    /* Opaque word handed back to allocate and deallocate. */
    void* context;
    /* Returns an array of at least size writable words, or NULL. */
    int32_t* (*allocate)(uint32_t size, void* context);
    /* Never called by the encoders: the release matching allocate, kept here
     * for the caller (NULL if it has none). */
    void (*deallocate)(int32_t* words, uint32_t size, void* context);
} allocator_t;

/* Encodes a closed DBM. With minimize clear it writes the copy form; with
 * minimize set the smallest of the copy, bit-matrix and couples forms, ties
 * going to copy, then bit matrix (the copy form whenever a clock can be
 * negative). With try16 set, values are written in 16
 * bits when dbm_getMaxRange(dbm, dim) <= 32765. Dimensions 1 and 2 have
 * their own short forms whatever the flags: dim 1 is the header word 1, the
 * zone x1 >= 0 of dim 2 the word 0x60002, other zones of dim 2 are copied,
 * in 16 bits whenever both bounds fit.
 * It calls allocator.allocate exactly once, for offset + the size of the
 * encoding, writes the encoding from word offset on and leaves words 0 to
 * offset - 1 untouched.
 * Returns: the allocated array (the encoding starts at its word offset), or
 * NULL, with nothing written, when the allocation fails.
 * Preconditions (not checked): dbm closed and non-empty; 1 <= dim <= 65535.
 * The minimal graph takes (dim * dim + 31) / 32 words of stack. */
KELVO_API int32_t* dbm_writeToMinDBMWithOffset(const int32_t* dbm, uint32_t dim, int minimize,
                                               int try16, allocator_t allocator, uint32_t offset);

/* As dbm_writeToMinDBMWithOffset with minimize set, for a caller that holds
 * the minimal graph of dbm and its count (dbm_analyzeForMinDBM). When
 * dim > 1 it first removes the trivial lower bounds from bitMatrix
 * (dbm_cleanBitMatrix: the caller's bit matrix is changed). A graph that is
 * then empty gives the single word dim | 0x60000, unless a clock can be
 * negative.
 * Returns: as dbm_writeToMinDBMWithOffset.
 * Preconditions (not checked): as dbm_writeToMinDBMWithOffset, and bitMatrix
 * with count is the minimal graph of dbm. */
KELVO_API int32_t* dbm_writeAnalyzedDBM(const int32_t* dbm, uint32_t dim, uint32_t* bitMatrix,
                                        uint32_t count, int try16, allocator_t allocator,
                                        uint32_t offset);

KELVO_END_C

#endif /* KELVO_DBM_MINGRAPH_WRITE_H */
