// Storage records and the interning table.
#include "dbm/idbm.h"

#include <cstring>
#include <new>
#include <vector>

#include "dbm/allocator.h"
#include "dbm/mingraph.h"
#include "dbm/storage.h"
#include "hash/compute.h"
#include "hash/tables.h"

namespace dbm {

// The table is resized by hash::rehash, which sees records as
// hash::DoubleBucket_t: the leading fields must coincide.
static_assert(offsetof(idbm_t, next) == offsetof(hash::DoubleBucket_t, next), "next");
static_assert(offsetof(idbm_t, prevLink) == offsetof(hash::DoubleBucket_t, prevLink), "prevLink");
static_assert(offsetof(idbm_t, info) == offsetof(hash::DoubleBucket_t, info), "info");

uint32_t idbm_t::hash() const noexcept {
    uint32_t dim = getDimension();
    return hash_computeU32(reinterpret_cast<const uint32_t*>(matrix), dim * dim, 0);
}

// prevLink addresses either the bucket head or the predecessor's next, so the first record of a
// chain needs no special case and no hash.
void idbm_t::unlink() noexcept {
    *prevLink = next;
    if (next != nullptr) next->prevLink = prevLink;
    // The count changed is that of the calling thread's table, so the record must be linked in
    // that one.
    threadTable().nbEntries--;
    info &= ~INFO_INTERNED;
}

void idbm_t::remove() noexcept {
    if (isInterned()) {
        *prevLink = next;
        if (next != nullptr) next->prevLink = prevLink;
        threadTable().nbEntries--;
    }
    // Leaving the chain has to come first: a free record reuses next for the free list, which
    // would corrupt the bucket.
    dbm_delete(this);
}

const uint32_t* idbm_t::getMinGraph(uint32_t* count) noexcept {
    if (minGraphCount == MINGRAPH_UNKNOWN)
        minGraphCount = (int32_t)dbm_analyzeForMinDBM(matrix, getDimension(), minGraphBits());
    *count = (uint32_t)minGraphCount;
    return minGraphBits();
}

// An uncomputed cache may be copied too: dst then also holds MINGRAPH_UNKNOWN, which marks the
// copied bits as meaningless.
void idbm_t::copyMinGraphTo(idbm_t* dst) const noexcept {
    uint32_t dim = getDimension();
    dst->minGraphCount = minGraphCount;
    std::memcpy(dst->minGraphBits(), minGraphBits(), sizeof(uint32_t) * bits_words(dim * dim));
}

bool idbm_t::OK() const noexcept {
    if (refCount < 1) return false;
    uint32_t dim = getDimension();
    if (minGraphCount != MINGRAPH_UNKNOWN) {
        uint32_t words = bits_words(dim * dim);
        // The extra word keeps the vector from being empty, whatever words is.
        std::vector<uint32_t> bits(words + 1);
        uint32_t count = dbm_analyzeForMinDBM(matrix, dim, bits.data());
        if ((int32_t)count != minGraphCount) return false;
        if (std::memcmp(bits.data(), minGraphBits(), sizeof(uint32_t) * words) != 0) return false;
    }
    // Interned exactly when linked: look for the record in its bucket.
    uint32_t h = hash();
    bool linked = false;
    const DBMTable& table = threadTable();
    for (const idbm_t* c = table.buckets[h & table.mask]; c != nullptr; c = c->next) {
        if (c == this) linked = true;
    }
    // Only the bucket chosen by the current hash was walked, so a flagged record whose matrix was
    // changed while linked normally fails here.
    if (linked != isInterned()) return false;
    return !linked || (info & INFO_HASH_MASK) == (h & INFO_HASH_MASK);
}

// With loadShift 0 the first doubling is due at the 32768th record, the first count above mask
// (32767).
DBMTable::DBMTable() : nbEntries(0), mask(0x7FFF), loadShift(0), mayGrow(true), buckets(nullptr) {
    // Allocated as the bucket type of hash::rehash, which replaces and
    // releases the array when the table grows.
    buckets = reinterpret_cast<idbm_t**>(new hash::DoubleBucket_t*[mask + 1]());
}

DBMTable::~DBMTable() {
    // Records that outlive the table (held by handles destroyed later) must
    // not unlink themselves through the freed heads: forget their links.
    for (uint32_t b = 0; b <= mask; ++b) {
        // Only the flag is cleared; next and prevLink go stale, which is why remove() tests
        // isInterned() before following them.
        for (idbm_t* c = buckets[b]; c != nullptr; c = c->next) c->info &= ~INFO_INTERNED;
        buckets[b] = nullptr;
    }
    nbEntries = 0;
    delete[] reinterpret_cast<hash::DoubleBucket_t**>(buckets);
    buckets = nullptr;
}

idbm_t* DBMTable::find(const int32_t* m, uint32_t info, uint32_t h) const noexcept {
    uint32_t n = (info & INFO_DIM_MASK) * (info & INFO_DIM_MASK);
    for (idbm_t* c = buckets[h & mask]; c != nullptr; c = c->next) {
        // The bucket already fixes at least hash bits 0-14 and info fixes bits 15-30 and the
        // dimension, so matrices are compared only when all of these agree, and n fits both.
        if (c->info == info && std::memcmp(c->matrix, m, sizeof(int32_t) * n) == 0) return c;
    }
    return nullptr;
}

void DBMTable::link(idbm_t* rec, uint32_t h) noexcept {
    idbm_t** head = &buckets[h & mask];
    rec->next = *head;
    rec->prevLink = head;
    // Must precede the store to *head, while the old first record can still be reached through it.
    if (*head != nullptr) (*head)->prevLink = &rec->next;
    *head = rec;
    nbEntries++;
    // Growth may replace buckets and mask, so head and any bucket index computed earlier are
    // invalid afterwards.
    hash::growAfterInsert(reinterpret_cast<hash::DoubleBucket_t***>(&buckets), &mask, nbEntries,
                          loadShift, &mayGrow);
}

bool DBMTable::OK() const noexcept {
    uint32_t count = 0;
    for (uint32_t b = 0; b <= mask; ++b) {
        idbm_t* const* link = &buckets[b];
        for (const idbm_t* c = buckets[b]; c != nullptr; link = &c->next, c = c->next) {
            if (c->prevLink != link || !c->isInterned() || c->refCount < 1) return false;
            uint32_t h = c->hash();
            if ((h & mask) != b || (c->info & INFO_HASH_MASK) != (h & INFO_HASH_MASK)) return false;
            uint32_t n = c->getDimension() * c->getDimension();
            // Comparing within one bucket is enough: equal matrices of equal dimension have equal
            // hashes.
            for (const idbm_t* d = c->next; d != nullptr; d = d->next) {
                if (d->info == c->info && std::memcmp(d->matrix, c->matrix, sizeof(int32_t) * n) == 0)
                    return false;
            }
            // A surplus of records fails here, a shortage in the final comparison.
            if (++count > nbEntries) return false;
        }
    }
    // For a mask of 0x7FFF the test is 0x7FFF & 0x8000 == 0; a mask with a gap in its bits would
    // leave some buckets unreachable.
    return count == nbEntries && (mask & (mask + 1)) == 0 && mayGrow == (mask < hash::MAX_MASK);
}

}  // namespace dbm
