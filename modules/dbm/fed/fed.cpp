// The fed_t handle: copy on write, whole values and list operations.
#include "dbm/fed/fed.h"

#include <cassert>
#include <utility>

#include "base/intutils.h"
#include "dbm/shape.h"

namespace dbm {

// An empty d yields a record with an empty list, not a node holding an empty handle, which OK()
// rejects unless allowEmpty is set.
fed_t::fed_t(const dbm_t& d)
    : ifedPtr(d.isEmpty() ? ifed_t::create(d.getDimension()) : ifed_t::create(d)) {}

fed_t::fed_t(const int32_t* m, uint32_t dim) : ifedPtr(ifed_t::create(dbm_t(m, dim))) {}

void fed_t::makeWritableCopy() {
    ifed_t* old = ifedPtr;
    // Copies nodes, not matrices: each new node holds a reference to the same DBM record as the
    // old one.
    fdbm_t* copy = fdbm_t::copy(old->dbmList.head, nullptr);
    ifed_t* rec;
    try {
        rec = ifed_t::create(old->dimension, old->dbmList.size, copy);
    } catch (...) {
        // Until the new record exists, nothing else owns the copied nodes. ifedPtr has not changed
        // yet, so after the rethrow the handle still holds the shared record.
        fdbm_t::removeAll(copy);
        throw;
    }
    leaveShared(rec);
}

void fed_t::leaveShared(ifed_t* fresh) noexcept {
    --ifedPtr->refCount; // shared: never reaches 0 here
    ifedPtr = fresh;
}

bool fed_t::OK(bool allowEmpty) const noexcept {
    return ifedPtr != nullptr && ifedPtr->OK() && ifedPtr->dbmList.OK(ifedPtr->dimension, allowEmpty);
}

void fed_t::assertOK(bool allowEmpty) const noexcept {
    (void)allowEmpty;
    assert(OK(allowEmpty));
}

void fed_t::setEmpty() {
    if (ifedPtr->dbmList.head == nullptr) return;
    // With other holders the nodes must stay, so only this handle moves to a new empty record. An
    // unshared record is emptied in place and keeps its dimension.
    if (isShared())
        leaveShared(ifed_t::create(ifedPtr->dimension));
    else
        ifedPtr->dbmList.removeAll();
}

void fed_t::setDimension(uint32_t dim) {
    if (isShared()) {
        // The new record is created before leaveShared runs, so a failed allocation leaves the
        // handle as it was.
        leaveShared(ifed_t::create(dim));
    } else {
        ifedPtr->dbmList.removeAll();
        ifedPtr->dimension = dim;
    }
}

fed_t& fed_t::operator=(const dbm_t& d) {
    if (d.isEmpty()) {
        setDimension(d.getDimension());
    } else if (isShared()) {
        leaveShared(ifed_t::create(d));
    } else {
        // The new node takes its reference before the old nodes go, so that
        // a d held only by this list (even one of its own nodes) survives.
        const uint32_t dim = d.getDimension();
        // The new node is linked in front of the old list, so node->next is the old head and
        // removeAll(node->next) drops exactly the old nodes. d may die with them, which is why dim
        // was read earlier.
        fdbm_t* node = fdbm_t::create(d, ifedPtr->dbmList.head);
        fdbm_t::removeAll(node->next);
        node->next = nullptr;
        ifedPtr->dbmList = dbmlist_t(1, node);
        ifedPtr->dimension = dim;
    }
    assertOK();
    return *this;
}

fed_t& fed_t::operator=(const int32_t* m) {
    // The copy is made first, so m may be a matrix of this very list.
    dbm_t fresh(m, ifedPtr->dimension);
    if (isShared()) {
        leaveShared(ifed_t::create(fresh));
    } else if (ifedPtr->dbmList.size == 1) {
        ifedPtr->dbmList.head->dbmt = std::move(fresh);
    } else {
        // Allocated before the old list is dropped, so an exception here leaves the federation
        // unchanged.
        fdbm_t* node = fdbm_t::create(nullptr);
        node->dbmt = std::move(fresh);
        ifedPtr->dbmList.removeAll();
        ifedPtr->dbmList.push(node);
    }
    assertOK();
    return *this;
}

fed_t& fed_t::setInit() {
    const uint32_t dim = ifedPtr->dimension;
    const fdbm_t* head = ifedPtr->dbmList.head;
    // The emptiness test must come before getDBM(), since an empty handle has no matrix to
    // compare.
    if (ifedPtr->dbmList.size == 1 && !head->dbmt.isEmpty() && dbm_isEqualToInit(head->dbmt.getDBM(), dim))
        return *this;
    dbm_t d(dim);
    d.setInit();
    return *this = d;
}

fed_t& fed_t::setZero() {
    const uint32_t dim = ifedPtr->dimension;
    const fdbm_t* head = ifedPtr->dbmList.head;
    // Compares all dim * dim cells with ENCB_LEQ_ZERO, 9 cells for dimension 3; no difference
    // means the DBM is already the zero DBM.
    if (ifedPtr->dbmList.size == 1 && !head->dbmt.isEmpty() &&
        base_diff(head->dbmt.getDBM(), dim * dim, ENCB_LEQ_ZERO) == 0)
        return *this;
    dbm_t d(dim);
    d.setZero();
    return *this = d;
}

void fed_t::append(fdbm_t* node) {
    assertDimension(node->dbmt.getDimension());
    makeWritable();
    ifedPtr->dbmList.push(node);
    assertOK();
}

dbmlist_t* fed_t::prepareMove(fed_t& other) {
    assertDimension(other.getDimension());
    // Moving a handle's DBMs into the handle itself would link its list into
    // a cycle; it is refused as a move of nothing.
    if (other.ifedPtr->dbmList.head == nullptr || &other == this) return nullptr;
    // If the two handles are the only holders of one record, refCount goes from 2 to 1 here.
    // other.makeWritable() then does nothing and other keeps the original nodes, so the two lists
    // never have a node in common.
    makeWritable();
    // Read other's record only now: a record both shared is other's alone.
    other.makeWritable();
    return &other.ifedPtr->dbmList;
}

fed_t& fed_t::append(fed_t& other) {
    if (dbmlist_t* list = prepareMove(other)) {
        ifedPtr->dbmList.append(*list);
        assertOK();
    }
    return *this;
}

fed_t& fed_t::appendBegin(fed_t& other) {
    if (dbmlist_t* list = prepareMove(other)) {
        dbmlist_t& mine = ifedPtr->dbmList;
        // Links this list behind other's last node; sizes 2 and 3 give 5. other's list is then
        // reset, so that each node has one owner.
        mine.head = fdbm_t::append(list->head, mine.head);
        mine.size += list->size;
        *list = dbmlist_t();
        assertOK();
    }
    return *this;
}

fed_t& fed_t::appendEnd(fed_t& other) {
    if (dbmlist_t* list = prepareMove(other)) {
        ifedPtr->dbmList.appendEnd(*list);
        assertOK();
    }
    return *this;
}

void fed_t::intern() {
    for (fdbm_t* node = ifedPtr->dbmList.head; node != nullptr; node = node->next)
        if (!node->dbmt.isEmpty()) node->dbmt.ptr_intern();
}

bool fed_t::removeThisDBM(const dbm_t& d) {
    const uintptr_t word = d.getWord(); // d may live in the node removed below
    makeWritable();
    dbmlist_t& list = ifedPtr->dbmList;
    // link addresses the pointer that leads to the current node, either the head or a next field,
    // so removing the first node needs no special case.
    for (fdbm_t** link = &list.head; *link != nullptr; link = &(*link)->next) {
        fdbm_t* node = *link;
        if (node->dbmt.getWord() == word) {
            *link = node->next;
            // Called after unlinking, because it releases the node and its next field may not be
            // read afterwards.
            node->remove();
            --list.size;
            assertOK();
            return true;
        }
    }
    return false;
}

bool fed_t::hasEmpty() const noexcept {
    for (const fdbm_t* node = ifedPtr->dbmList.head; node != nullptr; node = node->next)
        if (node->dbmt.isEmpty()) return true;
    return false;
}

void fed_t::removeEmpty() {
    makeWritable();
    dbmlist_t& list = ifedPtr->dbmList;
    // The loop header does not advance: after a removal link already leads to the successor, so
    // neighbouring empty handles are both caught. Two empty handles followed by one DBM go from
    // size 3 to 1.
    for (fdbm_t** link = &list.head; *link != nullptr;) {
        fdbm_t* node = *link;
        if (node->dbmt.isEmpty()) {
            *link = node->remove();
            --list.size;
        } else {
            link = &node->next;
        }
    }
    assertOK();
}

void fed_t::toArray(const int32_t** out) const {
    for (const fdbm_t* node = ifedPtr->dbmList.head; node != nullptr; node = node->next)
        *out++ = node->dbmt.getDBM();
}

uint32_t fed_t::write(fdbm_t** out) {
    if (ifedPtr->dbmList.head == nullptr) return 0;
    makeWritable();
    dbmlist_t& list = ifedPtr->dbmList;
    uint32_t n = 0;
    for (fdbm_t* node = list.head; node != nullptr; node = node->next) out[n++] = node;
    // Resets the list without releasing nodes, as the caller now owns them. Their next fields
    // still chain them together.
    list = dbmlist_t();
    return n;
}

void fed_t::read(fdbm_t** nodes, uint32_t n) {
    assert(n >= 1);
    setEmpty();
    // Still needed after setEmpty(), which returns early on a shared record that is already empty.
    makeWritable();
    // Old next values are overwritten, so the array order alone decides: n = 3 links 0 to 1 and 1
    // to 2, and the last node is ended separately.
    for (uint32_t k = 0; k + 1 < n; ++k) nodes[k]->next = nodes[k + 1];
    nodes[n - 1]->next = nullptr;
    ifedPtr->dbmList = dbmlist_t(n, nodes[0]);
    assertOK();
}

}  // namespace dbm
