// Reductions: fewer DBMs for the same set of valuations.
//
// Every reduction here works on the record's list in place, even when other
// handles share the record: the union of the DBMs never changes, only the way
// it is cut. Nodes dropped go straight back to the node free list. On an
// allocation failure the list may be cut differently than before, but still
// holds the same valuations (nodes taken out for a while are put back).
#include <algorithm>
#include <vector>

#include "dbm/fed/fed.h"
#include "dbm/intersection.h"
#include "dbm/relation.h"

namespace dbm {

bool restricted_merge = true;

void fed_t::heuristicMergeReduce(bool restricted) { restricted_merge = restricted; }

// ---- Pair scan ----------------------------------------------------------------

// Returns: whether the cells a = P(i, j) and b = Q(j, i) leave a gap between
// the zones. The sum is non-strict when either term is, so zones that meet in
// a boundary point (x <= 3, x > 3) are not separated, while x < 3, x > 3 and
// x <= 3, x >= 4 are. Summed in 64 bits: two large finite bounds must not
// wrap.
static inline bool separates(int32_t a, int32_t b) {
    return a != ENCB_INF && b != ENCB_INF &&
           (int64_t)a + (int64_t)b - (int64_t)(a & b & 1) < (int64_t)ENCB_LEQ_ZERO;
}

// What one pass over the cells of two DBMs P and Q tells. The pass stops at
// the first separating pair of cells; the other fields are then
// meaningless.
struct PairScan {
    bool separated;     // a gap lies between the zones
    bool pInQ;          // P <= Q in every cell
    bool qInP;          // Q <= P in every cell
    bool equalCell;     // some cell (i, j) or (j, i) is equal in both
    uint32_t equalRows; // rows i in which both (i, j) and (j, i) are equal for some j < i
};

static PairScan scanPair(const int32_t* p, const int32_t* q, uint32_t dim) {
    PairScan s = {false, true, true, false, 0};
    for (uint32_t i = 1; i < dim; ++i) {
        bool rowPair = false;
        for (uint32_t j = 0; j < i; ++j) {
            const int32_t pij = p[i * dim + j], pji = p[j * dim + i];
            const int32_t qij = q[i * dim + j], qji = q[j * dim + i];
            if (separates(qij, pji) || separates(qji, pij)) {
                s.separated = true;
                return s;
            }
            s.pInQ = s.pInQ && pij <= qij && pji <= qji;
            s.qInP = s.qInP && qij <= pij && qji <= pji;
            const bool e1 = pij == qij, e2 = pji == qji;
            s.equalCell = s.equalCell || e1 || e2;
            rowPair = rowPair || (e1 && e2);
        }
        s.equalRows += rowPair ? 1 : 0;
    }
    return s;
}

// Unlinks the node that *link points at (the caller keeps it).
static inline fdbm_t* unlink(dbmlist_t& list, fdbm_t** link) noexcept {
    fdbm_t* node = *link;
    *link = node->next;
    node->next = nullptr;
    --list.size;
    return node;
}

// Releases the node that *link points at; *link then points at its successor.
static inline void drop(dbmlist_t& list, fdbm_t** link) noexcept {
    *link = (*link)->remove();
    --list.size;
}

// ---- dbmlist_t ------------------------------------------------------------------

void dbmlist_t::reduce(uint32_t dim) {
    if (size < 2) return;
    for (fdbm_t** aLink = &head; *aLink != nullptr;) {
        fdbm_t* a = *aLink;
        bool droppedA = false;
        for (fdbm_t** bLink = &a->next; *bLink != nullptr;) {
            const int rel = dbm_relation(a->dbmt.getDBM(), (*bLink)->dbmt.getDBM(), dim);
            if (rel & REL_SUPERSET) {
                drop(*this, bLink); // included or equal: the earlier one stays
            } else if (rel == REL_SUBSET) {
                drop(*this, aLink); // its successor takes its place
                droppedA = true;
                break;
            } else {
                bLink = &(*bLink)->next;
            }
        }
        if (!droppedA) aLink = &a->next;
    }
}

// Returns: whether the convex union hull of a and b (written into hull)
// holds no valuation outside a and b, or, from level 1 on, none outside the
// whole list: at level 1 a piece of hull - b - a counts as covered when a
// single other DBM includes it, at level 2 and above the other DBMs are
// subtracted.
static bool mergeIsExact(const dbmlist_t& list, const fdbm_t* a, const fdbm_t* b, uint32_t dim,
                         int level, dbm_t& hull) {
    hull = b->dbmt;
    hull += a->dbmt;
    fed_t rest(hull);
    rest -= b->dbmt;
    if (rest <= a->dbmt) return true;
    if (level == 0) return false;
    rest -= a->dbmt;
    for (const fdbm_t* h = list.head; h != nullptr && !rest.isEmpty(); h = h->next) {
        if (h == a || h == b) continue;
        if (level == 1)
            rest.removeIncludedIn(h->dbmt.getDBM(), dim);
        else
            rest -= h->dbmt;
    }
    return rest.isEmpty();
}

void dbmlist_t::mergeReduce(uint32_t dim, uint32_t skip, int level) {
    if (size < 2) return;
    fdbm_t** bLink = &head;
    for (uint32_t k = 0; k < skip && *bLink != nullptr; ++k) bLink = &(*bLink)->next;
    const bool restricted = level == 0 && restricted_merge;

    // Candidates B from bLink on; partners A from the head up to B.
    while (*bLink != nullptr) {
        fdbm_t* b = *bLink;
        fdbm_t** aLink = &head;
        bool droppedB = false;
        while (*aLink != b) {
            fdbm_t* a = *aLink;
            const PairScan s = scanPair(a->dbmt.getDBM(), b->dbmt.getDBM(), dim);
            if (s.separated) {
                aLink = &a->next;
                continue;
            }
            if (s.qInP) {
                drop(*this, bLink); // B's successor is the next candidate
                droppedB = true;
                break;
            }
            if (s.pInQ) {
                if (bLink == &a->next) bLink = aLink;
                drop(*this, aLink);
                continue;
            }
            const uint32_t shared = s.equalRows + (dim <= 2 ? 1 : 0);
            const bool attempt = restricted ? shared + 2 >= dim : shared != 0;
            dbm_t hull;
            if (attempt && mergeIsExact(*this, a, b, dim, level, hull)) {
                b->dbmt = hull;
                if (bLink == &a->next) bLink = aLink;
                drop(*this, aLink);
                aLink = &head; // B grew: every partner is worth a new look
                continue;
            }
            aLink = &a->next;
        }
        if (!droppedB) bLink = &b->next;
    }
}

// ---- fed_t ------------------------------------------------------------------------

fed_t& fed_t::mergeReduce() {
    ifedPtr->dbmList.mergeReduce(ifedPtr->dimension, 0, 0);
    return *this;
}

fed_t& fed_t::expensiveReduce() {
    dbmlist_t& list = ifedPtr->dbmList;
    if (list.size < 2) return *this;
    for (fdbm_t** link = &list.head; *link != nullptr;) {
        // q leaves the list for a while, so that *this is the union of the others.
        fdbm_t* q = unlink(list, link);
        bool coversRest = false, covered = false;
        try {
            coversRest = *this <= q->dbmt;
            covered = !coversRest && q->dbmt.isSubtractionEmpty(*this);
        } catch (...) {
            q->next = *link;
            *link = q;
            ++list.size;
            throw;
        }
        if (coversRest) {
            list.removeAll();
            list.push(q);
            break;
        }
        if (covered) {
            q->remove();
            if (list.size < 2) break;
            continue;
        }
        q->next = *link;
        *link = q;
        ++list.size;
        link = &q->next;
    }
    assertOK();
    return *this;
}

// One pass of the convex reduction around the DBM X at *xLink: the DBMs after
// X that X includes are dropped, those worth a hull around X move to the front
// of absorbed and widen hull. Returns true when X changed (it was dropped as
// included in a later DBM, or merged exactly with one): absorbed has then gone
// back to the end of the list and the pass must start again at *xLink.
static bool gatherAround(dbmlist_t& list, fdbm_t** xLink, dbmlist_t& absorbed, dbm_t& hull,
                         uint32_t dim) {
    fdbm_t* x = *xLink;
    hull = x->dbmt;
    for (fdbm_t** yLink = &x->next; *yLink != nullptr;) {
        fdbm_t* y = *yLink;
        const PairScan s = scanPair(x->dbmt.getDBM(), y->dbmt.getDBM(), dim);
        if (s.separated) {
            yLink = &y->next;
            continue;
        }
        if (s.pInQ) {
            drop(list, xLink);
            list.appendEnd(absorbed);
            return true;
        }
        if (s.qInP) {
            drop(list, yLink);
            continue;
        }
        bool absorb = s.equalCell;
        if (s.equalRows != 0 || dim <= 2) {
            dbm_t merged = x->dbmt;
            merged += y->dbmt;
            fed_t rest(merged);
            rest -= x->dbmt;
            rest -= y->dbmt;
            if (rest.isEmpty()) {
                x->dbmt = merged;
                drop(list, yLink);
                list.appendEnd(absorbed);
                return true;
            }
            absorb = true;
        }
        if (absorb) {
            hull += y->dbmt;
            absorbed.push(unlink(list, yLink));
        } else {
            yLink = &y->next;
        }
    }
    return false;
}

fed_t& fed_t::convexReduce() {
    dbmlist_t& list = ifedPtr->dbmList;
    if (list.size < 2) return *this;
    const uint32_t dim = ifedPtr->dimension;
    fed_t group(dim); // the DBMs absorbed around the current one
    dbmlist_t& g = group.ifedPtr->dbmList;

    try {
        fdbm_t** xLink = &list.head;
        while (*xLink != nullptr) {
            dbm_t hull;
            while (gatherAround(list, xLink, g, hull, dim)) {}
            fdbm_t* x = *xLink;
            if (g.isEmpty()) {
                xLink = &x->next;
                continue;
            }

            // The hull may hold further DBMs whole.
            for (fdbm_t** zLink = &x->next; *zLink != nullptr;) {
                if (dbm_isSubsetEq((*zLink)->dbmt.getDBM(), hull.getDBM(), dim))
                    g.push(unlink(list, zLink));
                else
                    zLink = &(*zLink)->next;
            }

            fed_t uncovered(hull);
            g.mergeReduce(dim, 0, 0);
            uncovered -= x->dbmt;
            uncovered -= group;
            if (uncovered.isEmpty()) {
                // X and the group fill the hull exactly.
                x->dbmt = hull;
                g.removeAll();
                if (list.size == 1) break;
                continue;
            }

            // hull - (hull - X - group) is X with the group, cut anew.
            fed_t recut(hull);
            uncovered.ifedPtr->dbmList.mergeReduce(dim, 0, 0);
            recut -= uncovered;
            dbmlist_t& e = recut.ifedPtr->dbmList;
            e.mergeReduce(dim, 0, 0);
            if (g.size < e.size) {
                fdbm_t* xCopy = fdbm_t::create(x->dbmt, nullptr);
                g.push(xCopy);
                group.expensiveReduce();
                if (g.head == xCopy) {
                    g.head = xCopy->remove();
                    --g.size;
                    xLink = &x->next;
                } else {
                    drop(list, xLink);
                }
                list.appendEnd(g);
            } else {
                // The recut replaces X and the whole group.
                drop(list, xLink);
                g.removeAll();
                list.appendEnd(e);
            }
        }
    } catch (...) {
        list.appendEnd(g);
        throw;
    }
    assertOK();
    return *this;
}

fed_t& fed_t::expensiveConvexReduce() {
    dbmlist_t& list = ifedPtr->dbmList;
    if (list.size < 2) return *this;
    const uint32_t dim = ifedPtr->dimension;
    const uint32_t n = list.size;

    dbm_t hull(dim);
    for (const fdbm_t* node = list.head; node != nullptr; node = node->next) hull += node->dbmt;
    fed_t outside(hull);
    outside -= *this;
    dbmlist_t& d = outside.ifedPtr->dbmList;
    if (d.size <= 5 * n) d.mergeReduce(dim, 0, 0);
    if (d.size <= n) {
        // Only with a few pieces outside is hull - outside worth building.
        fed_t inside(hull);
        inside -= outside;
        dbmlist_t& h = inside.ifedPtr->dbmList;
        if (h.size < 3 * (n + d.size)) {
            h.mergeReduce(dim, 0, 0);
            if (h.size < n) std::swap(list, h); // the old list goes with inside
        }
    }
    assertOK();
    return *this;
}

fed_t& fed_t::partitionReduce() {
    dbmlist_t& list = ifedPtr->dbmList;
    if (list.size < 2) return *this;
    if (list.size == 2) return convexReduce();
    const uint32_t dim = ifedPtr->dimension;
    std::vector<int32_t> scratch(dim * dim);
    fed_t result(dim), group(dim);
    dbmlist_t& r = result.ifedPtr->dbmList;
    dbmlist_t& p = group.ifedPtr->dbmList;

    try {
        while (list.head != nullptr) {
            // A group of transitively touching DBMs, grown at its end.
            p.push(unlink(list, &list.head));
            fdbm_t** tail = &p.head->next;
            for (const fdbm_t* e = p.head; e != nullptr; e = e->next) {
                for (fdbm_t** sLink = &list.head; *sLink != nullptr;) {
                    if (dbm_relaxedIntersection(scratch.data(), e->dbmt.getDBM(), (*sLink)->dbmt.getDBM(),
                                                dim)) {
                        fdbm_t* s = unlink(list, sLink);
                        *tail = s;
                        tail = &s->next;
                        ++p.size;
                    } else {
                        sLink = &(*sLink)->next;
                    }
                }
            }
            group.convexReduce();
            group.expensiveConvexReduce();
            r.append(p);
        }
    } catch (...) {
        list.appendEnd(p);
        list.appendEnd(r);
        throw;
    }
    std::swap(list, r);
    assertOK();
    return *this;
}

}  // namespace dbm
