// Zone operations applied to every DBM of a federation, constraining, convex
// hulls and the operations that rebuild the DBMs in another clock set.
#include <cassert>
#include <utility>
#include <vector>

#include "base/bitstring.h"
#include "dbm/allocator.h"
#include "dbm/extrapolation.h"
#include "dbm/fed/fed.h"
#include "dbm/remap.h"
#include "dbm/storage.h"

namespace dbm {

// Applies f to the handle of every node, in list order.
template <class F>
static inline void eachDBM(ifed_t* rec, F f) {
    // The link to the next node is read after f returns, so f may change the handle but must not
    // unlink or free the node.
    for (fdbm_t* node = rec->dbmList.head; node != nullptr; node = node->next) f(node->dbmt);
}

// Applies the constraining f to every node's handle in list order and
// removes the nodes for which it returns false (their handles are already
// empty).
// Returns: whether a DBM is left.
template <class F>
static inline bool constrainEach(ifed_t* rec, F f) {
    dbmlist_t& list = rec->dbmList;
    // link is the address of the pointer that leads to the current node: the list's head or the
    // previous node's next. A removal writes the successor there and link stays put, so the
    // successor is tested in the next round and the head needs no case of its own.
    for (fdbm_t** link = &list.head; *link != nullptr;) {
        fdbm_t* node = *link;
        if (f(node->dbmt)) {
            link = &node->next;
        } else {
            *link = node->remove();
            // Unlinking a node does not touch the count, so it is lowered here to keep size equal
            // to the number of nodes.
            --list.size;
        }
    }
    return list.head != nullptr;
}

// ---- Per-DBM operations ----------------------------------------------------

#define KELVO_FED_EACH(call)                           \
    do {                                               \
        makeWritable();                                \
        eachDBM(ifedPtr, [&](dbm_t& d) { d.call; });   \
        assertOK();                                    \
    } while (0)

// As in the other operations built on the macro, the federation first gets a record of its own, so
// other holders of the old one keep their zones.
fed_t& fed_t::up() {
    KELVO_FED_EACH(ptr_up());
    return *this;
}

fed_t& fed_t::upStop(const uint32_t* stopped) {
    // A null set of stopped clocks selects the plain delay, so ptr_upStop is not called with null.
    if (stopped == nullptr) return up();
    KELVO_FED_EACH(ptr_upStop(stopped));
    return *this;
}

fed_t& fed_t::down() {
    KELVO_FED_EACH(ptr_down());
    return *this;
}

fed_t& fed_t::downStop(const uint32_t* stopped) {
    if (stopped == nullptr) return down();
    KELVO_FED_EACH(ptr_downStop(stopped));
    return *this;
}

fed_t& fed_t::freeClock(uint32_t x) {
    KELVO_FED_EACH(ptr_freeClock(x));
    return *this;
}

fed_t& fed_t::freeUp(uint32_t x) {
    KELVO_FED_EACH(ptr_freeUp(x));
    return *this;
}

fed_t& fed_t::freeDown(uint32_t x) {
    KELVO_FED_EACH(ptr_freeDown(x));
    return *this;
}

fed_t& fed_t::freeAllUp() {
    KELVO_FED_EACH(ptr_freeAllUp());
    return *this;
}

fed_t& fed_t::freeAllDown() {
    KELVO_FED_EACH(ptr_freeAllDown());
    return *this;
}

void fed_t::updateValue(uint32_t x, int32_t v) { KELVO_FED_EACH(ptr_updateValue(x, v)); }

void fed_t::updateClock(uint32_t x, uint32_t y) {
    // Returning before makeWritable leaves a shared record shared when nothing would change.
    if (x == y) return;
    KELVO_FED_EACH(ptr_updateClock(x, y));
}

void fed_t::updateIncrement(uint32_t x, int32_t v) {
    if (v == 0) return;
    KELVO_FED_EACH(ptr_updateIncrement(x, v));
}

// Sets x to y + v through the narrowest operation that fits. For example, update(2, 2, 5) becomes
// updateIncrement(2, 5), update(1, 2, 0) becomes updateClock(1, 2), and update(2, 2, 0) ends in
// updateClock, which returns at once. The general form is thus reached only with x != y and v !=
// 0.
void fed_t::update(uint32_t x, uint32_t y, int32_t v) {
    if (v == 0)
        updateClock(x, y);
    else if (x == y)
        updateIncrement(x, v);
    else
        KELVO_FED_EACH(ptr_update(x, y, v));
}

fed_t& fed_t::relaxUpClock(uint32_t x) {
    KELVO_FED_EACH(ptr_relaxUpClock(x));
    return *this;
}

fed_t& fed_t::relaxDownClock(uint32_t x) {
    KELVO_FED_EACH(ptr_relaxDownClock(x));
    return *this;
}

fed_t& fed_t::relaxAll() {
    KELVO_FED_EACH(ptr_relaxAll());
    return *this;
}

void fed_t::swapClocks(uint32_t x, uint32_t y) { KELVO_FED_EACH(ptr_swapClocks(x, y)); }

#undef KELVO_FED_EACH

// Tightening may empty DBMs; their empty handles stay until removeEmpty.
fed_t& fed_t::tightenUp() {
    makeWritable();
    eachDBM(ifedPtr, [](dbm_t& d) { d.ptr_tightenUp(); });
    // An emptied DBM keeps its node, so the list length does not change here. The check is
    // therefore called with true, unlike after the operations that leave no empty handles.
    assertOK(true);
    return *this;
}

fed_t& fed_t::tightenDown() {
    makeWritable();
    eachDBM(ifedPtr, [](dbm_t& d) { d.ptr_tightenDown(); });
    assertOK(true);
    return *this;
}

// The extrapolations write every record, so each DBM is made writable
// unconditionally.
void fed_t::extrapolateMaxBounds(const int32_t* max) {
    // Writing needs two steps: this one gives the federation its own list, and ptr_makeWritable
    // below gives each node its own matrix, since separate lists can still share DBM records.
    makeWritable();
    const uint32_t dim = ifedPtr->dimension;
    eachDBM(ifedPtr, [&](dbm_t& d) { dbm_extrapolateMaxBounds(d.ptr_makeWritable(), dim, max); });
    assertOK();
}

void fed_t::diagonalExtrapolateMaxBounds(const int32_t* max) {
    makeWritable();
    const uint32_t dim = ifedPtr->dimension;
    eachDBM(ifedPtr, [&](dbm_t& d) { dbm_diagonalExtrapolateMaxBounds(d.ptr_makeWritable(), dim, max); });
    assertOK();
}

void fed_t::extrapolateLUBounds(const int32_t* lower, const int32_t* upper) {
    makeWritable();
    const uint32_t dim = ifedPtr->dimension;
    eachDBM(ifedPtr, [&](dbm_t& d) { dbm_extrapolateLUBounds(d.ptr_makeWritable(), dim, lower, upper); });
    assertOK();
}

void fed_t::diagonalExtrapolateLUBounds(const int32_t* lower, const int32_t* upper) {
    makeWritable();
    const uint32_t dim = ifedPtr->dimension;
    eachDBM(ifedPtr,
            [&](dbm_t& d) { dbm_diagonalExtrapolateLUBounds(d.ptr_makeWritable(), dim, lower, upper); });
    assertOK();
}

// ---- Constraining ------------------------------------------------------------

bool fed_t::constrain(uint32_t x, uint32_t y, encbound_t b) {
    makeWritable();
    bool result = constrainEach(ifedPtr, [=](dbm_t& d) { return d.ptr_constrain(x, y, b); });
    assertOK();
    return result;
}

bool fed_t::constrain(uint32_t x, int32_t v) {
    makeWritable();
    bool result = constrainEach(ifedPtr, [=](dbm_t& d) { return d.ptr_constrain(x, v); });
    assertOK();
    return result;
}

bool fed_t::constrain(const constraint_t* cs, uint32_t n) {
    // Only this branch reads cs here, so a call with n == 0 does not touch the array before the
    // per-DBM constrain.
    if (n == 1) return constrain(cs[0].i, cs[0].j, cs[0].bound);
    makeWritable();
    bool result = constrainEach(ifedPtr, [=](dbm_t& d) { return d.ptr_constrain(cs, n); });
    assertOK();
    return result;
}

bool fed_t::constrain(const uint32_t* table, const constraint_t* cs, uint32_t n) {
    makeWritable();
    bool result = constrainEach(ifedPtr, [=](dbm_t& d) { return d.ptr_constrain(table, cs, n); });
    assertOK();
    return result;
}

bool fed_t::constrain(const uint32_t* table, const pointer_t<constraint_t>& cs) {
    return constrain(table, cs.getData(), (uint32_t)cs.size());
}

bool fed_t::constrain(const uint32_t* table, const std::vector<constraint_t>& cs) {
    return constrain(table, cs.data(), (uint32_t)cs.size());
}

// ---- Convex hull and convex union -----------------------------------------------

fed_t& fed_t::convexHull() {
    // With no DBM or just one there is nothing to join, and the record stays shared.
    if (ifedPtr->dbmList.size <= 1) return *this;
    makeWritable();
    dbmlist_t& list = ifedPtr->dbmList;
    fdbm_t* first = list.head;
    while (first->next != nullptr) {
        fdbm_t* next = first->next;
        // The first node gathers the hull. Its successor must be read before remove() gives it up,
        // and the returned link closes the gap. Three DBMs take two rounds, size going from 3 to 2
        // to 1.
        first->dbmt += next->dbmt;
        first->next = next->remove();
        --list.size;
    }
    assertOK();
    return *this;
}

fed_t& fed_t::operator+=(const dbm_t& d) {
    assertDimension(d.getDimension());
    // A private reference: d may be a DBM of this list that the hull frees.
    const dbm_t arg(d);
    // The receiver is reduced to at most one DBM even when the argument is empty, so the code
    // below needs to look at the head only.
    convexHull();
    if (arg.isEmpty()) return *this;
    if (!isEmpty()) {
        makeWritable();
        ifedPtr->dbmList.head->dbmt += arg;
        assertOK();
        return *this;
    }
    return *this = arg;
}

fed_t& fed_t::operator+=(const int32_t* m) {
    convexHull();
    if (!isEmpty()) {
        makeWritable();
        ifedPtr->dbmList.head->dbmt += m;
        assertOK();
        return *this;
    }
    return *this = m;
}

fed_t& fed_t::operator+=(const fed_t& other) {
    assertDimension(other.getDimension());
    convexHull();
    // The list of other is read only after convexHull, so for f += f it is the already reduced
    // list and not nodes that were just removed.
    const fdbm_t* node = other.ifedPtr->dbmList.head;
    if (node == nullptr) return *this;
    // The hull of other is gathered in a separate handle, then joined to the receiver in one step.
    dbm_t hull(node->dbmt);
    for (node = node->next; node != nullptr; node = node->next) hull += node->dbmt;
    if (!isEmpty()) {
        makeWritable();
        ifedPtr->dbmList.head->dbmt += hull;
        assertOK();
        return *this;
    }
    return *this = hull;
}

dbm_t& dbm_t::operator+=(const fed_t& f) {
    assert(f.getDimension() == getDimension());
    for (const fdbm_t* node = f.ifed()->dbmList.head; node != nullptr; node = node->next) {
        // Empty handles can remain in a list after tightening; they add nothing to the hull and
        // are skipped before their matrix is asked for.
        if (node->dbmt.isEmpty()) continue;
        // An empty receiver takes over the first non-empty DBM, and the later ones are joined to
        // it.
        if (isEmpty())
            *this = node->dbmt;
        else
            ptr_convexUnion(node->dbmt.getDBM(), getDimension());
    }
    return *this;
}

dbm_t fed_t::makeUnboundedFrom(const int32_t* low) const {
    const uint32_t dim = ifedPtr->dimension;
    dbm_t result = dbm_t::makeUnbounded(low, dim);
    int32_t* row0 = result.ptr_makeWritable(); // a fresh private record: no copy
    for (const fdbm_t* node = ifedPtr->dbmList.head; node != nullptr; node = node->next) {
        const int32_t* m = node->dbmt.getDBM();
        // Row 0 holds the lower bounds, where a smaller entry is a tighter bound. Between xi >= 1
        // and xi >= 3 the entry of xi >= 3 is kept, so each clock ends with the greatest lower
        // bound found in low and the DBMs.
        for (uint32_t i = 1; i < dim; ++i)
            if (m[i] < row0[i]) row0[i] = m[i];
    }
    return result;
}

// ---- Restructuring ----------------------------------------------------------------

fed_t& fed_t::driftWiden() {
    fed_t originals(ifedPtr->dimension);
    makeWritable();
    dbmlist_t& copies = originals.ifedPtr->dbmList;
    for (fdbm_t* node = ifedPtr->dbmList.head; node != nullptr; node = node->next) {
        if (node->dbmt.isEmpty()) continue;
        // The copy must be made before the node is widened, or the original zone would be lost. As
        // push adds at the front, a list A, B becomes A', B', B, A after the append.
        copies.push(fdbm_t::create(node->dbmt, nullptr));
        node->dbmt.driftWiden();
    }
    // Equal lengths: the widened DBMs come first, then the originals in
    // reverse order.
    append(originals);
    return *this;
}

void fed_t::changeClocks(const uint32_t* table, uint32_t newDim) {
    if (isEmpty()) {
        setDimension(newDim);
        return;
    }
    if (newDim <= 1) {
        *this = threadAllocator().dbm1;
        return;
    }
    makeWritable();
    eachDBM(ifedPtr, [=](dbm_t& d) { d.changeClocks(table, newDim); });
    ifedPtr->dimension = newDim;
    assertOK();
}

void fed_t::resize(const uint32_t* srcBits, const uint32_t* dstBits, uint32_t nbWords, uint32_t* table) {
    uint32_t w = 0;
    while (w < nbWords && srcBits[w] == dstBits[w]) ++w;
    if (w == nbWords) return;

    const uint32_t newDim = bits_count(dstBits, nbWords);
    if (isEmpty()) {
        base_bits2indexTable(dstBits, nbWords, table);
        setDimension(newDim);
        return;
    }
    if (newDim <= 1) {
        *this = threadAllocator().dbm1;
        table[0] = 0;
        return;
    }

    int32_t local[64];
    std::vector<int32_t> spill;
    int32_t* cols = local;
    if (newDim > 64) {
        spill.resize(newDim);
        cols = spill.data();
    }
    dbm_computeTables(srcBits, dstBits, nbWords, table, cols);

    makeWritable();
    const uint32_t oldDim = ifedPtr->dimension;
    eachDBM(ifedPtr, [&](dbm_t& d) {
        dbm_t fresh;
        dbm_updateDBM(fresh.setNew(newDim), d.getDBM(), newDim, oldDim, cols);
        d = std::move(fresh);
    });
    ifedPtr->dimension = newDim;
    assertOK();
}

// ---- List intersection -----------------------------------------------------------------

// The common walk of both intersections: install(node) gives the first node
// whose intersection is the argument itself the argument; later such nodes
// are emptied, so that the argument appears once. Emptied nodes go.
template <class Install>
static void intersectList(dbmlist_t& list, const int32_t* m, uint32_t dim, Install install) {
    // For the argument x <= 3 and the list x <= 5, 1 <= x <= 2, x <= 9, the first node becomes the
    // argument, the second stays as it is and the third is emptied and removed, which leaves two
    // nodes.
    bool installed = false;
    for (fdbm_t** link = &list.head; *link != nullptr;) {
        fdbm_t* node = *link;
        if (node->dbmt.ptr_intersectionIsArg(m, dim)) {
            if (!installed) {
                install(node);
                installed = true;
            } else {
                node->dbmt.setDimension(1);
            }
        }
        // This one test removes both the repeats emptied above and the nodes that do not meet the
        // argument.
        if (node->dbmt.isEmpty()) {
            *link = node->remove();
            --list.size;
        } else {
            link = &node->next;
        }
    }
}

dbmlist_t& dbmlist_t::intersection(const int32_t* m, uint32_t dim) {
    // The DBM is built from the matrix only if some node needs it, and at most once per walk.
    intersectList(*this, m, dim, [=](fdbm_t* node) { node->dbmt = dbm_t(m, dim); });
    return *this;
}

dbmlist_t& dbmlist_t::intersection(const dbm_t& d, uint32_t dim) {
    // A private reference: d may be a DBM of this list.
    const dbm_t arg(d);
    // arg also keeps the matrix alive while the walk rewrites and removes nodes, one of which may
    // have been its holder.
    intersectList(*this, arg.getDBM(), dim, [&](fdbm_t* node) { node->dbmt = arg; });
    return *this;
}

}  // namespace dbm
