// Per-dimension free lists of DBM storage records, and the storage globals.
#include "dbm/allocator.h"

#include <new>
#include <stdexcept>

namespace dbm {

// The globals of the DBM storage, built before every other global of the
// process and destroyed after them: first the interning table, then the
// allocator, whose one-dimension DBM is the table's first record. Unload runs
// in the reverse order.
DBMTable dbm_table KELVO_INIT_PRIORITY(KELVO_INIT_PRIORITY_DBM_TABLE);
DBMAllocator dbm_allocator KELVO_INIT_PRIORITY(KELVO_INIT_PRIORITY_DBM_ALLOCATOR);

// Records are blocks of 64-bit words, so that their pointer fields are
// aligned; a block is allocated with array new and freed with array delete.
static idbm_t* newRecord(uint32_t dim) {
    size_t words = (idbm_t::byteSize(dim) + sizeof(uint64_t) - 1) / sizeof(uint64_t);
    return new (new uint64_t[words]) idbm_t;
}

static void freeRecord(idbm_t* rec) noexcept { delete[] reinterpret_cast<uint64_t*>(rec); }

DBMAllocator::DBMAllocator() : freeLists(new idbm_t*[16]()), nbLists(16), dbm1(1) {
    int32_t* m = dbm1.setNew(1);
    m[0] = ENCB_LEQ_ZERO;
    dbm1.ptr_intern();
}

DBMAllocator::~DBMAllocator() {
    dbm1.setEmpty();
    cleanUp();
    delete[] freeLists;
    // Records released after this point go straight back to the heap.
    freeLists = nullptr;
    nbLists = 0;
}

idbm_t* DBMAllocator::allocate(uint32_t dim) {
    if (dim > DBM_MAX_DIM) throw std::length_error("DBM dimension above 32767");
    if (dim < nbLists && freeLists[dim] != nullptr) {
        idbm_t* rec = freeLists[dim];
        freeLists[dim] = rec->next;
        return rec;
    }
    return newRecord(dim);
}

void DBMAllocator::deallocate(idbm_t* rec) noexcept {
    uint32_t d = rec->getDimension();
    if (freeLists == nullptr) {
        freeRecord(rec);
        return;
    }
    if (d >= nbLists) {
        idbm_t** heads = new (std::nothrow) idbm_t*[d + 8];
        if (heads == nullptr) {
            freeRecord(rec);
            return;
        }
        for (uint32_t k = 0; k < nbLists; ++k) heads[k] = freeLists[k];
        for (uint32_t k = nbLists; k < d + 8; ++k) heads[k] = nullptr;
        delete[] freeLists;
        freeLists = heads;
        nbLists = d + 8;
    }
    rec->next = freeLists[d];
    freeLists[d] = rec;
}

void DBMAllocator::cleanUp() noexcept {
    for (uint32_t d = 0; d < nbLists; ++d) {
        idbm_t* rec = freeLists[d];
        freeLists[d] = nullptr;
        while (rec != nullptr) {
            idbm_t* next = rec->next;
            freeRecord(rec);
            rec = next;
        }
    }
}

uint32_t DBMAllocator::freeCount(uint32_t dim) const noexcept {
    uint32_t n = 0;
    if (dim < nbLists) {
        for (const idbm_t* rec = freeLists[dim]; rec != nullptr; rec = rec->next) ++n;
    }
    return n;
}

bool DBMAllocator::OK() const noexcept {
    if (freeLists == nullptr || nbLists < 16) return false;
    for (uint32_t d = 0; d < nbLists; ++d) {
        for (const idbm_t* rec = freeLists[d]; rec != nullptr; rec = rec->next) {
            if (rec->getDimension() != d) return false;
        }
    }
    const idbm_t* one = dbm1.getRecord();
    return one != nullptr && one->getDimension() == 1 && one->isInterned() &&
           one->matrix[0] == ENCB_LEQ_ZERO && one->OK();
}


}  // namespace dbm
