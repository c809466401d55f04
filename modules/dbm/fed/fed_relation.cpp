// Relations of a federation with a matrix, a DBM or another federation, and
// the membership and constraint tests.
//
// A federation is a union of convex zones, so the DBM-by-DBM tests are exact
// in one direction only: every DBM inside a zone means the union is inside
// it, but a zone covered by several DBMs together is inside none of them
// alone. relation() reports such bits only when a single DBM proves them;
// exactRelation() decides the rest by subtraction (fed_subtract.cpp).
#include <cassert>

#include "dbm/fed/fed.h"
#include "dbm/internal/scratch.h"
#include "dbm/intersection.h"
#include "dbm/point.h"
#include "dbm/relation.h"
#include "dbm/shape.h"

namespace dbm {

namespace {

// Stack sizes of the scratch arrays of relation() and intersects().
const uint32_t LOCAL_MARKS = 64;
const uint32_t LOCAL_MATRICES = 64;

}  // namespace

// ---- Relations -------------------------------------------------------------

relation_t fed_t::ptr_relation(const int32_t* m, uint32_t dim) const {
    // Folds the relation of m with the DBMs in the list into one answer. It also serves the
    // single-DBM case of relation(const fed_t&).
    const fdbm_t* node = ifedPtr->head();
    // With one DBM the union is that zone, so both bits of dbm_relation are exact and are passed
    // on unchanged.
    if (node != nullptr && node->next == nullptr) return (relation_t)dbm_relation(node->dbmt.getDBM(), m, dim);
    // One DBM that holds m is enough for superset, so that bit starts clear and is ORed. The union
    // is inside m only if every DBM is, so subset starts set and is ANDed. [0, 3] and [3, 6]
    // against [0, 6] both report subset, which gives REL_SUBSET although the sets are equal.
    int superset = 0, subset = REL_SUBSET;
    for (; node != nullptr; node = node->next) {
        int c = dbm_relation(node->dbmt.getDBM(), m, dim);
        superset |= c & REL_SUPERSET;
        subset &= c;
        if (superset != 0 && subset == 0) break; // neither bit can change any more
    }
    return (relation_t)(superset | subset);
}

// A raw matrix is taken as a non-empty zone, so an empty federation is a strict subset here, while
// the handle overload can answer REL_EQUAL.
relation_t fed_t::relation(const int32_t* m, uint32_t dim) const {
    if (dim != getDimension()) return REL_DIFFERENT;
    if (isEmpty()) return REL_SUBSET;
    return ptr_relation(m, dim);
}

relation_t fed_t::relation(const dbm_t& d) const {
    // The dimension is compared before emptiness, so two empty operands of different dimensions
    // are REL_DIFFERENT, not equal.
    if (d.getDimension() != getDimension()) return REL_DIFFERENT;
    if (isEmpty()) return d.isEmpty() ? REL_EQUAL : REL_SUBSET;
    if (d.isEmpty()) return REL_SUPERSET;
    return ptr_relation(d.getDBM(), getDimension());
}

relation_t fed_t::relation(const fed_t& other) const {
    // Handles that share a record denote the same set, empty or not, so no DBM has to be compared.
    if (ifedPtr == other.ifedPtr) return REL_EQUAL;
    if (getDimension() != other.getDimension()) return REL_DIFFERENT;
    if (isEmpty()) return other.isEmpty() ? REL_EQUAL : REL_SUBSET;
    if (other.isEmpty()) return REL_SUPERSET;
    uint32_t dim = getDimension();
    // Against a single zone the subset bit of ptr_relation is exact, and the mark array below is
    // not needed.
    if (other.size() == 1) return ptr_relation(other.ifedPtr->head()->dbmt.getDBM(), dim);

    // One array carries both marks: bit 1 of r[k] says that the k-th DBM of
    // this federation is inside some DBM of other, bit 0 of r[l] that the l-th
    // DBM of other is inside some DBM of this one.
    uint32_t n = size(), m = other.size();
    // The array is indexed by k and by l, so it needs the larger of the two sizes. Slot 0 then
    // serves the first DBM of both lists without a clash, because the two marks use different
    // bits.
    internal::Scratch<uint32_t, LOCAL_MARKS> r(n > m ? n : m);
    for (uint32_t k = 0; k < (n > m ? n : m); ++k) r[k] = 0;
    uint32_t k = 0;
    for (const fdbm_t* p = ifedPtr->head(); p != nullptr; p = p->next, ++k) {
        uint32_t l = 0;
        for (const fdbm_t* q = other.ifedPtr->head(); q != nullptr; q = q->next, ++l) {
            // Once p is known to lie in some q, and this q in some p, comparing the pair can add
            // nothing to either mark.
            if ((r[k] & REL_SUBSET) != 0 && (r[l] & REL_SUPERSET) != 0) continue;
            uint32_t c = (uint32_t)dbm_relation(p->dbmt.getDBM(), q->dbmt.getDBM(), dim);
            r[k] |= c & REL_SUBSET;
            r[l] |= c & REL_SUPERSET;
        }
    }
    // The subset bit survives if the first n slots all carry it, the superset bit if the first m
    // do. For [0, 3], [3, 6] against [0, 2], [2, 4], [4, 6], slots 0 and 2 get the superset mark
    // but slot 1 does not, because [2, 4] fits in neither half. No half fits in a third either, so
    // the result is REL_DIFFERENT.
    uint32_t subset = REL_SUBSET;
    for (k = 0; k < n && subset != 0; ++k) subset &= r[k];
    uint32_t superset = REL_SUPERSET;
    for (k = 0; k < m && superset != 0; ++k) superset &= r[k];
    return (relation_t)(subset | superset);
}

relation_t fed_t::exactRelation(const int32_t* m, uint32_t dim) const {
    if (dim != getDimension()) return REL_DIFFERENT;
    // Inclusion is decided by an empty difference: this federation minus m for subset, m minus
    // this federation for superset. The second finds [0, 6] covered by [0, 3] and [3, 6] together,
    // which no DBM shows alone.
    int subset = isSubtractionEmpty(m, dim) ? REL_SUBSET : 0;
    int superset = isSubtractionEmpty(m, dim, *this) ? REL_SUPERSET : 0;
    return (relation_t)(subset | superset);
}

relation_t fed_t::exactRelation(const dbm_t& d) const {
    if (d.getDimension() != getDimension()) return REL_DIFFERENT;
    // Against one convex zone the DBM-wise test is already exact, so subtraction is needed for the
    // superset bit alone.
    int subset = (*this <= d) ? REL_SUBSET : 0;
    int superset = d.isSubtractionEmpty(*this) ? REL_SUPERSET : 0;
    return (relation_t)(subset | superset);
}

relation_t fed_t::exactRelation(const fed_t& other) const {
    if (ifedPtr == other.ifedPtr) return REL_EQUAL;
    if (getDimension() != other.getDimension()) return REL_DIFFERENT;
    int subset = isSubtractionEmpty(other) ? REL_SUBSET : 0;
    int superset = other.isSubtractionEmpty(*this) ? REL_SUPERSET : 0;
    return (relation_t)(subset | superset);
}

// ---- Inclusion tests --------------------------------------------------------

bool fed_t::le(const int32_t* m, uint32_t dim) const {
    // The tests from here on to contains() take equal dimensions as a precondition, where the
    // relations answer REL_DIFFERENT. An empty federation passes the loop and is inside any m.
    assertDimension(dim);
    for (const fdbm_t* node = ifedPtr->head(); node != nullptr; node = node->next)
        if (!dbm_isSubsetEq(node->dbmt.getDBM(), m, dim)) return false;
    return true;
}

// True is a proof, but false is not a denial: m may still be covered by several DBMs together.
// exactRelation() settles that case.
bool fed_t::isSupersetEq(const int32_t* m, uint32_t dim) const {
    assertDimension(dim);
    for (const fdbm_t* node = ifedPtr->head(); node != nullptr; node = node->next)
        if (dbm_isSubsetEq(m, node->dbmt.getDBM(), dim)) return true;
    return false;
}

bool fed_t::operator<=(const dbm_t& d) const {
    assertDimension(d.getDimension());
    // The order of the two tests matters: an empty federation is inside an empty d as well, so it
    // must be accepted before an empty d is refused.
    if (isEmpty()) return true;
    if (d.isEmpty()) return false;
    return le(d.getDBM(), getDimension());
}

bool fed_t::operator>=(const dbm_t& d) const {
    assertDimension(d.getDimension());
    // Mirrors operator<=: an empty d is inside everything, the empty federation included, so it is
    // tested first.
    if (d.isEmpty()) return true;
    if (isEmpty()) return false;
    return isSupersetEq(d.getDBM(), getDimension());
}

// ---- Intersection and points ------------------------------------------------

bool fed_t::intersects(const fed_t& other) const {
    assertDimension(other.getDimension());
    if (other.isEmpty() || isEmpty()) return false;
    // Valid only after the emptiness test above, since an empty federation does not meet itself.
    if (ifedPtr == other.ifedPtr) return true;
    uint32_t dim = getDimension(), m = other.size();
    internal::Scratch<const int32_t*, LOCAL_MATRICES> others(m);
    // The matrix pointers are gathered once, so the inner loop runs over an array and does not
    // follow the list of other again for every DBM here.
    other.toArray(others.get());
    for (const fdbm_t* node = ifedPtr->head(); node != nullptr; node = node->next) {
        const int32_t* p = node->dbmt.getDBM();
        for (uint32_t l = 0; l < m; ++l)
            if (dbm_haveIntersection(p, others[l], dim)) return true;
    }
    return false;
}

bool fed_t::intersects(const int32_t* m, uint32_t dim) const {
    assertDimension(dim);
    // Unlike inclusion, this is exact DBM by DBM: a union meets m exactly when one of its members
    // does.
    for (const fdbm_t* node = ifedPtr->head(); node != nullptr; node = node->next)
        if (dbm_haveIntersection(node->dbmt.getDBM(), m, dim)) return true;
    return false;
}

bool fed_t::intersects(const dbm_t& d) const {
    assertDimension(d.getDimension());
    return !d.isEmpty() && intersects(d.getDBM(), getDimension());
}

bool dbm_t::intersects(const fed_t& f) const {
    assert(f.getDimension() == getDimension());
    if (isEmpty()) return false;
    uint32_t dim = getDimension();
    for (fed_t::const_iterator it = f.begin(); !it.null(); ++it)
        if (dbm_haveIntersection(it->getDBM(), getDBM(), dim)) return true;
    return false;
}

bool fed_t::contains(const int32_t* point, uint32_t dim) const {
    assertDimension(dim);
    for (const fdbm_t* node = ifedPtr->head(); node != nullptr; node = node->next)
        if (dbm_isPointIncluded(point, node->dbmt.getDBM(), dim)) return true;
    return false;
}

bool fed_t::contains(const double* point, uint32_t dim) const {
    assertDimension(dim);
    for (const fdbm_t* node = ifedPtr->head(); node != nullptr; node = node->next)
        if (dbm_isRealPointIncluded(point, node->dbmt.getDBM(), dim)) return true;
    return false;
}

// ---- Membership and shape -----------------------------------------------------

bool fed_t::has(const dbm_t& d) const {
    if (d.getDimension() != getDimension()) return false;
    // The empty zone counts as a member of any federation of its dimension, even of an empty one.
    // Otherwise one DBM must equal d: [0, 3] with [3, 6] does not have [0, 6].
    if (d.isEmpty()) return true;
    for (const fdbm_t* node = ifedPtr->head(); node != nullptr; node = node->next)
        if (node->dbmt == d) return true;
    return false;
}

bool fed_t::has(const int32_t* m, uint32_t dim) const {
    if (dim != getDimension()) return false;
    for (const fdbm_t* node = ifedPtr->head(); node != nullptr; node = node->next)
        if (node->dbmt == m) return true;
    return false;
}

// Compares the handle words, not the matrices, so an equal DBM held in another record is not
// found. has() is the test by value.
bool fed_t::hasSame(const dbm_t& d) const {
    for (const fdbm_t* node = ifedPtr->head(); node != nullptr; node = node->next)
        if (node->dbmt.getWord() == d.getWord()) return true;
    return false;
}

bool fed_t::isUnbounded() const {
    uint32_t dim = getDimension();
    for (const fdbm_t* node = ifedPtr->head(); node != nullptr; node = node->next)
        if (dbm_isUnbounded(node->dbmt.getDBM(), dim)) return true;
    return false;
}

bool fed_t::hasZero() const {
    for (const fdbm_t* node = ifedPtr->head(); node != nullptr; node = node->next)
        if (node->dbmt.hasZero()) return true;
    return false;
}

// Asks whether some DBM has a point that meets the constraint b on cell (i, j), not whether the
// whole federation lies within it.
bool fed_t::satisfies(uint32_t i, uint32_t j, encbound_t b) const {
    for (const fdbm_t* node = ifedPtr->head(); node != nullptr; node = node->next) {
        const dbm_t& p = node->dbmt;
        if (p.isEmpty()) continue;
        // The first test holds when the zone lies within b already. The second checks that the
        // opposite bound leaves room: for x1 >= 4, cell (0, 1) is <= -4. The bound <= 4 negates to
        // < -4, which sorts below it, so the point 4 qualifies; < 4 negates to <= -4, which does
        // not.
        if (p(i, j) <= b || encb_negate(b) < p(j, i)) return true;
    }
    return false;
}

bool fed_t::isConstrainedBy(uint32_t i, uint32_t j, encbound_t b) const {
    for (const fdbm_t* node = ifedPtr->head(); node != nullptr; node = node->next)
        if (node->dbmt.isConstrainedBy(i, j, b)) return true;
    return false;
}

}  // namespace dbm
