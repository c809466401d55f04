/* Chained hash tables: the bucket nodes and the doubling step.
 *
 * A table is an array of mask + 1 list heads (a power of two; an empty bucket
 * is null) together with a count of entries, a load parameter and a flag that
 * says whether it may still grow. The owner of a table keeps these fields;
 * this header gives the node shapes they share and the step that doubles the
 * array. The bucket array is allocated with array new (new T*[n]) and released
 * with array delete, by the owner at start and end and by rehash in between.
 *
 * Invariants of a table:
 *   - every node lies in bucket (hash & mask), where hash is the node's
 *     stored hash word; a resize reads only the stored word, never rehashes;
 *   - the number of nodes reachable from the heads equals the entry count;
 *   - for doubly linked tables, each node's prevLink is the address of the
 *     word that points at it (its bucket head or its predecessor's next).
 *
 * Calling order for a table user: compute the hash, search bucket
 * hash & mask (comparing the stored hash first, the full key only on a
 * match), and on a miss push the new node at the head of its bucket, add one
 * to the entry count and call hash::growAfterInsert. */
#ifndef KELVO_HASH_TABLES_H
#define KELVO_HASH_TABLES_H

#include <stdint.h>

#include "base/export.h"

namespace hash {

/* The leading fields of every entry of a singly linked table. */
struct SingleBucket_t {
    SingleBucket_t* next; /* next node of the bucket, or null */
    uint32_t hash;        /* the entry's full hash */
};

/* The leading fields of every entry of a doubly linked table, which can
 * unlink a node without searching its chain. Only the bits of info at and
 * above bit log2(bucket count) need to be hash bits: the bucket count only
 * grows, and a resize reads the single bit selected by the old count. (The
 * DBM storage keeps its dimension in the low bits of this word.) */
struct DoubleBucket_t {
    DoubleBucket_t* next;      /* next node of the bucket, or null */
    DoubleBucket_t** prevLink; /* the word that points at this node */
    uint32_t info;             /* hash bits from bit log2(mask + 1) up */
};

/* The largest mask a table reaches by growing: 2^26 buckets. After that it
 * keeps accepting entries in longer chains. */
const uint32_t MAX_MASK = 0x3FFFFFFu;

/* Doubles the bucket array of a singly linked table: *mask becomes
 * 2 * *mask + 1 and each node of old bucket i moves to bucket i or
 * i + (old count) by the bit of its hash selected by the old count; nodes
 * that stay together end up in reverse order. No hash is recomputed.
 * Returns: true on success; false if the new array could not be allocated
 * (or the mask cannot double in 32 bits), in which case *buckets and *mask
 * are unchanged and the old table goes on working.
 * Preconditions (not checked): *mask + 1 is a power of two, *buckets holds
 * *mask + 1 heads (or is null with every bucket empty) and was allocated with
 * array new. */
KELVO_API bool rehash(SingleBucket_t*** buckets, uint32_t* mask);

/* As above for a doubly linked table; in addition each moved node's prevLink
 * is set to its new slot and the former head of that slot gets its prevLink
 * set to the moved node's next field. */
KELVO_API bool rehash(DoubleBucket_t*** buckets, uint32_t* mask);

/* The growth rule, applied by a table user after each insertion: when the
 * table may grow and holds more than (mask >> loadShift) entries, double it;
 * once it has reached MAX_MASK it stops growing. A failed doubling leaves the
 * table as it was, still able to grow, so the next insertion tries again.
 * Bucket is SingleBucket_t or DoubleBucket_t. */
template <typename Bucket>
inline void growAfterInsert(Bucket*** buckets, uint32_t* mask, uint32_t nbEntries,
                            uint32_t loadShift, bool* mayGrow) {
    if (*mayGrow && (*mask >> loadShift) < nbEntries && rehash(buckets, mask)) {
        *mayGrow = *mask < MAX_MASK;
    }
}

/* Invariant checkers, for tests and debug assertions.
 * Returns: true if the table of mask + 1 heads holds exactly nbEntries nodes
 * and (singly linked) every node lies in bucket hash & mask, or (doubly
 * linked) every prevLink refers back to the word that points at its node and
 * every node's info bits selected by hashBitsMask agree with its bucket.
 * Pass as hashBitsMask the bits of info that are hash bits (for a table
 * whose low info bits hold other data, e.g. ~0x7FFFu). */
KELVO_API bool isConsistent(SingleBucket_t* const* buckets, uint32_t mask, uint32_t nbEntries);
KELVO_API bool isConsistent(DoubleBucket_t* const* buckets, uint32_t mask, uint32_t nbEntries,
                            uint32_t hashBitsMask);

}  // namespace hash

#endif /* KELVO_HASH_TABLES_H */
