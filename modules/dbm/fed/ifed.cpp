// Federation storage: nodes, lists, records and their allocators.
#include "dbm/fed/ifed.h"

#include <vector>

#include "base/intutils.h"
#include "dbm/allocator.h"
#include "dbm/fed/fed.h"
#include "dbm/storage.h"
#include "hash/compute.h"

namespace dbm {

// The records are made at start-up before the nodes, and the nodes' chunks
// are freed first at unload (reverse order of definition). Both allocators
// are constant-initialised; the priority orders their destruction before the
// DBM allocator's.
KELVO_INIT_PRIORITY(KELVO_INIT_PRIORITY_FED) ChunkFreeList<ifed_t> ifed_allocator(200);
KELVO_INIT_PRIORITY(KELVO_INIT_PRIORITY_FED) ChunkFreeList<fdbm_t> fdbm_allocator(600);

const fed_t::const_iterator fed_t::const_iterator::ENDI(nullptr);

// The null link that the end marker of write iterators stands on.
static fdbm_t* endLink = nullptr;
const fed_t::iterator fed_t::iterator::ENDF(&endLink, nullptr);

// ---- fdbm_t -------------------------------------------------------------

fdbm_t* fdbm_t::create(fdbm_t* next) {
    // The node's dbmt is left as the allocator hands it over, so a caller must assign it before
    // the node counts as a DBM of a list.
    fdbm_t* node = threadFdbmAllocator().take();
    node->next = next;
    return node;
}

fdbm_t* fdbm_t::create(const dbm_t& d, fdbm_t* next) {
    fdbm_t* node = create(next);
    node->dbmt = d;
    return node;
}

// Each node is put in front of dst, so the copies come out in reverse: copying a, b onto c gives
// b, a, c. The src list is only read, and the new nodes belong to the caller.
fdbm_t* fdbm_t::copy(const fdbm_t* src, fdbm_t* dst) {
    fdbm_t* const original = dst;
    try {
        for (; src != nullptr; src = src->next) dst = create(src->dbmt, dst);
    } catch (...) {
        // Give back the nodes made so far; dst is as it was.
        while (dst != original) dst = dst->remove();
        throw;
    }
    return dst;
}

// The walk covers first only, so the cost depends on its length and not on second's. The two
// chains must not share nodes, or the result would loop.
fdbm_t* fdbm_t::append(fdbm_t* first, fdbm_t* second) noexcept {
    if (first == nullptr) return second;
    if (second != nullptr) {
        fdbm_t* last = first;
        while (last->next != nullptr) last = last->next;
        last->next = second;
    }
    return first;
}

void fdbm_t::removeAll(fdbm_t* list) noexcept {
    while (list != nullptr) list = list->remove();
}

fdbm_t* fdbm_t::remove() noexcept {
    // Read before the node goes back to the allocator, which may then reuse it. The caller must
    // store the returned pointer in the link that led here.
    fdbm_t* following = next;
    dbmt.setDimension(1); // releases the record, leaves word 3
    threadFdbmAllocator().put(this);
    return following;
}

// ---- dbmlist_t ------------------------------------------------------------

void dbmlist_t::append(dbmlist_t& other) noexcept {
    // Walks the shorter list, so the order may change: with 5 DBMs here and 2 in other, the 2 end
    // up in front. On equal sizes this list stays in front.
    if (other.size < size)
        head = fdbm_t::append(other.head, head);
    else
        head = fdbm_t::append(head, other.head);
    size += other.size;
    other.size = 0;
    other.head = nullptr;
}

// Keeps the order, this list's DBMs first, at the cost of walking this whole list. The argument
// must be a different list.
void dbmlist_t::appendEnd(dbmlist_t& other) noexcept {
    head = fdbm_t::append(head, other.head);
    size += other.size;
    other.size = 0;
    other.head = nullptr;
}

void dbmlist_t::removeAll() noexcept {
    fdbm_t::removeAll(head);
    size = 0;
    head = nullptr;
}

bool dbmlist_t::OK(uint32_t dim, bool allowEmpty) const noexcept {
    uint32_t n = 0;
    for (const fdbm_t* node = head; node != nullptr; node = node->next) {
        if (++n > size) return false; // also stops on a cycle
        if (node->dbmt.getDimension() != dim) return false;
        if (node->dbmt.isEmpty() && !allowEmpty) return false;
    }
    return n == size;
}

// ---- ifed_t -----------------------------------------------------------------

ifed_t* ifed_t::create(uint32_t dim, uint32_t size, fdbm_t* head) {
    // The record takes over the nodes of head, and size must be their number. If take throws, the
    // nodes still belong to the caller.
    ifed_t* rec = threadIfedAllocator().take();
    rec->dbmList = dbmlist_t(size, head);
    rec->refCount = 1;
    rec->dimension = dim;
    return rec;
}

ifed_t* ifed_t::create(const dbm_t& d) {
    fdbm_t* node = fdbm_t::create(d, nullptr);
    try {
        return create(d.getDimension(), 1, node);
    } catch (...) {
        node->remove();
        throw;
    }
}

// The reference count is not looked at here, so no other handle may still use the record.
void ifed_t::remove() noexcept {
    fdbm_t::removeAll(dbmList.head);
    threadIfedAllocator().put(this);
}

// Hashing each DBM alone and sorting the results makes the value independent of list order. Empty
// DBMs are skipped, but duplicates count.
uint32_t ifed_t::hash(uint32_t seed) const {
    const uint32_t cells = dimension * dimension;
    uint32_t local[32];
    std::vector<uint32_t> spill;
    uint32_t* h = local;
    if (dbmList.size > 32) {
        spill.resize(dbmList.size);
        h = spill.data();
    }
    uint32_t n = 0;
    for (const fdbm_t* node = dbmList.head; node != nullptr; node = node->next) {
        if (node->dbmt.isEmpty()) continue;
        h[n++] = hash_computeU32(reinterpret_cast<const uint32_t*>(node->dbmt.getDBM()), cells, cells);
    }
    base_sort(h, n);
    return hash_computeU32(h, n, seed);
}

bool ifed_t::OK() const noexcept {
    return refCount >= 1 && dimension >= 1 && dbmList.OK(dimension, true);
}

// ---- fed_t::iterator ----------------------------------------------------------

void fed_t::iterator::remove() noexcept {
    // The link itself stays put, so the iterator now stands on the following node and must not be
    // advanced to reach it.
    fdbm_t* node = *link;
    *link = node->next;
    node->remove();
    --ifed->dbmList.size;
}

fdbm_t* fed_t::iterator::extract() noexcept {
    fdbm_t* node = *link;
    *link = node->next;
    // Cut off from the list, the node now belongs to the caller.
    node->next = nullptr;
    --ifed->dbmList.size;
    return node;
}

// Inserts before the current node, and the iterator then stands on the new one.
void fed_t::iterator::insert(fdbm_t* node) noexcept {
    node->next = *link;
    *link = node;
    ++ifed->dbmList.size;
}

}  // namespace dbm
