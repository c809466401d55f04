/* Hash functions over arrays of 32-bit words, 16-bit halfwords and bytes.
 *
 * All three run the same state of three 32-bit words a, b, c through the
 * lookup2 mix: a and b start at the golden ratio 0x9E3779B9 (b plus the length
 * of the input in its own units), c at the caller's initial value, and the
 * result is c. An empty input returns the initial value unchanged, so hashes
 * can be chained by passing one result as the next initial value.
 *
 * The halfword and byte variants read their input as little-endian 32-bit
 * words whatever the host's byte order, so their values are the same on
 * every machine. None of the functions allocates or keeps state. */
#ifndef KELVO_HASH_COMPUTE_H
#define KELVO_HASH_COMPUTE_H

#include <stdint.h>

#include "base/export.h"

KELVO_BEGIN_C

/* Returns: the hash of the n words of data, seeded with init. This is the
 * hash of every DBM, federation and cache key of the library.
 * Preconditions (not checked): data points to n readable words (any pointer
 * when n is 0). */
KELVO_API uint32_t hash_computeU32(const uint32_t* data, uint32_t n, uint32_t init);

/* Returns: the hash of the n halfwords of data, seeded with init.
 * Preconditions (not checked): data points to n readable halfwords; it need
 * not be aligned to more than two bytes. */
KELVO_API uint32_t hash_computeU16(const uint16_t* data, uint32_t n, uint32_t init);

/* Returns: the hash of the n bytes of data, seeded with init.
 * Preconditions (not checked): data points to n readable bytes; no
 * alignment is required. */
KELVO_API uint32_t hash_computeU8(const uint8_t* data, uint32_t n, uint32_t init);

KELVO_END_C

#endif /* KELVO_HASH_COMPUTE_H */
