// The storage installed on each thread.
#include "dbm/storage.h"

namespace dbm {

// Null: the process-wide storage. Constant-initialised, so reading it costs
// one load from the thread's block (no initialisation guard).
static thread_local Storage* threadStorage = nullptr;

Storage::Installed::Installed(Storage* s) noexcept : previous(threadStorage) { threadStorage = s; }

Storage::Installed::~Installed() { threadStorage = previous; }

// The members are built in order while installed_ has this storage
// installed: the allocator's one-dimension DBM comes from the allocator being
// built (its free-list heads are set first) and is interned in table_.
Storage::Storage() : installed_(this), table_(), allocator_(), ifeds_(200), fdbms_(600) {
    threadStorage = installed_.previous;
}

// Installed again while the members go, in reverse order: the federation
// chunks, the allocator (whose one-dimension DBM unlinks itself from table_),
// then the table; installed_ then puts the previous storage back.
Storage::~Storage() {
    installed_.previous = threadStorage;
    threadStorage = this;
}

bool Storage::OK() const noexcept { return table_.OK() && allocator_.OK(); }

StorageScope::StorageScope(Storage& storage) noexcept : previous_(threadStorage) { threadStorage = &storage; }

StorageScope::~StorageScope() { threadStorage = previous_; }

DBMTable& threadTable() noexcept {
    Storage* s = threadStorage;
    return s != nullptr ? s->table_ : dbm_table;
}

DBMAllocator& threadAllocator() noexcept {
    Storage* s = threadStorage;
    return s != nullptr ? s->allocator_ : dbm_allocator;
}

ChunkFreeList<fdbm_t>& threadFdbmAllocator() noexcept {
    Storage* s = threadStorage;
    return s != nullptr ? s->fdbms_ : fdbm_allocator;
}

ChunkFreeList<ifed_t>& threadIfedAllocator() noexcept {
    Storage* s = threadStorage;
    return s != nullptr ? s->ifeds_ : ifed_allocator;
}

bool threadHasOwnStorage() noexcept { return threadStorage != nullptr; }

// Here rather than in allocator.cpp: the lookup of the thread's allocator
// inlines into the two calls that every record makes.
idbm_t* dbm_new(uint32_t dim) { return threadAllocator().allocate(dim); }

void dbm_delete(idbm_t* rec) noexcept { threadAllocator().deallocate(rec); }

void cleanUp() noexcept { threadAllocator().cleanUp(); }

}  // namespace dbm
