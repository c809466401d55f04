// The storage record of one shared DBM and the table that interns records.
//
// A record (idbm_t) is one contiguous heap block: a header, the dim * dim
// matrix of encoded bounds (dbm/constraints.h) and a cache of the matrix's
// minimal constraint graph (dbm/mingraph.h). Records are reference counted and
// shared between handles (dbm/dbm_t.h); they come from and return to the
// per-dimension free lists of dbm/allocator.h.
//
// A record is in one of three states:
//   - free: on the free list of its dimension; header and matrix meaningless;
//   - private: held by refCount >= 1 handles, not in dbm_table;
//   - interned: held and linked in dbm_table, which then offers it to every
//     handle that interns an equal matrix.
// Emptiness is never stored in a record: a DBM that becomes empty loses its
// record and its handle becomes the empty handle of its dimension.
//
// Invariants of a held record:
//   - refCount >= 1;
//   - the interned flag of info is set if and only if the record is linked
//     in dbm_table; it then lies in bucket h & mask, where h is hash() of its
//     matrix, and bits 15-30 of info are bits 15-30 of h;
//   - an interned record is never written: a writer unlinks it first (sole
//     holder) or takes a private copy (shared record);
//   - minGraphCount is MINGRAPH_UNKNOWN, or the count that
//     dbm_analyzeForMinDBM returns for the current matrix with minGraphBits
//     the bit matrix it writes. Every write to the matrix resets it first;
//     filling it on a shared or interned record is allowed since it depends
//     on the matrix alone.
// idbm_t::OK() and DBMTable::OK() check these; tests call them and debug
// builds assert them after mutations.
//
// Nothing here is synchronised: a storage (this table and the allocator) is
// used by one thread at a time. The table and the allocator meant by
// "dbm_table" and "dbm_new" below are those of the calling thread: the
// process-wide ones unless the thread installed a storage of its own
// (dbm/storage.h, which states what may cross threads).
#ifndef KELVO_DBM_IDBM_H
#define KELVO_DBM_IDBM_H

#include <cstddef>
#include <cstdint>

#include "base/export.h"
#include "base/bitstring.h"

namespace dbm {

// Fields of idbm_t::info.
enum : uint32_t {
    INFO_DIM_MASK = 0x7FFFu,       // bits 0-14: the dimension
    INFO_HASH_MASK = 0x7FFF8000u,  // bits 15-30: hash bits, meaningful while interned
    INFO_INTERNED = 0x80000000u    // bit 31: linked in dbm_table
};

// The largest dimension a record can hold (the 15-bit field of info).
const uint32_t DBM_MAX_DIM = 0x7FFFu;

// minGraphCount of a record whose minimal graph is not computed.
const int32_t MINGRAPH_UNKNOWN = -1;

// The first three fields have the layout of hash::DoubleBucket_t
// (hash/tables.h), so the interning table can be resized by hash::rehash.
struct KELVO_API idbm_t {
    idbm_t* next;           // next record of the bucket while interned, of the free list while free
    idbm_t** prevLink;      // while interned: the word that points at this record
    uint32_t info;          // dimension, kept hash bits, interned flag (INFO_*)
    uint32_t refCount;      // number of handles holding the record
    int32_t minGraphCount;  // MINGRAPH_UNKNOWN or the size of the cached minimal graph
    int32_t matrix[];       // dim * dim cells, then the minimal-graph bit matrix

    // Returns: the number of bytes of a record of dimension dim.
    static size_t byteSize(uint32_t dim) noexcept {
        return offsetof(idbm_t, matrix) + sizeof(int32_t) * ((size_t)dim * dim + bits_words(dim * dim));
    }

    uint32_t getDimension() const noexcept { return info & INFO_DIM_MASK; }
    bool isInterned() const noexcept { return (info & INFO_INTERNED) != 0; }
    int32_t* getMatrix() noexcept { return matrix; }
    const int32_t* getMatrix() const noexcept { return matrix; }

