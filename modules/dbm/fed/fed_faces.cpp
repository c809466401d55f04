// The boundary faces of a federation: where its DBMs reach their non-strict
// upper (or lower) bounds, outside the others' interiors.
#include "dbm/fed/fed.h"

namespace dbm {

// The faces of fed at its non-strict upper bounds (upper) or lower bounds.
static fed_t boundaryFaces(const fed_t& fed, bool upper) {
    if (fed.isEmpty()) return fed;
    const uint32_t dim = fed.getDimension();
    fed_t faces(dim);
    if (dim < 2) return faces;
    dbmlist_t& r = faces.ifed()->dbmList;

    for (const dbm_t& d : fed) {
        // The faces of d, in clock order; only they are merge candidates.
        fed_t pieces(dim);
        dbmlist_t& p = pieces.ifed()->dbmList;
        fdbm_t** tail = &p.head;
        for (uint32_t i = 1; i < dim; ++i) {
            // ENCB_INF is strict, so unbounded clocks give no face.
            const int32_t b = upper ? d(i, 0) : d(0, i);
            if (encb_isStrict(b)) continue;
            dbm_t face = d;
            // xi >= its upper bound, or xi <= its lower bound
            const bool nonEmpty = upper ? face.ptr_constrain(0, i, 2 - b) : face.ptr_constrain(i, 0, 2 - b);
            if (!nonEmpty) continue;
            fdbm_t* node = fdbm_t::create(face, nullptr);
            *tail = node;
            tail = &node->next;
            ++p.size;
        }
        const uint32_t before = r.size;
        r.appendEnd(p);
        r.mergeReduce(dim, before, 0);
    }

    // A face inside another DBM (with its own bound on that side made strict)
    // is no boundary of the union.
    if (fed.size() > 1) {
        for (const dbm_t& d : fed) {
            if (faces.isEmpty()) break;
            dbm_t open = d;
            if (upper)
                open.ptr_tightenUp();
            else
                open.ptr_tightenDown();
            faces -= open;
        }
    }
    return faces;
}

fed_t fed_t::toUpperBounds() const { return boundaryFaces(*this, true); }

fed_t fed_t::toLowerBounds() const { return boundaryFaces(*this, false); }

}  // namespace dbm
