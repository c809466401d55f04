// Storage of federations: list nodes, lists, federation records and their
// chunk allocators.
//
// A federation of dimension dim is a finite union of DBMs of dimension dim,
// kept as a singly linked list of fdbm_t nodes inside a reference-counted
// ifed_t record; the handle fed_t (dbm/fed/fed.h) holds one reference to a
// record. Nodes and records come from two global free lists refilled in
// chunks, fdbm_allocator (600 nodes per chunk) and ifed_allocator (200 records
// per chunk), reused last freed first and returned to the heap only at library
// unload.
//
// Invariants of a federation record (ifed_t::OK()):
//  1. every DBM of the list has the record's dimension;
//  2. size equals the number of nodes of the list;
//  3. the list holds only handles with storage, except that tightenUp and
//     tightenDown may leave empty handles behind and a sole holder may empty a
//     DBM in place (fed_t::hasEmpty / removeEmpty); such a federation must not
//     be given to other operations before removeEmpty;
//  4. the order of the list carries no meaning (copy on write reverses it,
//     unions insert in front);
//  5. DBMs may overlap and include one another unless an operation says it
//     removes included ones;
//  6. a record with refCount 1 may be changed in place; a shared one only by
//     operations that keep the set of valuations it represents (interning and
//     the reductions), all other changes go through fed_t::makeWritable.
//
// Releasing a node means: its handle releases its DBM record, the handle
// becomes the empty handle of dimension 1, and the node goes back to
// fdbm_allocator. A free node always holds that empty handle, so storing a
// handle into a node taken from the allocator never releases anything.
#ifndef KELVO_DBM_FED_IFED_H
#define KELVO_DBM_FED_IFED_H

#include <cstdint>

#include "base/export.h"
#include "dbm/constraints.h"
#include "dbm/dbm_t.h"
#include "dbm/chunk_free_list.h"
#include "dbm/storage.h"  // fdbm_allocator, ifed_allocator

namespace dbm {

// One node of a federation's list: the following node (the following free
// node while free) and one DBM handle, which holds one reference to its
// record.
struct KELVO_API fdbm_t {
    fdbm_t* next;  // following node; null at the end of the list
    dbm_t dbmt;    // the DBM; the empty handle of dimension 1 while free

    fdbm_t() noexcept : next(nullptr), dbmt() {}

    // Returns: a node from fdbm_allocator whose next is the argument and
    // whose handle is the empty handle of dimension 1: the caller stores a
    // handle into it before the node is used.
    // Failure: the allocator's exception (no node taken).
    static fdbm_t* create(fdbm_t* next = nullptr);

    // Returns: a new node in front of next holding a copy of d (one more
    // reference to d's record).
    static fdbm_t* create(const dbm_t& d, fdbm_t* next);

    // For each node of src in order, puts a new node holding a copy of its
    // handle in front of dst (the DBM records are shared, not copied).
    // Returns: the new first node, dst when src is null. The copied nodes come
    // out in reverse order.
    static fdbm_t* copy(const fdbm_t* src, fdbm_t* dst);

    // Links second behind the last node of first; walks first only.
    // Returns: the joined list: first when second is null, second when first
    // is null.
    static fdbm_t* append(fdbm_t* first, fdbm_t* second) noexcept;

    // Releases every node of the list, first to last. Null is allowed.
    static void removeAll(fdbm_t* list) noexcept;

    // Releases this node (see the file comment). The caller has unlinked it.
    // Returns: the node that followed it, read before the release.
    fdbm_t* remove() noexcept;

    // Returns: the DBM held by the node.
    const dbm_t& getDBM() const noexcept { return dbmt; }
    dbm_t& getDBM() noexcept { return dbmt; }

    // Returns: the following node.
    fdbm_t* getNext() const noexcept { return next; }
};

// A list of DBMs: its length and first node. The first member of ifed_t and a
// scratch list of its own in subtraction and the reductions. A dbmlist_t does
// not own its nodes by itself: its holder releases them (removeAll).
struct KELVO_API dbmlist_t {
    uint32_t size;  // number of nodes of the list
    fdbm_t* head;   // first node; null when the list is empty

    dbmlist_t() noexcept : size(0), head(nullptr) {}
    dbmlist_t(uint32_t n, fdbm_t* first) noexcept : size(n), head(first) {}

    // Returns: whether the list has no node.
    bool isEmpty() const noexcept { return head == nullptr; }

    // Puts node in front of the list, size + 1. The node's reference passes
    // to the list.
    void push(fdbm_t* node) noexcept {
        node->next = head;
        head = node;
        ++size;
    }

    // Moves the nodes of other into this list, the shorter list first (other
    // first when it is strictly shorter), so that only the shorter list is
    // walked. other becomes empty.
    void append(dbmlist_t& other) noexcept;

    // Moves the nodes of other behind the nodes of this list (walks this
    // list). other becomes empty.
    void appendEnd(dbmlist_t& other) noexcept;

