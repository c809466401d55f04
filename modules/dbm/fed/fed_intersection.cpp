// Federations: intersection with a matrix, a DBM or another federation.
// Every result is merge-reduced, so that the pairwise products of two
// federations do not pile up DBMs that one convex DBM covers.
#include "dbm/fed/fed.h"

namespace dbm {

fed_t& fed_t::operator&=(const int32_t* m) {
    if (isEmpty()) return *this;
    makeWritable();
    const uint32_t dim = getDimension();
    ifedPtr->dbmList.intersection(m, dim).mergeReduce(dim, 0, 0);
    assertOK();
    return *this;
}

fed_t& fed_t::operator&=(const dbm_t& d) {
    assertDimension(d.getDimension());
    if (d.isEmpty()) {
        setEmpty();
        return *this;
    }
    if (isEmpty()) return *this;
    makeWritable();
    const uint32_t dim = getDimension();
    ifedPtr->dbmList.intersection(d, dim).mergeReduce(dim, 0, 0);
    assertOK();
    return *this;
}

fed_t& fed_t::operator&=(const fed_t& f) {
    assertDimension(f.getDimension());
    if (ifedPtr == f.ifedPtr) return *this;
    if (f.isEmpty()) {
        setEmpty();
        return *this;
    }
    if (isEmpty()) return *this;
    makeWritable();
    const uint32_t dim = getDimension();
    dbmlist_t& mine = ifedPtr->dbmList;

    // The parts for the second to the last DBM of f are built on copies of
    // this list (sharing the DBM records), the part for the first DBM on the
    // list itself.
    dbmlist_t parts;
    try {
        for (const fdbm_t* o = f.ifedPtr->dbmList.head->next; o != nullptr; o = o->next) {
            dbmlist_t copy(mine.size, fdbm_t::copy(mine.head, nullptr));
            try {
                copy.intersection(o->dbmt, dim);
            } catch (...) {
                copy.removeAll();
                throw;
            }
            const uint32_t before = parts.size;
            parts.appendEnd(copy);
            parts.mergeReduce(dim, before, 0);
        }
        mine.intersection(f.ifedPtr->dbmList.head->dbmt, dim);
    } catch (...) {
        parts.removeAll();
        throw;
    }
    const uint32_t before = parts.size;
    parts.appendEnd(mine);
    mine = parts;
    mine.mergeReduce(dim, before, 0);
    assertOK();
    return *this;
}

}  // namespace dbm
