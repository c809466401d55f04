/* Reading back the compact encodings of dbm/mingraph_write.h, which
 * describes the format. */
#ifndef KELVO_DBM_MINGRAPH_READ_H
#define KELVO_DBM_MINGRAPH_READ_H

#include <stdint.h>

#include "base/export.h"
#include "dbm/constraints.h"

KELVO_BEGIN_C

/* Returns: the dimension of the DBM encoded from encoded[offset] on (the
 * header's bits 0-15), for sizing the matrix given to dbm_readFromMinDBM.
 * Preconditions (not checked): encoded[offset] is a header word. */
KELVO_API uint32_t dbm_getDimOfMinDBM(const int32_t* encoded, uint32_t offset);

/* Returns: the number of words of the encoding from encoded[offset] on,
 * header included (what the encoder allocated beyond offset), or 0 if the
 * header is not one the encoders write.
 * Preconditions (not checked): encoded holds the header, and the count word
 * when the header announces one. */
KELVO_API uint32_t dbm_getSizeOfMinDBM(const int32_t* encoded, uint32_t offset);

/* Rebuilds into dbm (dim * dim words) the closed DBM encoded from
 * encoded[offset] on, by any form the encoders write. A copy form is taken
 * as it stands; a graph form is closed after its cells are put into a
 * matrix whose other cells say only that clocks are non-negative.
 * Returns: 1 on success. 0 if the header is not one the encoders write for
 * dimension dim, if a graph cell lies outside the matrix or on its diagonal,
 * if a bit matrix disagrees with its count, if the cells contradict each
 * other, or if a graph value or a value of its closure leaves the range of
 * bound arithmetic (the sum of two encoded bounds must fit in 32 bits, as
 * dbm/constraints.h requires; the graph of a DBM in that range never does);
 * dbm then holds no meaningful content. Such inputs cannot come from
 * the encoders, but the check keeps a damaged store from writing outside dbm.
 * Preconditions (not checked): encoded holds the complete encoding (at least
 * dbm_getSizeOfMinDBM words from offset on). Uses no heap memory; a graph
 * form costs one closure, O(dim^3). */
KELVO_API int dbm_readFromMinDBM(int32_t* dbm, uint32_t dim, const int32_t* encoded, uint32_t offset);

KELVO_END_C

#endif /* KELVO_DBM_MINGRAPH_READ_H */