    // Releases every node; the list becomes empty.
    void removeAll() noexcept;

    // Drops from both lists the DBMs included in a DBM of the other list:
    // for each DBM A of this list and each DBM B of other, in list order, A
    // strictly including B removes B; B including or equal to A removes A.
    // Afterwards no DBM of one list is included in a DBM of the other; of two
    // equal DBMs the one in other survives. Both lists change what they
    // represent: callers own both (unshared) lists.
    // Preconditions (not checked): both lists of the same dimension, no empty
    // handle.
    void removeIncluded(dbmlist_t& other);

    // Intersects every DBM of the list with the matrix m of dimension dim and
    // drops the DBMs that become empty. Where a shared DBM strictly includes
    // m the intersection is m itself: the first such DBM is replaced by a
    // fresh copy of m, later ones are dropped, so that m appears at most once.
    // The surviving nodes keep their order.
    // Returns: this list.
    // Preconditions (not checked): m closed, non-empty, of dimension dim; the
    // list is owned by the caller (unshared).
    dbmlist_t& intersection(const int32_t* m, uint32_t dim);

    // As intersection(m, dim) with the matrix of the non-empty handle d; a
    // replaced DBM shares d's record.
    dbmlist_t& intersection(const dbm_t& d, uint32_t dim);

    // Drops every DBM included in another one of the list; of two equal DBMs
    // the earlier stays. Does not change the set of valuations.
    void reduce(uint32_t dim);

    // Merges pairs of DBMs whose convex union equals their union, and drops
    // DBMs included (cell-wise) in another one. Each candidate, from the
    // DBM after the first skip ones to the last, is compared with every DBM
    // before it; so the first skip DBMs are only partners (they may still be
    // dropped when a candidate includes them), and with skip 0 no DBM is left
    // inside another. A merge is tried only for zones that are not separated
    // and share an equal pair of cells (xi - xj and xj - xi) in some row; at
    // level 0 with restricted_merge (dbm/fed/fed.h) in all but at most one
    // row. Level 0 merges when the convex union holds nothing outside the
    // pair; level 1 also when each remaining piece lies in one other DBM of
    // the list, level 2 and above when the other DBMs cover the rest
    // together. Does not change the set of valuations; works on a shared
    // list in place.
    // Preconditions (not checked): no empty handle in the list; the DBMs are
    // of dimension dim.
    // Failure: on an allocation failure the exception propagates, the list
    // unchanged since the last merge.
    void mergeReduce(uint32_t dim, uint32_t skip = 0, int level = 0);

    // Invariant checker: size equals the number of nodes, and every node
    // holds a handle of dimension dim (empty handles are tolerated when
    // allowEmpty is true).
    bool OK(uint32_t dim, bool allowEmpty = false) const noexcept;
};

// The reference-counted record of a federation.
struct KELVO_API ifed_t {
    dbmlist_t dbmList;   // the DBMs; while free, the first word links free records
    uint32_t refCount;   // number of handles and temporary holders sharing it
    uint32_t dimension;  // dimension of every DBM of the list, at least 1

    ifed_t() noexcept : dbmList(), refCount(0), dimension(0) {}

    // Returns: a record from ifed_allocator with refCount 1 and the given
    // dimension and list, whose nodes pass to the record.
    // Failure: the allocator's exception (nothing taken).
    static ifed_t* create(uint32_t dim, uint32_t size = 0, fdbm_t* head = nullptr);

    // Returns: a record with refCount 1 holding one node with a copy of d
    // (which must hold storage), of d's dimension.
    static ifed_t* create(const dbm_t& d);

    // Releases every node and returns the record to ifed_allocator.
    // Preconditions (not checked): refCount has just reached 0.
    void remove() noexcept;

    // Adds one holder.
    void incRef() noexcept { ++refCount; }

    // Removes one holder; the last one releases the record (remove()).
    void decRef() noexcept {
        if (--refCount == 0) remove();
    }

    // Returns: whether more than one holder shares the record.
    bool isShared() const noexcept { return refCount > 1; }

    // Returns: the list's size, first node and the dimension.
    uint32_t size() const noexcept { return dbmList.size; }
    fdbm_t* head() const noexcept { return dbmList.head; }
    uint32_t getDimension() const noexcept { return dimension; }

    // Returns: a hash of the set of DBMs that does not depend on their
    // order: the per-DBM hashes (hash_computeU32 over the dim * dim cells,
    // seeded with dim * dim) sorted ascending and hashed with seed. Empty
    // handles are skipped.
    // Preconditions (not checked): the list holds no empty handle.
    uint32_t hash(uint32_t seed = 0) const;

    // Invariant checker: refCount >= 1, dimension >= 1 and the list's
    // invariants (dbmlist_t::OK with empty handles tolerated).
    bool OK() const noexcept;
};

}  // namespace dbm

#endif  // KELVO_DBM_FED_IFED_H
