/* Word-array primitives.
 *
 * A word array is a caller-owned array of 32-bit integers; every length counts
 * words, never bytes. None of these functions allocates, and none checks its
 * pointers except base_areEqual. A length of zero is always allowed. */
#ifndef KELVO_BASE_INTUTILS_H
#define KELVO_BASE_INTUTILS_H

#include <stdint.h>
#include <string.h>

#include "base/export.h"

KELVO_BEGIN_C

/* Writes value into dst[0..n-1]. */
KELVO_API void base_fill(int32_t* dst, uint32_t n, int32_t value);

/* Copies n words from src to dst. Preconditions (not checked): the arrays do
 * not overlap. Meant for short arrays. */
KELVO_API void base_copySmall(int32_t* dst, const int32_t* src, uint32_t n);

/* Copies n words from src to dst with the standard block copy. */
static inline void base_copyLarge(int32_t* dst, const int32_t* src, uint32_t n) {
    if (n != 0) memcpy(dst, src, (size_t)n * sizeof(int32_t));
}

/* Returns: 0 if every one of the n words of p equals value, otherwise some
 * nonzero value (callers test only for zero). */
KELVO_API int32_t base_diff(const int32_t* p, uint32_t n, int32_t value);

/* Returns: 1 if a and b are the same pointer (even null); otherwise 0 if
 * either is null; otherwise 1 if the n words are equal, else 0. */
KELVO_API int base_areEqual(const int32_t* a, const int32_t* b, uint32_t n);

/* Sorts the n words of p in place, ascending, compared as unsigned. The order
 * of equal keys is not preserved. */
KELVO_API void base_sort(uint32_t* p, uint32_t n);

KELVO_END_C

#endif /* KELVO_BASE_INTUTILS_H */
