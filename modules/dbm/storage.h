// Storage confined to a thread: a set of the class layer's record stores
// (the interning table, the allocator of DBM records with its one-dimension
// DBM, the two federation allocators) that a thread installs for itself.
//
// By default every thread uses the process-wide storage: dbm_table and
// dbm_allocator (dbm/idbm.h, dbm/allocator.h), fdbm_allocator and
// ifed_allocator (below; their records are the federation layer's,
// dbm/fed/ifed.h, and need not be complete here). Nothing in it is synchronised and its
// reference counts are plain integers, so only one thread at a time may use
// it; the Ruby and Python bindings rely on exactly that (they run under their
// interpreter's lock and never install a storage).
//
// A thread that must work beside others (a worker of the parallel search)
// installs a Storage of its own with a StorageScope. While the scope lives,
// every record that the class layer makes or frees on that thread (dbm_t,
// fed_t and their copies) comes from and goes back to that storage, and
// interning looks only into its table.
//
// The rule for what crosses threads:
//   - A handle (dbm_t, fed_t) belongs to the storage that was installed when
//     its record was made, and so does every copy of it. It may be read,
//     copied, changed and released only on a thread where that storage is
//     installed, and by one thread at a time. The empty handle has no record
//     and belongs to no storage.
//   - Matrices (int32_t cells, dbm/constraints.h), constraints and the
//     function layer (dbm_*, base_*, hash_*) carry no storage: copy the cells
//     of a zone (getDBM) to give it to another thread, which makes its own
//     handle from them.
//   - A Storage outlives every record made in it: release the handles first,
//     then end the scope, then destroy the storage (~Storage frees what is left
//     on its free lists; a record still held afterwards is invalid).
// None of this is checked: breaking it corrupts the free lists or the counts.
#ifndef KELVO_DBM_STORAGE_H
#define KELVO_DBM_STORAGE_H

#include "base/export.h"
#include "dbm/allocator.h"
#include "dbm/chunk_free_list.h"
#include "dbm/idbm.h"

namespace dbm {

struct fdbm_t;
struct ifed_t;

// The process-wide chunk allocators of federation storage (600 nodes, 200
// records per chunk; defined with the records, dbm/fed/ifed.cpp). Their
// chunks are freed at library unload.
KELVO_API extern ChunkFreeList<fdbm_t> fdbm_allocator;
KELVO_API extern ChunkFreeList<ifed_t> ifed_allocator;

// The stores of one storage. Construction and destruction briefly install the
// storage on the calling thread (its one-dimension DBM is interned in its own
// table); the thread's storage is the one it had before afterwards.
class KELVO_API Storage {
public:
    Storage();
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    // Returns: whether the table and the allocator keep their invariants.
    // Precondition (not checked): the storage is installed on this thread.
    bool OK() const noexcept;

private:
    // Installs the storage while the members are built and destroyed.
    struct Installed {
        explicit Installed(Storage* s) noexcept;
        ~Installed();
        Storage* previous;
    };
    friend DBMTable& threadTable() noexcept;
    friend DBMAllocator& threadAllocator() noexcept;
    friend ChunkFreeList<fdbm_t>& threadFdbmAllocator() noexcept;
    friend ChunkFreeList<ifed_t>& threadIfedAllocator() noexcept;

    Installed installed_;  // first: built first, destroyed last
    DBMTable table_;
    DBMAllocator allocator_;
    ChunkFreeList<ifed_t> ifeds_;
    ChunkFreeList<fdbm_t> fdbms_;
};

// Installs storage on the calling thread for the scope's lifetime, then puts
// back the one installed before (scopes nest).
class KELVO_API StorageScope {
public:
    explicit StorageScope(Storage& storage) noexcept;
    ~StorageScope();
    StorageScope(const StorageScope&) = delete;
    StorageScope& operator=(const StorageScope&) = delete;

private:
    Storage* previous_;
};

// Returns: the stores installed on the calling thread (the process-wide ones
// when no Storage is).
KELVO_API DBMTable& threadTable() noexcept;
KELVO_API DBMAllocator& threadAllocator() noexcept;
KELVO_API ChunkFreeList<fdbm_t>& threadFdbmAllocator() noexcept;
KELVO_API ChunkFreeList<ifed_t>& threadIfedAllocator() noexcept;

// Returns: whether a Storage of its own is installed on the calling thread.
KELVO_API bool threadHasOwnStorage() noexcept;

}  // namespace dbm

#endif  // KELVO_DBM_STORAGE_H
