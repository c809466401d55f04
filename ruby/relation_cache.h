// The relation cache: a process-wide table that remembers, for ordered pairs
// of federations, which inclusions between them have been computed and what
// they gave, so that scripts comparing the same federations again and again
// pay for each inclusion test once.
//
// Key of a federation: its sorted DBM array. The federation is interned
// (fed_t::intern, so that equal DBMs share one record), its handles are
// copied into an array (one reference each) and sorted by handle word. Two
// federations made of the same zones thus give equal arrays whatever their
// list order. An entry keeps both arrays, and with them a reference to every
// record of the pair: those records are shared, so no operation changes them
// in place (copy on write), and a federation that changes has other records
// and meets another entry. Entries are never evicted or invalidated; they go
// when the cache is released.
//
// Pure C++ (no interpreter calls): nothing here raises a Ruby error. Every
// operation may throw std::bad_alloc, in which case the table is as it was
// before the call (a half-made entry is released, never linked), except
// that the operands may have been interned, which changes no federation's
// valuations. Callers from Ruby run the operations inside guarded().
//
// Use from a method: check the operand and the dimensions first, then
//     relationCache->leftFed = receiver's fed_t;  r = relationCache->le(other);
// The operations read leftFed as the first operand; it has no meaning
// between queries.
#ifndef KELVO_RUBY_RELATION_CACHE_H
#define KELVO_RUBY_RELATION_CACHE_H

#include <cstdint>

#include "dbm/constraints.h"
#include "dbm/dbm_t.h"
#include "hash/tables.h"

namespace dbm {
class fed_t;
}

namespace kelvo_ruby {

// A federation's sorted DBM array (above), owned by whoever holds it.
struct fed_array_t {
    dbm::dbm_t* dbms;  // size handles sorted by word; null when size is 0
    uint32_t size;     // the federation's size()
};

// Interns fed and returns its sorted DBM array. May throw std::bad_alloc
// (fed is then interned, nothing else is left behind).
fed_array_t fed2array(dbm::fed_t& fed);

// Releases the array's handles, last first, then the array itself.
void release_array(fed_array_t& a) noexcept;

// Returns: the hash of the array's handle words (each word hashed as its
// 32-bit halves), seeded with init.
uint32_t hash_array(const fed_array_t& a, uint32_t init) noexcept;

// Returns: whether the arrays have the same size and the same handle words.
bool same_array(const fed_array_t& a, const fed_array_t& b) noexcept;

class RelationCache {
public:
    // Bits of entry_t::known.
    enum : uint32_t {
        KNOWN_LE = 1,  // whether the first is included in the second is known
        KNOWN_GE = 2   // whether the first includes the second is known
    };

    // One ordered pair of federations. Its first two words are the bucket
    // node of hash/tables.h (next, and the pair's hash as hashValue).
    struct entry_t : hash::SingleBucket_t {
        uint32_t leftSize;       // DBMs of the first federation
        uint32_t rightSize;      // DBMs of the second federation
        dbm::dbm_t* leftDBMs;    // the first's sorted DBM array, owned
        dbm::dbm_t* rightDBMs;   // the second's, owned
        uint32_t known;          // KNOWN_LE | KNOWN_GE computed so far
        uint32_t result;         // REL_SUBSET when the first is included in
                                 // the second, REL_SUPERSET when it includes
                                 // it, as far as known says; with both known
                                 // bits it is the exact relation code

        uint32_t hashValue() const noexcept { return hash; }
    };

    // The first operand of the query under way, set by the caller.
    dbm::fed_t* leftFed = nullptr;

    // An empty table of 256 buckets that may grow.
    RelationCache();
    // Releases every entry (both arrays with their references, then the
    // entry), then the bucket array.
    ~RelationCache();
    RelationCache(const RelationCache&) = delete;
    RelationCache& operator=(const RelationCache&) = delete;

    // Returns: the entry of the ordered pair (left, right), found or made
    // (made entries start with nothing known and go to the head of their
    // bucket). At the insertion that makes the entry count exceed the mask,
    // the table doubles while it may grow (a failed doubling keeps the old
    // table). Interns both federations.
    entry_t* getEntry(dbm::fed_t& left, dbm::fed_t& right);

    // Returns: the exact relation of leftFed to other, computing only the
    // directions the pair's entry does not know yet (both at once, through
    // fed_t::exactRelation, when it knows neither).
    // Preconditions (not checked): leftFed is set; equal dimensions.
    relation_t exactRelation(dbm::fed_t& other);

    // Returns: exactRelation(other) is REL_EQUAL, REL_SUPERSET, REL_SUBSET.
    bool eq(dbm::fed_t& other) { return exactRelation(other) == REL_EQUAL; }
    bool gt(dbm::fed_t& other) { return exactRelation(other) == REL_SUPERSET; }
    bool lt(dbm::fed_t& other) { return exactRelation(other) == REL_SUBSET; }

    // Returns: whether leftFed is included in other (le) or includes it
    // (ge), computing that one direction only, and only if the entry does
    // not know it yet. Preconditions as for exactRelation.
    bool le(dbm::fed_t& other);
    bool ge(dbm::fed_t& other);

    // The two directions, computed unconditionally: r = left minus right is
    // empty (ensureLE), r = right minus left is empty (ensureGE); known
    // gains KNOWN_LE (KNOWN_GE) and, when r holds, result gains REL_SUBSET
    // (REL_SUPERSET). Returns: r.
    static bool ensureLE(const dbm::fed_t& left, const dbm::fed_t& right, entry_t* entry);
    static bool ensureGE(const dbm::fed_t& left, const dbm::fed_t& right, entry_t* entry);

    // Table state, for tests and the invariant checker.
    uint32_t getNbEntries() const noexcept { return nbEntries; }
    uint32_t getMask() const noexcept { return mask; }
    bool getMayGrow() const noexcept { return mayGrow; }

    // Invariant checker: the buckets hold exactly nbEntries entries, each in
    // bucket hashValue & mask; every entry's hash is that of its arrays, its
    // arrays are sorted, its known bits are within KNOWN_LE | KNOWN_GE and
    // its result bits within those known; mayGrow is false only at the
    // largest mask.
    bool OK() const noexcept;

private:
    uint32_t nbEntries;                // entries in the table
    uint32_t mask;                     // bucket count - 1; 255 at creation
    uint32_t loadShift;                // growth threshold shift; 0
    bool mayGrow;                      // the table may still double
    hash::SingleBucket_t** buckets;    // mask + 1 chains of entry_t
};

// The cache, or null when caching is off (the state at start-up). Switched
// by Fed.relation_cache.
extern RelationCache* relationCache;

}  // namespace kelvo_ruby

#endif  // KELVO_RUBY_RELATION_CACHE_H
