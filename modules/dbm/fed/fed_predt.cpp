// Federations: the timed predecessor avoiding bad states, and the test of
// inclusion in it.
//
// For one good DBM g and one bad DBM b, with gd = g↓ ∩ R and bd = b↓ ∩ R
// (R the restriction, when given), the valuations that delay into g without
// touching b on the way are gd when gd does not meet b, and otherwise
//     (gd − bd) ∪ (((bd ∩ g) − b)↓ ∩ R):
// those that can never reach b, and those that reach a point of g from which
// b is still ahead. The predecessor of a federation is the union over its
// DBMs g of the intersection over the bad DBMs b that gd meets.
#include "dbm/fed/fed.h"

namespace dbm {

namespace {

// Moves the DBMs of x behind those of f and merge-reduces only from the
// first moved DBM on, so that the DBMs of f are not compared again.
void appendReduced(fed_t& f, fed_t& x) {
    if (x.isEmpty()) return;
    const uint32_t before = f.size();
    f.appendEnd(x);
    f.ifed()->dbmList.mergeReduce(f.getDimension(), before, 0);
}

// The past of d, intersected with restriction when it is given; may leave d
// empty.
void pastIn(dbm_t& d, const int32_t* restriction) {
    if (d.isEmpty()) return;
    d.ptr_down();
    if (restriction != nullptr) d &= restriction;
}

void pastIn(fed_t& f, const int32_t* restriction) {
    f.down();
    if (restriction != nullptr) f &= restriction;
}

// d lowered into the restriction: gd for a good DBM, bd for a bad one.
dbm_t lowered(const dbm_t& d, const int32_t* restriction) {
    dbm_t low(d);
    pastIn(low, restriction);
    return low;
}

// The bad DBM as a dbm_t or as its matrix: whether gd meets it, and a handle
// of it.
bool meets(const dbm_t& gd, const dbm_t& bad, uint32_t) { return gd.intersects(bad); }
bool meets(const dbm_t& gd, const int32_t* bad, uint32_t dim) { return gd.intersects(bad, dim); }

dbm_t handleOf(const dbm_t& bad, uint32_t) { return bad; }
dbm_t handleOf(const int32_t* bad, uint32_t dim) { return dbm_t(bad, dim); }

// The piece of the good DBM g against a bad DBM that gd meets, given as a
// dbm_t or as its matrix, with bd the bad DBM lowered into the restriction:
// gd − bd, plus the past in the restriction of (bd ∩ g) − bad. bd is taken
// by value: intersected with g in place when it is the only holder.
template <class Bad>
fed_t pieceAgainst(const dbm_t& gd, const dbm_t& g, dbm_t bd, const Bad& bad, const int32_t* restriction) {
    fed_t piece(gd);
    piece -= bd;
    bd &= g;
    fed_t x = fed_t::subtract(bd, bad);
    pastIn(x, restriction);
    appendReduced(piece, x);
    return piece;
}

// The predecessor of the DBMs of f avoiding one non-empty bad DBM (a dbm_t
// or its matrix), of dimension dim. The bad DBM is lowered once, the first
// time some gd meets it. bad may be a DBM of f's own list: f is not changed
// here. Preconditions (not checked): f is not empty.
template <class Bad>
fed_t predtAgainst(const fed_t& f, const Bad& bad, uint32_t dim, const int32_t* restriction) {
    dbm_t bd(dim);
    bool bdLowered = false;
    auto loweredBad = [&]() -> const dbm_t& {
        if (!bdLowered) {
            bd = lowered(handleOf(bad, dim), restriction);
            bdLowered = true;
        }
        return bd;
    };
    fed_t result(dim);
    for (const dbm_t& g : f) {
        dbm_t gd = lowered(g, restriction);
        fed_t piece = meets(gd, bad, dim) ? pieceAgainst(gd, g, loweredBad(), bad, restriction) : fed_t(gd);
        appendReduced(result, piece);
    }
    return result;
}

}  // namespace

fed_t& fed_t::predt(const dbm_t& bad, const int32_t* restriction) {
    assertDimension(bad.getDimension());
    if (bad.isEmpty()) {
        pastIn(*this, restriction);
        return *this;
    }
    if (isEmpty()) return *this;
    *this = predtAgainst(*this, bad, getDimension(), restriction);
    return *this;
}

fed_t& fed_t::predt(const int32_t* bad, uint32_t dim, const int32_t* restriction) {
    if (isEmpty()) return *this;
    *this = predtAgainst(*this, bad, dim, restriction);
    return *this;
}

fed_t& fed_t::predt(const fed_t& bad, const int32_t* restriction) {
    assertDimension(bad.getDimension());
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
        auto against = [&](const dbm_t& b) {
            return pieceAgainst(gd, g->dbmt, lowered(b, restriction), b, restriction);
        };
        const fdbm_t* b = bad.ifedPtr->dbmList.head;
        fed_t p = gd.intersects(b->dbmt) ? against(b->dbmt) : fed_t(gd);
        for (b = b->next; b != nullptr && !p.isEmpty(); b = b->next)
            if (gd.intersects(b->dbmt)) p &= against(b->dbmt);
        appendReduced(result, p);
    }
    *this = result;
    return *this;
}

bool fed_t::isIncludedInPredt(const fed_t& good, const fed_t& bad) const {
    assertDimension(good.getDimension());
    assertDimension(bad.getDimension());
    if (isEmpty()) return true;
    if (good.isEmpty() || good.ifedPtr == bad.ifedPtr) return false;

    // Each piece below is a superset of the predecessor; this federation must
    // be inside every one. The DBM-wise relation only proves inclusion (a
    // DBM covered by several DBMs together fails it), so where it does not,
    // the exact test decides.
    auto inside = [this](const fed_t& piece) {
        return (relation(piece) & REL_SUBSET) != 0 || isSubtractionEmpty(piece);
    };
    fed_t gd(good);
    gd.down();
    const bool inPast = inside(gd);
    if (bad.isEmpty() || !inPast) return inPast;

    // The part of good's past that reaches good avoiding b.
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
    // Inside every piece so far, so inside their intersection: only the
    // new piece needs a test until the last.
    for (b = b->next; b != nullptr; b = b->next) {
        if (p.isEmpty()) return false;
        fed_t h = pieceAgainst(b->dbmt);
        if (!inside(h)) return false;
        p &= h;
    }
    return isSubtractionEmpty(p);
}

}  // namespace dbm
