/* Bit strings, bit matrices and index tables.
 *
 * A bit string is an array of u32 words holding a set of small non-negative
 * integers: element k is bit (k mod 32) of word k / 32, least significant bit
 * first. A bit string of n elements takes (n + 31) / 32 words, and the bits at
 * and above n in its last word are zero: every producer clears all its words
 * before setting bits, and consumers rely on it.
 *
 * A bit matrix over a dim x dim matrix is the bit string of its cells: cell
 * (i, j) is element i * dim + j, in (dim * dim + 31) / 32 words.
 *
 * An index table has 32 entries per word of a bit string; entry k receives the
 * number of set elements below k (base_bits2indexTable). */
#ifndef KELVO_BASE_BITSTRING_H
#define KELVO_BASE_BITSTRING_H

#include <stdint.h>

#include "base/export.h"

KELVO_BEGIN_C

/* Returns: the number of words of a bit string of n elements. */
static inline uint32_t bits_words(uint32_t n) { return (n + 31u) >> 5; }

/* Clears the nwords words of bits. */
static inline void bits_clear(uint32_t* bits, uint32_t nwords) {
    for (uint32_t w = 0; w < nwords; ++w) bits[w] = 0;
}

/* Adds element k to the set. */
static inline void bits_set(uint32_t* bits, uint32_t k) { bits[k >> 5] |= 1u << (k & 31u); }

/* Removes element k from the set. */
static inline void bits_reset(uint32_t* bits, uint32_t k) { bits[k >> 5] &= ~(1u << (k & 31u)); }

/* Returns: 1 if element k is in the set, else 0. */
static inline int bits_get(const uint32_t* bits, uint32_t k) {
    return (int)((bits[k >> 5] >> (k & 31u)) & 1u);
}

/* Returns: the number of elements in the set. */
static inline uint32_t bits_count(const uint32_t* bits, uint32_t nwords) {
    uint32_t c = 0;
    for (uint32_t w = 0; w < nwords; ++w) c += (uint32_t)__builtin_popcount(bits[w]);
    return c;
}

/* For every set element k, from the least to the greatest, writes into
 * table[k] the number of set elements below k; other entries are left as
 * they were.
 * Returns: the number of set elements. */
KELVO_API uint32_t base_bits2indexTable(const uint32_t* bits, uint32_t nwords, uint32_t* table);

KELVO_END_C

#endif /* KELVO_BASE_BITSTRING_H */
