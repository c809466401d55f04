/*
 * Remembers the results of inclusion tests between ordered pairs of federations in a chained hash
 * table. A query turns both operands into arrays of handles sorted by word, hashes the two
 * together and looks the pair up through getEntry, which links a blank entry on a miss. The query
 * then computes only what the entry lacks and stores it there. The caller sets leftFed before each
 * query. An entry's handles keep their records referenced, so a stored word cannot come to name
 * another zone while the entry lives.
 */
#include "relation_cache.h"

#include <algorithm>

#include "dbm/fed/fed.h"
#include "hash/compute.h"

namespace kelvo_ruby {

// hash_array reads a run of handles as raw 32-bit words, which works only if a handle is exactly
// its word.
static_assert(sizeof(dbm::dbm_t) == sizeof(uintptr_t), "a handle is one word");
static_assert(sizeof(uintptr_t) % sizeof(uint32_t) == 0, "a handle word is whole 32-bit words");

RelationCache* relationCache = nullptr;

namespace {

constexpr uint32_t INITIAL_MASK = 255;
constexpr uint32_t HALVES = sizeof(uintptr_t) / sizeof(uint32_t);

// Owns a sorted DBM array until it is handed over with release().
class owned_array {
public:
    explicit owned_array(dbm::fed_t& fed) : a(fed2array(fed)) {}
    ~owned_array() { release_array(a); }
    owned_array(const owned_array&) = delete;
    owned_array& operator=(const owned_array&) = delete;