    // Returns: the minimal-graph bit matrix (valid only when minGraphCount is
    // not MINGRAPH_UNKNOWN).
    uint32_t* minGraphBits() noexcept {
        return reinterpret_cast<uint32_t*>(matrix + getDimension() * getDimension());
    }
    const uint32_t* minGraphBits() const noexcept {
        return reinterpret_cast<const uint32_t*>(matrix + getDimension() * getDimension());
    }

    // Writes the header of a record that was just taken from dbm_new: private,
    // one holder, no minimal graph.
    void initHeader(uint32_t dim) noexcept {
        info = dim;
        refCount = 1;
        minGraphCount = MINGRAPH_UNKNOWN;
    }

    // Returns: hash_computeU32 over the dim * dim cells with seed 0, the hash
    // that places the record in dbm_table.
    uint32_t hash() const noexcept;

    // Called when refCount has just reached 0: unlinks the record from
    // dbm_table when interned, then gives it to dbm_delete. The interned flag
    // is left as it is; the next user of the record writes info anew.
    void remove() noexcept;

    // Unlinks an interned record from dbm_table and clears its interned flag.
    // Preconditions (not checked): the record is interned.
    void unlink() noexcept;

    // Fills the minimal-graph cache if it is not computed.
    // Returns: the bit matrix; *count receives the number of its set bits.
    // Preconditions (not checked): the matrix is closed and non-empty.
    const uint32_t* getMinGraph(uint32_t* count) noexcept;

    // Copies minGraphCount and the bit matrix into dst.
    // Preconditions (not checked): dst has the same dimension (and matrix).
    void copyMinGraphTo(idbm_t* dst) const noexcept;

    // Returns: whether the invariants of a held record hold (above); the
    // minimal-graph cache is recomputed and compared when it is filled.
    bool OK() const noexcept;
};

// The interning table: (mask + 1) buckets, each a doubly linked chain of
// interned records through next and prevLink. It starts with 32768 buckets
// and doubles when it holds more than mask >> loadShift records, reading the
// kept hash bits of info (each doubling consults the next one), until it has
// 2^26 buckets; after that chains just lengthen.
//
// Invariants: nbEntries is the number of linked records; no two linked
// records have the same dimension and matrix; every linked record satisfies
// idbm_t's invariants.
struct KELVO_API DBMTable {
    uint32_t nbEntries;  // records linked in the table
    uint32_t mask;       // number of buckets - 1, a power of two - 1
    uint32_t loadShift;  // grow when nbEntries > mask >> loadShift
    bool mayGrow;        // false once the table has its largest size
    idbm_t** buckets;    // mask + 1 heads, null when a bucket is empty

    // An empty table of 32768 buckets (start-up).
    DBMTable();
    // Frees the bucket heads; records still linked are not visited (their
    // holders outlive the library).
    ~DBMTable();
    DBMTable(const DBMTable&) = delete;
    DBMTable& operator=(const DBMTable&) = delete;

    // Returns: the linked record of info word info (flag, hash bits and
    // dimension) and hash h whose matrix equals m, or null.
    idbm_t* find(const int32_t* m, uint32_t info, uint32_t h) const noexcept;

    // Links rec at the head of bucket h & mask and applies the growth rule. A
    // failed doubling leaves the table as it was (it tries again on the next
    // insertion).
    // Preconditions (not checked): rec's info already holds the interned
    // flag and the hash bits of h; no equal record is linked.
    void link(idbm_t* rec, uint32_t h) noexcept;

    // Returns: whether the table's invariants hold (walks every bucket).
    bool OK() const noexcept;
};

// The process-wide interning table (a thread with a storage of its own
// interns in that storage's table instead, dbm/storage.h).
extern KELVO_API DBMTable dbm_table;

}  // namespace dbm

#endif  // KELVO_DBM_IDBM_H
