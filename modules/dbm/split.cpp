/*
 * Classifies a constraint against a closed zone as true, false or undecided, and builds two
 * operations on that answer. Splitting cuts undecided zones into a part where the constraint holds
 * and one where its negation does. Constraining as decided replays one zone's answers onto
 * another. The matrix and dbm_t versions follow the same steps.
 */
#include "dbm/split.h"

#include <cstring>

#include "dbm/closure.h"

int dbm_decision(const int32_t* dbm, uint32_t dim, constraint_t c) {
    if (dbm[c.i * dim + c.j] <= c.bound) return 1;
    // xi - xj <= b meets the zone only if b + (xj - xi's bound) closes no negative cycle.
    const int32_t back = dbm[c.j * dim + c.i];
    // An infinite back cell puts no lower limit on xi - xj, so the constraint can't fail
    // everywhere. With xj - xi <= -5, the bound <= 3 sums to <= -2 and gives -1, < 5 sums to < 0
    // and also gives -1, while <= 5 sums to <= 0 and gives 0.
    if (back != ENCB_INF && encb_add(back, c.bound) < ENCB_LEQ_ZERO) return -1;
    return 0;
}

int dbm_splitBy(int32_t* dbm, uint32_t dim, constraint_t c, int32_t* other) {
    if (dbm_decision(dbm, dim, c) != 0) return 0;
    // The copy must come before the first constrain, which narrows dbm in place.
    std::memcpy(other, dbm, sizeof(int32_t) * dim * dim);
    // Neither closure can empty its matrix: the zone has valuations on both sides.
    dbm_constrain1(dbm, dim, c.i, c.j, c.bound);
    dbm_constrain1(other, dim, c.j, c.i, encb_negate(c.bound));
    return 1;
}

int dbm_constrainAsDecided(int32_t* dbm, uint32_t dim, const int32_t* piece, const constraint_t* cs, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k) {
        const constraint_t& c = cs[k];
        // Decisions come from piece, so narrowing dbm doesn't alter later ones.
        const int d = dbm_decision(piece, dim, c);
        if (d > 0 && !dbm_constrain1(dbm, dim, c.i, c.j, c.bound)) return 0;
        if (d < 0 && !dbm_constrain1(dbm, dim, c.j, c.i, encb_negate(c.bound))) return 0;
    }
    return 1;
}

namespace dbm {

void splitByConstraints(const dbm_t& zone, const constraint_t* cs, uint32_t n, std::vector<dbm_t>& out) {
    if (zone.isEmpty()) return;
    const size_t first = out.size();
    out.push_back(zone);
    const uint32_t dim = zone.getDimension();
    for (uint32_t k = 0; k < n; ++k) {
        const constraint_t& c = cs[k];
        // Pieces appended during this pass already decide c, so the fixed end skips them; the next
        // constraint visits them.
        const size_t end = out.size();
        for (size_t p = first; p < end; ++p) {
            if (dbm_decision(out[p].getDBM(), dim, c) != 0) continue;
            dbm_t fails = out[p];  // shares the record until constrained
            // Neither side empties: the piece has valuations on both.
            (void)out[p].constrain(c.i, c.j, c.bound);
            (void)fails.constrain(c.j, c.i, encb_negate(c.bound));
            // This may reallocate out, which is why pieces are reached by index.
            out.push_back(std::move(fails));
        }
    }
}

bool constrainAsDecided(dbm_t& zone, const dbm_t& piece, const constraint_t* cs, uint32_t n) {
    if (zone.isEmpty()) return false;
    // An empty piece satisfies both a constraint and its negation, so it gives no decision to
    // apply.
    if (piece.isEmpty()) return true;
    const uint32_t dim = zone.getDimension();
    const int32_t* p = piece.getDBM();
    for (uint32_t k = 0; k < n; ++k) {
        const constraint_t& c = cs[k];
        const int d = dbm_decision(p, dim, c);
        if (d > 0 && !zone.constrain(c.i, c.j, c.bound)) return false;
        if (d < 0 && !zone.constrain(c.j, c.i, encb_negate(c.bound))) return false;
    }
    return true;
}

}  // namespace dbm