    const fed_array_t& get() const noexcept { return a; }
    dbm::dbm_t* release() noexcept {
        dbm::dbm_t* p = a.dbms;
        a.dbms = nullptr;
        a.size = 0;
        return p;
    }

private:
    fed_array_t a;
};

bool is_sorted(const dbm::dbm_t* dbms, uint32_t n) {
    for (uint32_t k = 1; k < n; ++k)
        if (dbms[k - 1].getWord() > dbms[k].getWord()) return false;
    return true;
}

// The left array's hash seeds the right one's, so the order of the operands counts.
uint32_t pair_hash(const fed_array_t& left, const fed_array_t& right) {
    return hash_array(right, hash_array(left, left.size + right.size));
}

void delete_entry(RelationCache::entry_t* e) noexcept {
    fed_array_t left{e->leftDBMs, e->leftSize};
    fed_array_t right{e->rightDBMs, e->rightSize};
    release_array(left);
    release_array(right);
    delete e;
}

}  // namespace

fed_array_t fed2array(dbm::fed_t& fed) {
    const uint32_t n = fed.size();
    // Allocated before anything is touched, so that a failure leaves fed as
    // it was.
    dbm::dbm_t* dbms = n ? new dbm::dbm_t[n] : nullptr;
    // Has to precede the copy: interning brings equal zones to one record, and words copied
    // earlier could differ for equal zones.
    fed.intern();
    uint32_t k = 0;
    for (const dbm::dbm_t& d : fed) {
        if (k == n) break;  // size() is the list length (ifed_t invariant)
        dbms[k++] = d;
    }
    std::sort(dbms, dbms + k, [](const dbm::dbm_t& a, const dbm::dbm_t& b) { return a.getWord() < b.getWord(); });
    return fed_array_t{dbms, n};
}

void release_array(fed_array_t& a) noexcept {
    if (a.dbms) {
        // Last first, as the handles were taken.
        for (uint32_t k = a.size; k > 0; --k) a.dbms[k - 1] = dbm::dbm_t();
        delete[] a.dbms;
    }
    a.dbms = nullptr;
    a.size = 0;
}

uint32_t hash_array(const fed_array_t& a, uint32_t init) noexcept {
    // The handle words hashed as the 32-bit words they are made of; on a
    // 64-bit machine a word is two of them, so no address bit is lost.
    return hash_computeU32(reinterpret_cast<const uint32_t*>(a.dbms), a.size * HALVES, init);
}

// Comparing position by position is enough because both arrays are sorted; 16, 32 against 32, 16
// would otherwise differ.
bool same_array(const fed_array_t& a, const fed_array_t& b) noexcept {
    if (a.size != b.size) return false;
    for (uint32_t k = 0; k < a.size; ++k)
        if (a.dbms[k].getWord() != b.dbms[k].getWord()) return false;
    return true;
}

RelationCache::RelationCache()
    : nbEntries(0), mask(INITIAL_MASK), loadShift(0), mayGrow(true),
      buckets(new hash::SingleBucket_t*[INITIAL_MASK + 1]()) {}

RelationCache::~RelationCache() {
    for (uint32_t b = 0; b <= mask; ++b) {
        hash::SingleBucket_t* node = buckets[b];
        while (node) {
            // Read before delete_entry frees the node that holds it.
            hash::SingleBucket_t* next = node->next;
            delete_entry(static_cast<entry_t*>(node));
            node = next;
        }
    }
    delete[] buckets;
}

RelationCache::entry_t* RelationCache::getEntry(dbm::fed_t& left, dbm::fed_t& right) {
    owned_array L(left);
    owned_array R(right);
    const uint32_t h = pair_hash(L.get(), R.get());
    const uint32_t nL = L.get().size, nR = R.get().size;

    for (hash::SingleBucket_t* node = buckets[h & mask]; node; node = node->next) {
        auto* e = static_cast<entry_t*>(node);
        // The sizes must match before same_array runs: the temporary arrays borrow the entry's
        // pointers under nL and nR, and a shorter stored array would be read past its end.
        if (e->hash == h && e->leftSize == nL && e->rightSize == nR &&
            same_array(L.get(), fed_array_t{e->leftDBMs, nL}) &&
            same_array(R.get(), fed_array_t{e->rightDBMs, nR})) {
            return e;  // L and R are released on the way out
        }
    }

    auto* e = new entry_t;  // the arrays are still owned by L and R if this throws
    e->hash = h;
    e->leftSize = nL;
    e->rightSize = nR;
    e->leftDBMs = L.release();
    e->rightDBMs = R.release();
    e->known = 0;
    e->result = 0;
    e->next = buckets[h & mask];
    buckets[h & mask] = e;
    ++nbEntries;
    // Comes last because it may replace both buckets and mask, which would make the index used
    // above stale. With mask 255, the 256th entry triggers growth.
    hash::growAfterInsert(&buckets, &mask, nbEntries, loadShift, &mayGrow);
    return e;
}

relation_t RelationCache::exactRelation(dbm::fed_t& other) {
    entry_t* e = getEntry(*leftFed, other);
    // If le has already found an inclusion, known is 1 and result REL_SUBSET, so only ensureGE
    // runs; when that fails, known becomes 3 and result stays REL_SUBSET.
    switch (e->known) {
    case KNOWN_LE | KNOWN_GE:
        break;
    case KNOWN_LE:
        ensureGE(*leftFed, other, e);
        break;
    case KNOWN_GE:
        ensureLE(*leftFed, other, e);
        break;
    default: {
        // Computed before the entry is marked, so that a failure in the
        // computation leaves nothing recorded.
        relation_t r = leftFed->exactRelation(other);
        e->result = r;
        e->known = KNOWN_LE | KNOWN_GE;
    }
    }
    return (relation_t)e->result;
}

bool RelationCache::le(dbm::fed_t& other) {
    entry_t* e = getEntry(*leftFed, other);
    if (!(e->known & KNOWN_LE)) ensureLE(*leftFed, other, e);
    return (e->result & REL_SUBSET) != 0;
}

bool RelationCache::ge(dbm::fed_t& other) {
    entry_t* e = getEntry(*leftFed, other);
    if (!(e->known & KNOWN_GE)) ensureGE(*leftFed, other, e);
    return (e->result & REL_SUPERSET) != 0;
}

bool RelationCache::ensureLE(const dbm::fed_t& left, const dbm::fed_t& right, entry_t* entry) {
    const bool r = left.isSubtractionEmpty(right);
    // Marked only once the test has returned, so an exception leaves the direction unknown. The
    // bits are or-ed in to keep what the other direction recorded.
    entry->known |= KNOWN_LE;
    if (r) entry->result |= REL_SUBSET;
    return r;
}

bool RelationCache::ensureGE(const dbm::fed_t& left, const dbm::fed_t& right, entry_t* entry) {
    const bool r = right.isSubtractionEmpty(left);
    entry->known |= KNOWN_GE;
    if (r) entry->result |= REL_SUPERSET;
    return r;
}

bool RelationCache::OK() const noexcept {
    if (!buckets || ((mask + 1) & mask) != 0 || mask < INITIAL_MASK) return false;
    if (!mayGrow && mask < hash::MAX_MASK) return false;
    if (!hash::isConsistent(buckets, mask, nbEntries)) return false;
    for (uint32_t b = 0; b <= mask; ++b) {
        for (const hash::SingleBucket_t* node = buckets[b]; node; node = node->next) {
            const auto* e = static_cast<const entry_t*>(node);
            const fed_array_t L{e->leftDBMs, e->leftSize}, R{e->rightDBMs, e->rightSize};
            // Must precede the sort and hash checks, which read through these pointers.
            if ((e->leftSize && !e->leftDBMs) || (e->rightSize && !e->rightDBMs)) return false;
            if (!is_sorted(e->leftDBMs, e->leftSize) || !is_sorted(e->rightDBMs, e->rightSize)) return false;
            if (pair_hash(L, R) != e->hash) return false;
            if (e->known & ~(uint32_t)(KNOWN_LE | KNOWN_GE)) return false;
            // The two bit sets are numbered differently, KNOWN_LE being 1 and REL_SUBSET 2, so
            // known is translated rather than used as a mask on result.
            uint32_t allowed = ((e->known & KNOWN_LE) ? REL_SUBSET : 0) | ((e->known & KNOWN_GE) ? REL_SUPERSET : 0);
            if (e->result & ~allowed) return false;
        }
    }
    return true;
}

}  // namespace kelvo_ruby
