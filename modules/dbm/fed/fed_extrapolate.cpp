// Split extrapolation: max-bounds extrapolation that never carries a DBM
// across one of a set of given constraints.
#include <algorithm>
#include <cassert>
#include <iterator>
#include <vector>

#include "dbm/extrapolation.h"
#include "dbm/fed/fed.h"
#include "dbm/fed/internal/split.h"

namespace dbm {

bool meetsConstraint(const int32_t* m, uint32_t dim, const constraint_t& c) noexcept {
    return m[c.i * dim + c.j] <= c.bound || encb_negate(c.bound) < m[c.j * dim + c.i];
}

constraint_t sat_collect(const fdbm_t* node, const constraint_t& c) noexcept {
    const dbm_t& d = node->dbmt;
    if (!d.isEmpty() && meetsConstraint(d.getDBM(), d.getDimension(), c)) return c;
    return complementOf(c);
}

void sat_assert(fdbm_t* node, const constraint_t& c) {
    if (!node->dbmt.isEmpty()) (void)node->dbmt.ptr_constrain(c.i, c.j, c.bound);
}

void fed_t::splitExtrapolate(const constraint_t* first, const constraint_t* last, const int32_t* max) {
    if (isEmpty()) return;
    makeWritable();
    dbmlist_t& list = ifedPtr->dbmList;
    const uint32_t dim = ifedPtr->dimension;

    // Cut every DBM that lies on both sides of a constraint; the pieces are
    // cut again by the constraints that follow.
    for (const constraint_t* c = first; c != last; ++c) {
        const constraint_t other = complementOf(*c);
        for (fdbm_t* node = list.head; node != nullptr; node = node->next) {
            if (node->dbmt.isEmpty()) continue;
            const int32_t* m = node->dbmt.getDBM();
            if (!meetsConstraint(m, dim, *c) || !meetsConstraint(m, dim, other)) continue;
            // Both sides are non-empty, so neither constraint can empty its piece.
            fdbm_t* piece = fdbm_t::create(node->dbmt, node->next);
            node->next = piece;
            ++list.size;
            const bool pieceLeft = piece->dbmt.ptr_constrain(c->i, c->j, c->bound);
            const bool nodeLeft = node->dbmt.ptr_constrain(other.i, other.j, other.bound);
            assert(pieceLeft && nodeLeft);
            (void)pieceLeft;
            (void)nodeLeft;
            node = piece;
        }
    }

    // Extrapolate each DBM, then pull it back to its side of every constraint.
    // The extrapolated DBM includes the old one, which satisfies each side
    // collected, so none of them can empty it.
    std::vector<constraint_t> sides;
    sides.reserve(last - first);
    for (fdbm_t* node = list.head; node != nullptr; node = node->next) {
        sides.clear();
        std::transform(first, last, std::back_inserter(sides),
                       [node](const constraint_t& c) { return sat_collect(node, c); });
        if (node->dbmt.isEmpty()) continue;
        dbm_extrapolateMaxBounds(node->dbmt.ptr_makeWritable(), dim, max);
        // Asserted last collected first.
        std::for_each(sides.rbegin(), sides.rend(), [node](const constraint_t& c) { sat_assert(node, c); });
    }

    list.mergeReduce(dim, 0, 0);
    assertOK();
}

}  // namespace dbm
