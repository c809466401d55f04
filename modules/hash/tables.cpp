/*
 * Splits the buckets of a chained hash table into an array twice as long, and checks such tables
 * for consistency. Both rehash overloads run one template, which handles the two node types
 * through the overloaded hashWord and pushFront. Nodes are relinked in place, so pointers to them
 * stay valid.
 */
#include "hash/tables.h"

#include <cstddef>
#include <new>

namespace hash {

namespace {

inline uint32_t hashWord(const SingleBucket_t* node) { return node->hash; }
inline uint32_t hashWord(const DoubleBucket_t* node) { return node->info; }

// Pushes node at the head of slot. The doubly linked variant also repairs
// the back links of the node and of the former head.
inline void pushFront(SingleBucket_t** slot, SingleBucket_t* node) {
    node->next = *slot;
    *slot = node;
}
inline void pushFront(DoubleBucket_t** slot, DoubleBucket_t* node) {
    DoubleBucket_t* head = *slot;
    node->next = head;
    node->prevLink = slot;
    if (head != nullptr) head->prevLink = &node->next;
    *slot = node;
}

template <typename Bucket>
bool doubleTable(Bucket*** buckets, uint32_t* mask) {
    const uint32_t n = *mask + 1;  // old bucket count
    // A mask of 0xFFFFFFFF wraps n to 0.
    if (n == 0 || n >= 0x80000000u) return false;  // 2n would not fit the mask
    Bucket** fresh = new (std::nothrow) Bucket*[std::size_t(n) * 2];
    if (fresh == nullptr) return false;
    Bucket** old = *buckets;
    // The lower half is cleared in the next loop, since old bucket i feeds only slots i and i + n.
    for (uint32_t i = n; i < 2 * n; ++i) fresh[i] = nullptr;
    for (uint32_t i = 0; i < n; ++i) {
        fresh[i] = nullptr;
        Bucket* node = old != nullptr ? old[i] : nullptr;
        while (node != nullptr) {
            // Read before pushFront overwrites next.
            Bucket* following = node->next;
            // With n = 4, hashes 1, 5 and 9 share bucket 1: 5 & 4 is 4, so 5 moves to bucket 5
            // while 1 and 9 stay.
            pushFront(&fresh[i + (hashWord(node) & n)], node);
            node = following;
        }
    }
    *buckets = fresh;
    *mask = 2 * n - 1;
    delete[] old;
    return true;
}

}  // namespace

bool rehash(SingleBucket_t*** buckets, uint32_t* mask) { return doubleTable(buckets, mask); }

bool rehash(DoubleBucket_t*** buckets, uint32_t* mask) { return doubleTable(buckets, mask); }

bool isConsistent(SingleBucket_t* const* buckets, uint32_t mask, uint32_t nbEntries) {
    uint64_t count = 0;
    for (uint64_t i = 0; i <= mask; ++i) {
        for (const SingleBucket_t* node = buckets[i]; node != nullptr; node = node->next) {
            // The running count also ends the walk on a cyclic chain.
            if ((node->hash & mask) != i || ++count > nbEntries) return false;
        }
    }
    return count == nbEntries;
}

bool isConsistent(DoubleBucket_t* const* buckets, uint32_t mask, uint32_t nbEntries,
                  uint32_t hashBitsMask) {
    uint64_t count = 0;
    for (uint64_t i = 0; i <= mask; ++i) {
        DoubleBucket_t* const* link = &buckets[i];
        for (const DoubleBucket_t* node = *link; node != nullptr; node = node->next) {
            if (node->prevLink != link) return false;
            // With mask 15 and hashBitsMask ~7, only bit 3 is compared.
            if (((node->info ^ (uint32_t)i) & mask & hashBitsMask) != 0) return false;
            if (++count > nbEntries) return false;
            link = &node->next;
        }
    }
    return count == nbEntries;
}

}  // namespace hash
