/* Federations: the timed predecessor avoiding bad states, and the test of
 * inclusion in it.
 *
 * For one good DBM g and one bad DBM b, with gd = g↓ ∩ R and bd = b↓ ∩ R
 * (R the restriction, when given), the valuations that delay into g without
 * touching b on the way are gd when gd does not meet b, and otherwise
 *     (gd − bd) ∪ (((bd ∩ g) − b)↓ ∩ R):
 * those that can never reach b, and those that reach a point of g from which
 * b is still ahead. The predecessor of a federation is the union over its
 * DBMs g of the intersection over the bad DBMs b that gd meets. */
#include "dbm/fed/fed.h"

namespace dbm {

namespace {

/* Moves the DBMs of x behind those of f and merge-reduces only from the
 * first moved DBM on, so that the DBMs of f are not compared again. */
void appendReduced(fed_t& f, fed_t& x) {
    if (x.isEmpty()) return;
    const uint32_t before = f.size();
    f.appendEnd(x);
    f.ifed()->dbmList.mergeReduce(f.getDimension(), before, 0);
}

/* The past of d, intersected with restriction when it is given; may leave d
 * empty. */
void pastIn(dbm_t& d, const int32_t* restriction) {
    if (d.isEmpty()) return;
    d.ptr_down();
    if (restriction != nullptr) d &= restriction;
}

void pastIn(fed_t& f, const int32_t* restriction) {
    f.down();
    if (restriction != nullptr) f &= restriction;
}

/* The good DBM g lowered into the restriction: gd. */
dbm_t lowered(const dbm_t& g, const int32_t* restriction) {
    dbm_t gd(g);
    pastIn(gd, restriction);
    return gd;
}

}  // namespace

fed_t& fed_t::predt(const dbm_t& bad, const int32_t* restriction) {
    if (bad.isEmpty()) {
        pastIn(*this, restriction);
        return *this;
    }
    if (isEmpty()) return *this;
    const uint32_t dim = getDimension();
    dbm_t bd(bad);  /* lowered the first time some gd meets bad */
    bool bdLowered = false;
    fed_t result(dim);
    for (const fdbm_t* g = ifedPtr->dbmList.head; g != nullptr; g = g->next) {
        dbm_t gd = lowered(g->dbmt, restriction);
        fed_t piece(gd);
        if (gd.intersects(bad)) {
            if (!bdLowered) {
                pastIn(bd, restriction);
                bdLowered = true;
            }
            piece -= bd;
            fed_t x(bd);
            x &= g->dbmt;
            x -= bad;
            pastIn(x, restriction);
            appendReduced(piece, x);
        }
        appendReduced(result, piece);
    }
    *this = result;
    return *this;
}

fed_t& fed_t::predt(const int32_t* bad, uint32_t dim, const int32_t* restriction) {
    if (isEmpty()) return *this;
    dbm_t bd(dim);  /* made from bad and lowered the first time some gd meets it */
    fed_t result(dim);
    for (const fdbm_t* g = ifedPtr->dbmList.head; g != nullptr; g = g->next) {
        dbm_t gd = lowered(g->dbmt, restriction);
        fed_t piece(gd);
        if (gd.intersects(bad, dim)) {
            if (bd.isEmpty()) {
                bd.copyFrom(bad, dim);
                pastIn(bd, restriction);
            }
            piece -= bd;
            fed_t x(bd);
            x &= g->dbmt;
            x -= bad;
            pastIn(x, restriction);
            appendReduced(piece, x);
        }
        appendReduced(result, piece);
    }
    *this = result;
    return *this;
}

fed_t& fed_t::predt(const fed_t& bad, const int32_t* restriction) {
    if (ifedPtr == bad.ifedPtr) {
        setEmpty();
        return *this;
    }
    if (bad.size() == 1) return predt(bad.ifedPtr->dbmList.head->dbmt, restriction);
    if (bad.isEmpty()) {
        pastIn(*this, restriction);
        return *this;
    }
    if (isEmpty()) return *this;
    const uint32_t dim = getDimension();
    fed_t result(dim);
    for (const fdbm_t* g = ifedPtr->dbmList.head; g != nullptr; g = g->next) {
        dbm_t gd = lowered(g->dbmt, restriction);
        /* The piece of g against b: gd − bd, plus what reaches g ∩ bd − b. */
        auto pieceAgainst = [&](const dbm_t& b) {
            fed_t piece(gd);
            dbm_t bd = lowered(b, restriction);
            piece -= bd;
            bd &= g->dbmt;
            fed_t x = fed_t::subtract(bd, b);
            pastIn(x, restriction);
            appendReduced(piece, x);
            return piece;
        };
        const fdbm_t* b = bad.ifedPtr->dbmList.head;
        fed_t p = gd.intersects(b->dbmt) ? pieceAgainst(b->dbmt) : fed_t(gd);
        for (b = b->next; b != nullptr && !p.isEmpty(); b = b->next)
            if (gd.intersects(b->dbmt)) p &= pieceAgainst(b->dbmt);
        appendReduced(result, p);
    }
    *this = result;
    return *this;
}

bool fed_t::isIncludedInPredt(const fed_t& good, const fed_t& bad) const {
    if (isEmpty()) return true;
    if (good.isEmpty() || good.ifedPtr == bad.ifedPtr) return false;

    /* Each piece below is a superset of the predecessor; this federation must
     * be inside every one. The DBM-wise relation only proves inclusion (a
     * DBM covered by several DBMs together fails it), so where it does not,
     * the exact test decides. */
    auto inside = [this](const fed_t& piece) {
        return (relation(piece) & REL_SUBSET) != 0 || isSubtractionEmpty(piece);
    };
    fed_t gd(good);
    gd.down();
    const bool inPast = inside(gd);
    if (bad.isEmpty() || !inPast) return inPast;

    /* The part of good's past that reaches good avoiding b. */
    auto pieceAgainst = [&](const dbm_t& b) {
        dbm_t bd(b);
        bd.ptr_down();
        fed_t x(good);
        x &= bd;
        fed_t piece(gd);
        piece -= bd;
        if (!x.isEmpty()) {
            x -= b;
            x.down();
            piece.unionWith(x);
        }
        return piece;
    };
    const fdbm_t* b = bad.ifedPtr->dbmList.head;
    fed_t p = pieceAgainst(b->dbmt);
    if (b->next == nullptr) return isSubtractionEmpty(p);
    if (!inside(p)) return false;
    /* Inside every piece so far, so inside their intersection: only the
     * new piece needs a test until the last. */
    for (b = b->next; b != nullptr; b = b->next) {
        if (p.isEmpty()) return false;
        fed_t h = pieceAgainst(b->dbmt);
        if (!inside(h)) return false;
        p &= h;
    }
    return isSubtractionEmpty(p);
}

}  // namespace dbm
