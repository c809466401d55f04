// Unions that keep a federation free of DBMs included in a single other one.
// Inclusion is decided DBM by DBM: a DBM covered only by several others
// together stays.
#include "dbm/fed/fed.h"
#include "dbm/shape.h"

namespace dbm {

void dbmlist_t::removeIncluded(dbmlist_t& other) {
    fdbm_t** a = &head;
    while (*a != nullptr && other.head != nullptr) {
        fdbm_t* nodeA = *a;
        bool removedA = false;
        for (fdbm_t** b = &other.head; *b != nullptr;) {
            fdbm_t* nodeB = *b;
            relation_t rel = nodeA->dbmt.relation(nodeB->dbmt);
            if (rel == REL_SUPERSET) {
                *b = nodeB->remove();
                --other.size;
            } else if (rel & REL_SUBSET) {
                // A is included in or equal to B: the one in other stays.
                *a = nodeA->remove();
                --size;
                removedA = true;
                break;
            } else {
                b = &nodeB->next;
            }
        }
        if (!removedA) a = &nodeA->next;
    }
}

bool fed_t::removeIncludedIn(const int32_t* m, uint32_t dim) {
    assertDimension(dim);
    makeWritable();
    bool result = true;
    dbmlist_t& list = ifedPtr->dbmList;
    for (fdbm_t** link = &list.head; *link != nullptr;) {
        fdbm_t* node = *link;
        relation_t rel = node->dbmt.relation(m, dim);
        if (rel & REL_SUBSET) {
            *link = node->remove();
            --list.size;
        } else {
            if (rel == REL_SUPERSET) result = false;
            link = &node->next;
        }
    }
    assertOK();
    return result;
}

void fed_t::removeIncludedIn(const fed_t& other) {
    assertDimension(other.getDimension());
    if (ifedPtr == other.ifedPtr) {
        setEmpty();
        return;
    }
    if (other.isEmpty()) return;
    makeWritable();
    dbmlist_t& list = ifedPtr->dbmList;
    for (fdbm_t** link = &list.head; *link != nullptr;) {
        fdbm_t* node = *link;
        if ((other.relation(node->dbmt) & REL_SUPERSET) != 0) {
            *link = node->remove();
            --list.size;
        } else {
            link = &node->next;
        }
    }
    assertOK();
}

fed_t& fed_t::unionWith(fed_t& other) {
    if (dbmlist_t* list = prepareMove(other)) {
        ifedPtr->dbmList.removeIncluded(*list);
        ifedPtr->dbmList.append(*list);
        assertOK();
    }
    return *this;
}

fed_t& fed_t::operator|=(const dbm_t& d) {
    assertDimension(d.getDimension());
    if (isEmpty()) return *this = d;
    if (d.isEmpty()) return *this;
    // A private reference: d may be a DBM of this list that is removed.
    const dbm_t arg(d);
    makeWritable();
    if (removeIncludedIn(arg.getDBM(), ifedPtr->dimension))
        ifedPtr->dbmList.push(fdbm_t::create(arg, nullptr));
    assertOK();
    return *this;
}

fed_t& fed_t::operator|=(const int32_t* m) {
    if (isEmpty()) return *this = m;
    makeWritable();
    const uint32_t dim = ifedPtr->dimension;
    // Copied first: m may be the matrix of a DBM of this list that is removed.
    const dbm_t fresh(m, dim);
    if (removeIncludedIn(fresh.getDBM(), dim)) ifedPtr->dbmList.push(fdbm_t::create(fresh, nullptr));
    assertOK();
    return *this;
}

fed_t& fed_t::operator|=(const fed_t& other) {
    assertDimension(other.getDimension());
    if (ifedPtr == other.ifedPtr) return *this;
    if (isEmpty()) return *this = other;
    if (other.isEmpty()) return *this;
    makeWritable();
    // After makeWritable the two records differ, so other's list is stable
    // while this one changes.
    const uint32_t dim = ifedPtr->dimension;
    for (const fdbm_t* node = other.ifedPtr->dbmList.head; node != nullptr; node = node->next) {
        if (removeIncludedIn(node->dbmt.getDBM(), dim))
            ifedPtr->dbmList.push(fdbm_t::create(node->dbmt, nullptr));
    }
    assertOK();
    return *this;
}

// The DBMs of f that are unbounded (wanted true) or bounded (false), joined
// with operator|=.
static fed_t filterBounded(const fed_t& f, bool wantUnbounded) {
    const uint32_t dim = f.getDimension();
    fed_t result(dim);
    for (const dbm_t& d : f)
        if ((dbm_isUnbounded(d.getDBM(), dim) != 0) == wantUnbounded) result |= d;
    return result;
}

fed_t fed_t::getBounded() const { return filterBounded(*this, false); }

fed_t fed_t::getUnbounded() const { return filterBounded(*this, true); }

}  // namespace dbm
