// Allocation of DBM storage records (dbm/idbm.h) with per-dimension free
// lists, and the one-dimension DBM that every DBM of dimension 1 shares.
//
// Released records are kept on the free list of their dimension and reused by
// the next allocation of that dimension, so steady-state allocation makes no
// heap call. Records go back to the heap only through cleanUp() and at unload.
//
// Start-up builds, in this order, dbm_table (dbm/idbm.h), dbm_allocator with
// its interned dbm1, and then the federation allocators; unload runs in the
// reverse order and frees what is left on the free lists and the list heads,
// so that a process that released all its handles leaks nothing.
#ifndef KELVO_DBM_ALLOCATOR_H
#define KELVO_DBM_ALLOCATOR_H

#include <cstdint>

#include "base/export.h"
#include "dbm/dbm_t.h"
#include "dbm/idbm.h"

// Orders the library's own globals before every other global of the process
// (lower runs first at start-up, last at unload). The federation allocators
// use KELVO_INIT_PRIORITY_FED.
#if defined(__GNUC__) || defined(__clang__)
#define KELVO_INIT_PRIORITY(n) __attribute__((init_priority(n)))
#else
#define KELVO_INIT_PRIORITY(n)
#endif
#define KELVO_INIT_PRIORITY_DBM_TABLE 1001
#define KELVO_INIT_PRIORITY_DBM_ALLOCATOR 1002
#define KELVO_INIT_PRIORITY_FED 1003

namespace dbm {

// Invariants: freeLists holds nbLists heads; list d holds only free records of
// dimension d; dbm1 holds the interned record of the one-dimension DBM (its
// single cell ENCB_LEQ_ZERO).
class KELVO_API DBMAllocator {
public:
    idbm_t** freeLists;  // nbLists heads of singly linked lists (through next)
    uint32_t nbLists;    // 16 at start-up; grows to d + 8 when a record of dimension d >= nbLists is freed
    dbm_t dbm1;          // the shared, interned one-dimension DBM

    // 16 empty lists and dbm1 (start-up; dbm_table must already exist).
    DBMAllocator();
    // Releases dbm1, frees every record left on the free lists and the heads.
    ~DBMAllocator();
    DBMAllocator(const DBMAllocator&) = delete;
    DBMAllocator& operator=(const DBMAllocator&) = delete;

    // Returns: a record of dimension dim with an unset header, from the free
    // list of dim when it has one, else a new block.
    // Throws: std::length_error when dim exceeds DBM_MAX_DIM (the record could
    // not hold it); the allocator's exception when memory runs out (nothing
    // is changed then).
    idbm_t* allocate(uint32_t dim);

    // Puts rec on the free list of its dimension (the dimension bits of
    // info), first growing the array of heads to d + 8 entries when needed.
    // Never frees memory. If the heads cannot grow (out of memory) the record
    // is freed to the heap instead.
    void deallocate(idbm_t* rec) noexcept;

    // Empties every free list and frees its records; nbLists stays.
    void cleanUp() noexcept;

    // Returns: the number of records on the free list of dimension dim.
    uint32_t freeCount(uint32_t dim) const noexcept;

    // Returns: whether the invariants hold.
    bool OK() const noexcept;
};

// The process-wide allocator of DBM records: the one every thread uses unless
// it installed a storage of its own (dbm/storage.h).
extern KELVO_API DBMAllocator dbm_allocator;

// The allocator of the calling thread (dbm/storage.h: threadAllocator()):
// allocate(dim), a record with an unset header; the caller writes it with
// idbm_t::initHeader.
KELVO_API idbm_t* dbm_new(uint32_t dim);

// deallocate(rec) on the allocator of the calling thread, which must be the
// storage the record was made in (dbm/storage.h).
KELVO_API void dbm_delete(idbm_t* rec) noexcept;

// Frees every record on the free lists of the calling thread's allocator.
KELVO_API void cleanUp() noexcept;

}  // namespace dbm

#endif  // KELVO_DBM_ALLOCATOR_H
