// dbm_t: lifecycle, copy on write, comparisons, whole values, intersection,
// convex union and constraining.
#include "dbm/dbm_t.h"
#include "dbm/internal/check.h"

#include "base/bitstring.h"
#include "base/intutils.h"
#include "dbm/allocator.h"
#include "dbm/closure.h"
#include "dbm/intersection.h"
#include "dbm/internal/scratch.h"
#include "dbm/relation.h"
#include "dbm/remap.h"
#include "dbm/shape.h"
#include "dbm/storage.h"
#include "hash/compute.h"

namespace dbm {

using internal::copyCells;
using internal::Scratch;

// ---- Lifecycle and storage ---------------------------------------------------

dbm_t::dbm_t(const int32_t* m, uint32_t dim) : idbmPtr(emptyWord(dim)) {
    copyCells(setNew(dim), m, dim * dim);
}

dbm_t& dbm_t::operator=(dbm_t&& o) noexcept {
    // Without this test a self-move would release the record first and then take up its address
    // again, with one reference too few.
    if (this != &o) {
        decRef();
        idbmPtr = o.idbmPtr;
        // The handle already holds o's former word here, so getDimension() gives o's old dimension
        // and o becomes the empty handle of that dimension.
        o.idbmPtr = emptyWord(getDimension());
    }
    return *this;
}

// The new record is obtained before the old one is released, so an exception from the allocator
// leaves the handle as it was. A matrix pointer read from this handle earlier may dangle
// afterwards; callers that still need the old cells hold them through a second handle.
int32_t* dbm_t::setNew(uint32_t dim) {
    idbm_t* r = dbm_new(dim);
    r->initHeader(dim);
    decRef();
    setRecord(r);
    return r->matrix;
}

int32_t* dbm_t::copyShared() {
    idbm_t* r = rec();
    uint32_t dim = r->getDimension();
    idbm_t* c = dbm_new(dim);
    c->initHeader(dim);
    copyCells(c->matrix, r->matrix, dim * dim);
    // No test for zero is needed: the gate calls this only when the count is above 1, so at least
    // one other holder remains (a count of 2 becomes 1).
    r->refCount--;
    setRecord(c);
    return c->matrix;
}

// The gate is used here just to obtain the pointer. The constant 0 from firstChange differs from
// NO_CHANGE, so a shared record is copied even if the caller ends up writing the same cells.
int32_t* dbm_t::ptr_makeWritable() {
    int32_t* w = nullptr;
    writeThrough(
        Cells::COPY, [&](int32_t* m) { w = m; }, [](const int32_t*) { return 0u; },
        [&](int32_t* m, uint32_t) { w = m; });
    return w;
}

void dbm_t::setDBM1() noexcept { *this = threadAllocator().dbm1; }

const uint32_t* dbm_t::getMinGraph(uint32_t* count) const noexcept {
    assert(!isEmpty());
    return rec()->getMinGraph(count);
}

// The dimension does not enter the hash of an empty handle, so empty handles of different
// dimensions hash alike although they compare unequal.
uint32_t dbm_t::hash(uint32_t seed) const noexcept {
    if (isEmpty()) return seed;
    uint32_t dim = getDimension();
    return hash_computeU32(reinterpret_cast<const uint32_t*>(rec()->matrix), dim * dim, seed);
}

bool dbm_t::OK() const noexcept {
    if (isEmpty()) return true;
    const idbm_t* r = rec();
    uint32_t dim = r->getDimension();
    return dim >= 1 && r->OK() && !dbm_isEmpty(r->matrix, dim) && dbm_isClosed(r->matrix, dim);
}

// Looks for an equal matrix in the thread's table. If there is none, this record is linked in, for
// all its holders at once; if there is one, only this handle moves to it and other holders of the
// old record keep theirs.
void dbm_t::ptr_intern() {
    KELVO_CHECK_ON_EXIT(*this);
    assert(!isEmpty());
    idbm_t* r = rec();
    if (r->isInterned()) return;
    uint32_t h = r->hash();
    // The lookup takes the info word along with the matrix, so dimension, hash bits and interned
    // flag are assembled before find is called.
    r->info = (r->info & INFO_DIM_MASK) | (h & INFO_HASH_MASK) | INFO_INTERNED;
    DBMTable& table = threadTable();
    idbm_t* c = table.find(r->matrix, r->info, h);
    if (c == nullptr) {
        table.link(r, h);
        return;
    }
    // The count is raised and the handle redirected by hand, without decRef, because r is still
    // needed below for its cached graph and its flag.
    c->refCount++;
    setRecord(c);
    // Both records hold the same matrix, so a minimal graph already computed for r is valid for c
    // and spares computing it again. This has to precede the release of r.
    if (c->minGraphCount == MINGRAPH_UNKNOWN && r->minGraphCount != MINGRAPH_UNKNOWN)
        r->copyMinGraphTo(c);
    // r was never linked into the table. If its other holders were left with the flag set, the
    // gate would later try to unlink it on a write.
    r->info &= ~INFO_INTERNED;
    if (--r->refCount == 0) r->remove();
}

// ---- Comparisons -----------------------------------------------------------

bool dbm_t::operator==(const dbm_t& o) const noexcept {
    // Equal words also settle two empty handles of one dimension: dimension 3 gives the word 7 on
    // both sides. After this test an empty side can only mean unequal.
    if (idbmPtr == o.idbmPtr) return true;
    if (isEmpty() || o.isEmpty()) return false;
    uint32_t dim = getDimension();
    return dim == o.getDimension() && base_areEqual(rec()->matrix, o.rec()->matrix, dim * dim);
}

bool dbm_t::operator==(const int32_t* m) const noexcept {
    if (isEmpty()) return false;
    uint32_t dim = getDimension();
    return base_areEqual(rec()->matrix, m, dim * dim);
}

bool dbm_t::operator<=(const dbm_t& o) const noexcept {
    if (idbmPtr == o.idbmPtr) return true;
    uint32_t dim = getDimension();
    // Dimensions are compared before emptiness, so an empty handle of dimension 2 is not included
    // in a DBM of dimension 3.
    if (dim != o.getDimension()) return false;
    if (isEmpty()) return true;
    if (o.isEmpty()) return false;
    return dbm_isSubsetEq(rec()->matrix, o.rec()->matrix, dim);
}

relation_t dbm_t::relation(const dbm_t& o) const noexcept {
    if (idbmPtr == o.idbmPtr) return REL_EQUAL;
    uint32_t dim = getDimension();
    if (dim != o.getDimension()) return REL_DIFFERENT;
    if (isEmpty()) return REL_SUBSET;
    if (o.isEmpty()) return REL_SUPERSET;
    return (relation_t)dbm_relation(rec()->matrix, o.rec()->matrix, dim);
}

bool dbm_t::operator<=(const int32_t* m) const noexcept {
    return isEmpty() || dbm_isSubsetEq(rec()->matrix, m, getDimension());
}

bool dbm_t::operator>=(const int32_t* m) const noexcept {
    return !isEmpty() && dbm_isSubsetEq(m, rec()->matrix, getDimension());
}

bool dbm_t::operator<(const int32_t* m) const noexcept {
    return isEmpty() || dbm_relation(rec()->matrix, m, getDimension()) == REL_SUBSET;
}

bool dbm_t::operator>(const int32_t* m) const noexcept {
    return !isEmpty() && dbm_relation(rec()->matrix, m, getDimension()) == REL_SUPERSET;
}

relation_t dbm_t::relation(const int32_t* m, uint32_t dim) const noexcept {
    if (dim != getDimension()) return REL_DIFFERENT;
    if (isEmpty()) return REL_SUBSET;
    return (relation_t)dbm_relation(rec()->matrix, m, dim);
}

// ---- Whole values --------------------------------------------------------------

int32_t* dbm_t::wholeValueTarget(int (*holds)(const int32_t*, uint32_t)) {
    uint32_t dim = getDimension();
    if (isEmpty()) {
        if (dim > 1) return setNew(dim);
        setDBM1();
        return nullptr;
    }
    // w stays null when the gate reports no change, which tells setInit and setZero that the
    // shared record already holds the value. A sole holder is not tested and gets its own matrix
    // to refill.
    int32_t* w = nullptr;
    writeThrough(
        Cells::OVERWRITE, [&](int32_t* m) { w = m; },
        [&](const int32_t* a) { return holds(a, dim) ? NO_CHANGE : 0; }, [&](int32_t* m, uint32_t) { w = m; });
    return w;
}

// Returns: whether every cell of the dim x dim matrix is ENCB_LEQ_ZERO.
static int isZeroMatrix(const int32_t* m, uint32_t dim) { return base_diff(m, dim * dim, ENCB_LEQ_ZERO) == 0; }

dbm_t& dbm_t::setInit() {
    KELVO_CHECK_ON_EXIT(*this);
    if (int32_t* m = wholeValueTarget(dbm_isEqualToInit)) dbm_init(m, getDimension());
    return *this;
}

dbm_t& dbm_t::setZero() {
    KELVO_CHECK_ON_EXIT(*this);
    const uint32_t dim = getDimension();
    if (int32_t* m = wholeValueTarget(isZeroMatrix)) base_fill(m, dim * dim, ENCB_LEQ_ZERO);
    return *this;
}

dbm_t& dbm_t::copyFrom(const int32_t* m, uint32_t dim) {
    KELVO_CHECK_ON_EXIT(*this);
    if (!isEmpty() && getDimension() == dim) {
        if (base_areEqual(rec()->matrix, m, dim * dim)) return *this;
        // The defaulted second parameter lets one lambda serve both as inPlace, called with the
        // matrix, and as fromChange, called with a position that a full overwrite does not need.
        auto write = [&](int32_t* w, uint32_t = 0) { copyCells(w, m, dim * dim); };
        writeThrough(Cells::OVERWRITE, write, [](const int32_t*) { return 0u; }, write);
        return *this;
    }
    copyCells(setNew(dim), m, dim * dim);
    return *this;
}

void dbm_t::copyTo(int32_t* out, uint32_t dim) const noexcept {
    if (isEmpty())
        out[0] = -1;
    else
        copyCells(out, rec()->matrix, dim * dim);
}

dbm_t dbm_t::makeUnbounded(const int32_t* low, uint32_t dim) {
    dbm_t d(dim);
    int32_t* m = d.setNew(dim);
    if (dim == 0) return d;
    m[0] = ENCB_LEQ_ZERO;
    // Row 0 bounds -xi, so xi > low[i] is stored as -xi < -low[i]: for low[i] = 3 the cell is
    // encb_make(-3, 1) = -6.
    for (uint32_t i = 1; i < dim; ++i)
        m[i] = low[i] == BOUND_NONE ? ENCB_LEQ_ZERO : encb_make(-low[i], 1);
    // Apart from the diagonal, rows 1 and up hold no finite bound. No path through another clock
    // can then tighten a cell, and the matrix is closed as written.
    for (uint32_t i = 1; i < dim; ++i) {
        int32_t* row = m + i * dim;
        for (uint32_t j = 0; j < dim; ++j) row[j] = ENCB_INF;
        row[i] = ENCB_LEQ_ZERO;
    }
    return d;
}

void dbm_t::changeClocks(const uint32_t* target, uint32_t newDim) {
    KELVO_CHECK_ON_EXIT(*this);
    if (isEmpty()) {
        setEmptyWord(newDim);
        return;
    }
    if (newDim <= 1) {
        setDBM1();
        return;
    }
    // The second handle keeps the source record alive, since setNew drops this handle's reference
    // before dbm_updateDBM reads the old cells.
    dbm_t old(*this);
    dbm_updateDBM(setNew(newDim), old.rec()->matrix, newDim, old.getDimension(),
                  reinterpret_cast<const int32_t*>(target));
}

void dbm_t::resize(const uint32_t* srcBits, const uint32_t* dstBits, uint32_t bitSize, uint32_t* table) {
    KELVO_CHECK_ON_EXIT(*this);
    if (base_areEqual(reinterpret_cast<const int32_t*>(srcBits), reinterpret_cast<const int32_t*>(dstBits),
                      bitSize))
        return;
    uint32_t newDim = bits_count(dstBits, bitSize);
    if (isEmpty()) {
        base_bits2indexTable(dstBits, bitSize, table);
        setEmptyWord(newDim);
        return;
    }
    // With the reference clock alone left, a non-empty zone has a single possible result, the
    // shared DBM of dimension 1.
    if (newDim <= 1) {
        setDBM1();
        table[0] = 0;
        return;
    }
    // As in changeClocks, old keeps the source matrix readable after setNew has released this
    // handle's reference.
    dbm_t old(*this);
    dbm_shrinkExpand(old.rec()->matrix, setNew(newDim), old.getDimension(), srcBits, dstBits, bitSize,
                     table);
}

// ---- Intersection and convex union ---------------------------------------------

bool dbm_t::ptr_intersectionIsArg(const int32_t* m, uint32_t dim) {
    KELVO_CHECK_ON_EXIT(*this);
    assert(!isEmpty() && dim == getDimension());
    // A shared record is compared with m first: a subset or an equal one
    // stays, a strict superset is left for the caller to replace by m, and
    // one that m cannot meet is dropped without a copy.
    bool isArg = false, disjoint = false;
    // Serves a sole holder and a fresh copy alike. For a sole holder no relation is computed
    // beforehand, so even a strict superset of m is intersected in place and the function returns
    // false.
    auto intersect = [&](int32_t* w, uint32_t = 0) {
        if (!dbm_intersection(w, m, dim)) setEmpty();
    };
    writeThrough(Cells::COPY, intersect,
                 [&](const int32_t* a) {
                     switch (dbm_relation(a, m, dim)) {
                         case REL_SUPERSET:
                             isArg = true;
                             return NO_CHANGE;
                         case REL_SUBSET:
                         case REL_EQUAL:
                             return NO_CHANGE;
                         default:
                             // A negative answer from dbm_mayIntersect settles that the zones are
                             // disjoint. A positive one does not prove that they meet, so the copy
                             // still goes through dbm_intersection, which can empty it.
                             disjoint = !dbm_mayIntersect(a, m, dim);
                             return disjoint ? NO_CHANGE : 0;
                     }
                 },
                 intersect);
    // The comparison step only reads and sets flags; the handle is emptied once the gate has
    // returned.
    if (disjoint) setEmpty();
    return isArg;
}

dbm_t& dbm_t::operator&=(const dbm_t& o) {
    KELVO_CHECK_ON_EXIT(*this);
    assert(o.getDimension() == getDimension());
    if (isEmpty() || idbmPtr == o.idbmPtr) return *this;
    if (o.isEmpty()) {
        setEmpty();
        return *this;
    }
    assert(o.getDimension() == getDimension());
    if (ptr_intersectionIsArg(o.rec()->matrix, getDimension())) *this = o;
    return *this;
}

dbm_t& dbm_t::operator&=(const int32_t* m) {
    KELVO_CHECK_ON_EXIT(*this);
    if (isEmpty()) return *this;
    uint32_t dim = getDimension();
    if (ptr_intersectionIsArg(m, dim)) copyCells(setNew(dim), m, dim * dim);
    return *this;
}

void dbm_t::ptr_convexUnion(const int32_t* m, uint32_t dim) {
    KELVO_CHECK_ON_EXIT(*this);
    assert(!isEmpty() && dim == getDimension());
    // Cells 0 and dim * dim - 1 are the first and last diagonal cells, equal in both closed
    // matrices, so the scans skip them. For dimension 3 they cover 1 to 7; for dimension 1 they
    // cover nothing.
    const uint32_t last = dim * dim - 1;
    writeThrough(
        Cells::COPY, [&](int32_t* w) { dbm_convexUnion(w, m, dim); },
        [&](const int32_t* a) {
            for (uint32_t k = 1; k < last; ++k)
                if (a[k] < m[k]) return k;
            return NO_CHANGE;
        },
        [&](int32_t* w, uint32_t k) {
            // Cells before k were found to be no smaller than those of m, so the maximum resumes
            // at k. The cell-wise maximum of two closed matrices is closed, and no closure
            // follows.
            for (; k < last; ++k)
                if (w[k] < m[k]) w[k] = m[k];
        });
}

dbm_t& dbm_t::operator+=(const dbm_t& o) {
    KELVO_CHECK_ON_EXIT(*this);
    assert(o.getDimension() == getDimension());
    if (o.isEmpty() || idbmPtr == o.idbmPtr) return *this;
    if (isEmpty()) {
        *this = o;
        return *this;
    }
    assert(o.getDimension() == getDimension());
    ptr_convexUnion(o.rec()->matrix, getDimension());
    return *this;
}

dbm_t& dbm_t::operator+=(const int32_t* m) {
    KELVO_CHECK_ON_EXIT(*this);
    if (isEmpty())
        copyFrom(m, getDimension());
    else
        ptr_convexUnion(m, getDimension());
    return *this;
}

// ---- Constraining ------------------------------------------------------------------

bool dbm_t::ptr_constrain(uint32_t i, uint32_t j, encbound_t b) {
    KELVO_CHECK_ON_EXIT(*this);
    assert(!isEmpty());
    uint32_t dim = getDimension();
    const int32_t* a = rec()->matrix;
    // A bound no tighter than the present cell changes nothing, and the record stays shared: x1 <=
    // 5 is 11, which does not cut a cell holding 7 (x1 <= 3).
    if (b >= a[i * dim + j]) return true;
    // The new bound and the opposite cell exclude each other. For x1 < 2, b is 4 and its negation
    // -3; if cell (0, 1) is -3 (x1 >= 2), then -3 >= -3 and the zone is empty.
    if (encb_negate(b) >= a[j * dim + i]) {
        setEmpty();
        return false;
    }
    int32_t* w = ptr_makeWritable();
    w[i * dim + j] = b;
    // In a closed matrix, tightening cell (i, j) can cause emptiness only against cell (j, i),
    // which was tested above, so the result needs no emptiness check.
    dbm_closeij(w, dim, i, j);
    return true;
}

bool dbm_t::ptr_constrain(uint32_t k, int32_t value) {
    KELVO_CHECK_ON_EXIT(*this);
    assert(!isEmpty());
    uint32_t dim = getDimension();
    const int32_t* a = rec()->matrix;
    encbound_t u = encb_make(value, 0);   // xk <= value
    encbound_t l = encb_make(-value, 0);  // -xk <= -value
    encbound_t ck0 = a[k * dim], c0k = a[k];
    if (ck0 <= u && c0k <= l) return true;
    // The tighter of old and new bound is kept on each side, so a contradiction shows in u and l
    // alone. For value 4, u is 9 and l is -7; with xk < 3 already in the zone u becomes 6, its
    // negation -5 is >= -7, and the handle is emptied before any copy.
    if (ck0 < u) u = ck0;
    if (c0k < l) l = c0k;
    if (encb_negate(u) >= l) {
        setEmpty();
        return false;
    }
    int32_t* w = ptr_makeWritable();
    w[k * dim] = u;
    w[k] = l;
    // Both changed cells join clocks 0 and k, so any path that gets shorter runs through these
    // two, and closing over them restores the whole matrix.
    if (!dbm_close1(w, dim, 0) || !dbm_close1(w, dim, k)) {
        setEmpty();
        return false;
    }
    return true;
}

static uint32_t clockOf(const uint32_t* table, uint32_t c) { return table != nullptr ? table[c] : c; }

bool dbm_t::ptr_constrain(const constraint_t* cs, uint32_t n) { return ptr_constrain(nullptr, cs, n); }

// A shared record is tested against the list first, so that a list that
// changes nothing, or one constraint that contradicts it, takes no copy. The
// copy then takes the tightening constraints in list order, a single one
// closed with dbm_closeij, several with one dbm_closex over their clocks.
bool dbm_t::ptr_constrain(const uint32_t* table, const constraint_t* cs, uint32_t n) {
    KELVO_CHECK_ON_EXIT(*this);
    const uint32_t dim = getDimension();
    uint32_t tightening = 0;
    bool contradicts = false;
    writeThrough(
        Cells::COPY,
        [&](int32_t* m) {
            bool nonEmpty = table != nullptr ? dbm_constrainIndexedN(m, dim, table, cs, n)
                                             : dbm_constrainN(m, dim, cs, n);
            if (!nonEmpty) setEmpty();
        },
        [&](const int32_t* a) {
            uint32_t first = NO_CHANGE;
            for (uint32_t c = 0; c < n; ++c) {
                uint32_t i = clockOf(table, cs[c].i), j = clockOf(table, cs[c].j);
                // Each constraint is compared with the unchanged shared cells, one at a time. Two
                // that contradict only each other, such as x1 <= 3 and x1 >= 5 on a zone 0 <= x1
                // <= 10, pass here and are caught by dbm_closex on the copy.
                if (cs[c].bound < a[i * dim + j]) {
                    if (encb_negate(cs[c].bound) >= a[j * dim + i]) {
                        contradicts = true;
                        return NO_CHANGE;
                    }
                    if (tightening++ == 0) first = c;
                }
            }
            return first;
        },
        [&](int32_t* w, uint32_t first) {
            // The lone constraint was already checked against its opposite cell, so the zone stays
            // non-empty and the closure result is not tested.
            if (tightening == 1) {
                const constraint_t& c = cs[first];
                uint32_t i = clockOf(table, c.i), j = clockOf(table, c.j);
                w[i * dim + j] = c.bound;
                dbm_closeij(w, dim, i, j);
                return;
            }
            uint32_t words = bits_words(dim);
            Scratch<uint32_t> touched(words);
            bits_clear(touched.get(), words);
            for (uint32_t t = first; t < n; ++t) {
                const constraint_t& c = cs[t];
                uint32_t i = clockOf(table, c.i), j = clockOf(table, c.j);
                // The comparison is with w, not the shared cells, because an earlier entry may
                // have tightened the same cell: after x1 <= 5 (11), x1 <= 7 (15) is skipped even
                // if both cut the original zone.
                if (c.bound < w[i * dim + j]) {
                    w[i * dim + j] = c.bound;
                    // Both ends of a changed cell are marked, since dbm_closex closes over the
                    // marked clocks only.
                    bits_set(touched.get(), i);
                    bits_set(touched.get(), j);
                }
            }
            if (!dbm_closex(w, dim, touched.get())) setEmpty();
        });
    if (contradicts) setEmpty();
    return !isEmpty();
}

}  // namespace dbm
