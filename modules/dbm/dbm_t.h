// dbm_t: the value type that holds one DBM in shared, copy-on-write storage.
//
// A handle is one word. An even word points at a storage record
// (dbm/idbm.h) of which the handle holds one reference; an odd word
// (dim << 1) | 1 is the empty handle, the empty DBM of dimension dim, which
// owns nothing. A handle that holds a record always holds a closed, non-empty
// DBM (encoding in dbm/constraints.h); an operation whose result is empty
// releases the record and leaves the empty handle of the same dimension.
// Copying a handle adds one reference; the default handle is the empty DBM of
// dimension 1.
//
// Copy on write. Every change goes through one gate (the private
// writeThrough, of which ptr_makeWritable is the unconditional form): a sole
// holder writes its record in place (unlinking it from the interning table
// first); a holder of a shared record takes a private copy. The mutators
// below first test whether they would change a cell at all, and on a shared
// record take the copy only when they would, so that an operation that leaves
// the DBM as it is keeps the same record, reference count, interned state and
// minimal-graph cache. Their results equal those of the raw-matrix functions
// they name on a private copy.
//
// Two kinds of operations. Those named ptr_* require a handle that holds a
// record (not checked; debug builds assert). The others accept the empty
// handle too. Raw-matrix arguments (const int32_t*) are dim * dim encoded
// bounds, closed and non-empty, of the handle's dimension unless a dimension
// is passed with them; clock indices are below the dimension. None of this
// is checked. Shifting bounds by values (update*, ptr_update*) is not checked
// for overflow of the encoded range. Clocks are never negative: the resets
// (updateValue, updateIncrement, update and their ptr_ forms) require that
// the result lets no clock be negative, v >= 0 for xk := v and
// dbm_updateKeepsNonNegative (dbm/update.h) for xk := xj + v; builds with
// assertions on assert it, others write the invalid matrix.
//
// No operation here interns: a record written by any of them is private until
// ptr_intern. The only exceptions thrown are the allocator's (dbm/allocator.h)
// and std::out_of_range from getValuation.
#ifndef KELVO_DBM_DBM_T_H
#define KELVO_DBM_DBM_T_H

#include <cassert>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "base/export.h"
#include "dbm/clock_accessor.h"
#include "dbm/constraints.h"
#include "dbm/idbm.h"
#include "dbm/valuation.h"

namespace dbm {

class fed_t;

class KELVO_API dbm_t {
public:
    // ---- Lifecycle ---------------------------------------------------------

    // The empty handle of dimension 1.
    dbm_t() noexcept : idbmPtr(emptyWord(1)) {}
    // The empty handle of dimension dim.
    explicit dbm_t(uint32_t dim) noexcept : idbmPtr(emptyWord(dim)) {}

    // A new private record holding a copy of the dim * dim matrix m.
    dbm_t(const int32_t* m, uint32_t dim);

    dbm_t(const dbm_t& o) noexcept : idbmPtr(o.idbmPtr) { incRef(); }
    // Leaves o as the empty handle of its dimension.
    dbm_t(dbm_t&& o) noexcept : idbmPtr(o.idbmPtr) { o.idbmPtr = emptyWord(getDimension()); }
    ~dbm_t() { decRef(); }

    // Shares o's record; the new reference is taken before the old one is
    // released, so self-assignment is safe.
    dbm_t& operator=(const dbm_t& o) noexcept {
        o.incRef();
        decRef();
        idbmPtr = o.idbmPtr;
        return *this;
    }
    dbm_t& operator=(dbm_t&& o) noexcept;

    // copyFrom(m, getDimension()).
    dbm_t& operator=(const int32_t* m) { return copyFrom(m, getDimension()); }

    // ---- Access ------------------------------------------------------------

    // Returns: the dimension (clocks plus the reference clock).
    uint32_t getDimension() const noexcept {
        return isEmpty() ? (uint32_t)(idbmPtr >> 1) : rec()->getDimension();
    }

    // Returns: whether this is the empty handle (no record).
    [[nodiscard]] bool isEmpty() const noexcept { return (idbmPtr & 1) != 0; }

    // Returns: the handle word: the record's address or (dim << 1) | 1. Two
    // handles have the same word exactly when they share a record or are
    // empty handles of one dimension.
    uintptr_t getWord() const noexcept { return idbmPtr; }

    // Returns: the record, or null for the empty handle.
    idbm_t* getRecord() const noexcept { return isEmpty() ? nullptr : rec(); }

    // Returns: the matrix to read, or null for the empty handle.
    const int32_t* getDBM() const noexcept { return isEmpty() ? nullptr : rec()->matrix; }
    const int32_t* operator()() const noexcept { return getDBM(); }

    // Returns: cell (i, j). Preconditions (asserted): the handle holds a record.
    int32_t operator()(uint32_t i, uint32_t j) const noexcept {
        assert(!isEmpty());
        return rec()->matrix[i * rec()->getDimension() + j];
    }

    // Returns: the minimal constraint graph of the record (computed on first
    // use and cached in the record, even when it is shared or interned);
    // *count receives its number of constraints.
    // Preconditions (asserted): the handle holds a record.
    const uint32_t* getMinGraph(uint32_t* count) const noexcept;

    // Returns: hash_computeU32 over the matrix with seed seed; seed itself for
    // the empty handle.
    uint32_t hash(uint32_t seed = 0) const noexcept;

    // Returns: whether the handle's invariants hold: an empty handle, or a
    // record that satisfies idbm_t::OK and holds a closed non-empty DBM.
    [[nodiscard]] bool OK() const noexcept;

    // ---- Storage -----------------------------------------------------------

    // The copy-on-write step, unconditionally. A sole holder forgets the
    // minimal-graph cache and, if its record is interned, unlinks it from
    // dbm_table; the record is then written in place. A holder of a shared
    // record takes a private copy (one reference less on the shared one).
    // Returns: the matrix that may now be written; the caller leaves it
    // closed and non-empty, or empties the handle.
    // Preconditions (asserted): the handle holds a record.
    int32_t* ptr_makeWritable();

    // Releases any record and gives the handle a new private record of
    // dimension dim with its cells unset.
    // Returns: the matrix, which the caller fills with a closed, non-empty DBM.
    int32_t* setNew(uint32_t dim);

    // Releases any record; the handle becomes the empty handle of its
    // dimension (setEmpty) or of dim (setDimension).
    void setEmpty() noexcept { setEmptyWord(getDimension()); }
    void setDimension(uint32_t dim) noexcept { setEmptyWord(dim); }

    // Interns the record: the handle then shares the table's record with an
    // equal matrix, or its record is linked into dbm_table. Nothing happens
    // when the record is already interned.
    // Preconditions (asserted): the handle holds a record.
    void ptr_intern();
    // As ptr_intern; nothing for the empty handle.
    void intern() {
        if (!isEmpty()) ptr_intern();
    }

    // ---- Comparisons (dbm/relation.h) ---------------------------------------

    // Same word: true. Otherwise an empty side: false; else same dimension
    // and equal cells.
    [[nodiscard]] bool operator==(const dbm_t& o) const noexcept;
    [[nodiscard]] bool operator!=(const dbm_t& o) const noexcept { return !(*this == o); }
    // Empty: false; else all dim * dim cells equal.
    [[nodiscard]] bool operator==(const int32_t* m) const noexcept;
    [[nodiscard]] bool operator!=(const int32_t* m) const noexcept { return !(*this == m); }

    // Inclusion. Same word: true; different dimensions: false; this empty:
    // true; o empty: false; else dbm_isSubsetEq.
    [[nodiscard]] bool operator<=(const dbm_t& o) const noexcept;
    [[nodiscard]] bool operator>=(const dbm_t& o) const noexcept { return o <= *this; }
    // Strict inclusion: relation() is REL_SUBSET or REL_SUPERSET.
    [[nodiscard]] bool operator<(const dbm_t& o) const noexcept { return relation(o) == REL_SUBSET; }
    [[nodiscard]] bool operator>(const dbm_t& o) const noexcept { return relation(o) == REL_SUPERSET; }

    // Same word: REL_EQUAL; different dimensions: REL_DIFFERENT; this empty:
    // REL_SUBSET; o empty: REL_SUPERSET; else dbm_relation.
    [[nodiscard]] relation_t relation(const dbm_t& o) const noexcept;

    // Against a matrix of the handle's dimension. The empty handle is
    // included in every matrix: <= and < true, > and >= false.
    [[nodiscard]] bool operator<=(const int32_t* m) const noexcept;
    [[nodiscard]] bool operator>=(const int32_t* m) const noexcept;
    [[nodiscard]] bool operator<(const int32_t* m) const noexcept;
    [[nodiscard]] bool operator>(const int32_t* m) const noexcept;

    // Empty: REL_SUBSET if dim is the handle's dimension, else REL_DIFFERENT.
    // Otherwise a different dimension: REL_DIFFERENT; else dbm_relation.
    [[nodiscard]] relation_t relation(const int32_t* m, uint32_t dim) const noexcept;

    // ---- Inclusion in the LU abstraction (dbm/subsumption.h) ----------------

    // Returns: whether this zone is included in aLU of other (of m, a matrix
    // of the handle's dimension) for the LU bounds lower and upper: true when
    // this handle is empty or the same word; false for another dimension or
    // an empty other; else dbm_isSubsetEqALU. The AM forms take max bounds.
    // Preconditions (not checked): the arrays hold the handle's dimension of
    // entries, as dbm_isSubsetEqALU takes them; the zones have no negative
    // clock.
    [[nodiscard]] bool isSubsetEqALU(const dbm_t& other, const int32_t* lower,
                                     const int32_t* upper) const noexcept;
    [[nodiscard]] bool isSubsetEqALU(const int32_t* m, const int32_t* lower,
                                     const int32_t* upper) const noexcept;
    [[nodiscard]] bool isSubsetEqAM(const dbm_t& other, const int32_t* max) const noexcept;
    [[nodiscard]] bool isSubsetEqAM(const int32_t* m, const int32_t* max) const noexcept;

    // ---- Local-time zones (dbm/localtime.h) ------------------------------------
    // The handle holds a local-time zone whose first refCount indices are the
    // reference clocks. The mutators take a private copy only when a cell
    // changes; all do nothing on the empty handle.

    // Returns: dbm_isSynchronisable; false for the empty handle.
    [[nodiscard]] bool isSynchronisable(uint32_t refCount) const noexcept;
    // dbm_synchronise of clocks[0 .. n). Returns: false when the zone is or
    // became empty (the empty handle of its dimension).
    [[nodiscard]] bool synchronise(const uint32_t* clocks, uint32_t n);
    // dbm_localUp of clocks[0 .. n).
    dbm_t& localUp(const uint32_t* clocks, uint32_t n);
    // dbm_localUpdate: xk := x_src + inc, with no sign condition.
    void localUpdate(uint32_t k, uint32_t src, int32_t inc);
    // Returns: the ordinary zone of the synchronised valuations
    // (dbm_synchronisedZone after synchronising every reference clock on a
    // copy), of dimension getDimension() - refCount + 1; the empty handle of
    // that dimension when there is none.
    [[nodiscard]] dbm_t synchronisedZone(uint32_t refCount) const;
    // Returns: dbm_isSyncSubsetEqALU(this, other); true when this handle is
    // empty or the same word, false for an empty other or another dimension.
    // Preconditions (not checked): as dbm_isSyncSubsetEqALU.
    [[nodiscard]] bool isSyncSubsetEqALU(const dbm_t& other, uint32_t refCount, const int32_t* lower,
                                         const int32_t* upper) const noexcept;

    // ---- Whole values --------------------------------------------------------

    // The DBM of all valuations (dbm_init) of the handle's dimension. An
    // empty handle of dimension 1 (or 0, which no DBM has) shares
    // dbm_allocator.dbm1. A shared record that already is the initial DBM is
    // kept.
    dbm_t& setInit();

    // The DBM of the zero valuation (every cell ENCB_LEQ_ZERO); the same
    // sharing rules as setInit.
    dbm_t& setZero();

    // The handle holds the dim * dim matrix m. A record of dimension dim
    // that already equals m is kept; a sole-held one is overwritten in place.
    dbm_t& copyFrom(const int32_t* m, uint32_t dim);

    // Writes the dim * dim cells to out; for the empty handle writes -1 into
    // out[0] only (the mark of an empty matrix).
    // Preconditions (not checked): dim is the handle's dimension.
    void copyTo(int32_t* out, uint32_t dim) const noexcept;

    // Returns: a new handle of dimension dim in which every clock i >= 1 is
    // strictly above low[i] (or only non-negative when low[i] is BOUND_NONE)
    // and no clock has an upper bound. low[0] is not read.
    static dbm_t makeUnbounded(const int32_t* low, uint32_t dim);

    // Re-indexes the clocks through dbm_updateDBM with the column table
    // target (dbm/remap.h) into a new record of dimension newDim; newDim <= 1
    // shares dbm1. An empty handle becomes the empty handle of newDim.
    void changeClocks(const uint32_t* target, uint32_t newDim);

    // Moves the DBM from the clocks of srcBits to those of dstBits (bit
    // strings of bitSize words) through dbm_shrinkExpand, writing the index
    // table of the new clocks into table. Equal bit strings: nothing happens
    // and table is not written. newDim <= 1 shares dbm1 and sets table[0] = 0.
    void resize(const uint32_t* srcBits, const uint32_t* dstBits, uint32_t bitSize, uint32_t* table);

    // ---- Intersection and convex union ----------------------------------------

    // this = this ∩ o; may become the empty handle. An empty this stays
    // empty; an empty o empties this. When this strictly includes o and
    // shares its record, the result shares o's record.
    // Preconditions (asserted, as for += and the fed_t operands below): o
    // has the handle's dimension, even when one of them is empty.
    dbm_t& operator&=(const dbm_t& o);
    // this = this ∩ m (of the handle's dimension).
    dbm_t& operator&=(const int32_t* m);

    // Intersects in place with m. Returns true only when the record was shared
    // and strictly includes m: the handle is then left unchanged, and the
    // intersection is m itself, for the caller to install. Returns false
    // otherwise, with the intersection in the handle (possibly empty).
    [[nodiscard]] bool ptr_intersectionIsArg(const int32_t* m, uint32_t dim);

    // Convex union (cell-wise maximum, dbm_convexUnion). An empty o changes
    // nothing; an empty this shares o's record.
    dbm_t& operator+=(const dbm_t& o);
    // With a matrix; an empty this takes a copy of m.
    dbm_t& operator+=(const int32_t* m);
    // With every DBM of f, in list order (dbm/fed/fed.h).
    dbm_t& operator+=(const fed_t& f);
    // Convex union with m in place.
    void ptr_convexUnion(const int32_t* m, uint32_t dim);

    // ---- Constraining ------------------------------------------------------
    // Each returns false when the DBM became empty (the handle is then the
    // empty handle of its dimension). The public forms return false for the
    // empty handle.

    // xi - xj bounded by the encoded bound b (i != j).
    [[nodiscard]] bool ptr_constrain(uint32_t i, uint32_t j, encbound_t b);
    // Clock k (k >= 1) equal to value.
    [[nodiscard]] bool ptr_constrain(uint32_t k, int32_t value);
    // All n constraints at once (one closure).
    [[nodiscard]] bool ptr_constrain(const constraint_t* cs, uint32_t n);
    // As above, each constraint's i and j replaced by table[i] and table[j].
    [[nodiscard]] bool ptr_constrain(const uint32_t* table, const constraint_t* cs, uint32_t n);

    [[nodiscard]] bool constrain(uint32_t i, uint32_t j, encbound_t b) { return !isEmpty() && ptr_constrain(i, j, b); }
    [[nodiscard]] bool constrain(uint32_t k, int32_t value) { return !isEmpty() && ptr_constrain(k, value); }
    [[nodiscard]] bool constrain(const constraint_t& c) { return constrain(c.i, c.j, c.bound); }
    [[nodiscard]] bool constrain(const constraint_t* cs, uint32_t n) { return !isEmpty() && ptr_constrain(cs, n); }
    [[nodiscard]] bool constrain(const uint32_t* table, const constraint_t* cs, uint32_t n) {
        return !isEmpty() && ptr_constrain(table, cs, n);
    }

    // ---- Time elapse, resets, relaxation (dbm/delay.h and neighbours) --------
    // ptr_* require a record; the public forms do nothing on the empty handle.

    void ptr_up();                                  // dbm_up
    void ptr_down();                                // dbm_downFrom from clock 1
    void ptr_upStop(const uint32_t* stopped);      // dbm_up_stop (stopped: bit string of dim bits)
    void ptr_downStop(const uint32_t* stopped);    // dbm_down_stop
    void ptr_freeClock(uint32_t k);                 // dbm_freeClock
    void ptr_freeUp(uint32_t k);                    // dbm_freeUp
    void ptr_freeDown(uint32_t k);                  // dbm_freeDown
    void ptr_freeAllUp();                           // dbm_freeAllUp
    void ptr_freeAllDown();                         // dbm_freeAllDown
    // The resets: v >= 0, and xj + v, xk + v never negative (asserted).
    void ptr_updateValue(uint32_t k, int32_t v);    // xk := v (k >= 1)
    void ptr_updateClock(uint32_t k, uint32_t j);   // xk := xj
    void ptr_update(uint32_t k, uint32_t j, int32_t v);  // xk := xj + v (k != j)
    void ptr_updateIncrement(uint32_t k, int32_t v);     // xk := xk + v
    void ptr_relaxUpClock(uint32_t k);              // dbm_relaxUpClock
    void ptr_relaxDownClock(uint32_t k);            // dbm_relaxDownClock
    void ptr_relaxAll();                            // dbm_relaxAll
    // Non-strict upper (lower) bounds become strict; may empty the handle,
    // which the caller tests with isEmpty.
    void ptr_tightenUp();                           // dbm_tightenUp
    void ptr_tightenDown();                         // dbm_tightenDown
    // Clocks a and b exchange places; nothing at all when they are equal.
    void ptr_swapClocks(uint32_t a, uint32_t b);    // dbm_swapClocks

    // xk := xj + v for any k, j: k != j with v = 0 is ptr_updateClock, with
    // v != 0 ptr_update; k == j with v != 0 shifts clock k (dbm_updateIncrement),
    // with v = 0 nothing. Nothing for the empty handle.
    void update(uint32_t k, uint32_t j, int32_t v);

    dbm_t& up() { if (!isEmpty()) ptr_up(); return *this; }
    dbm_t& down() { if (!isEmpty()) ptr_down(); return *this; }
    dbm_t& upStop(const uint32_t* stopped) { if (!isEmpty()) ptr_upStop(stopped); return *this; }
    dbm_t& downStop(const uint32_t* stopped) { if (!isEmpty()) ptr_downStop(stopped); return *this; }
    dbm_t& freeClock(uint32_t k) { if (!isEmpty()) ptr_freeClock(k); return *this; }
    dbm_t& freeUp(uint32_t k) { if (!isEmpty()) ptr_freeUp(k); return *this; }
    dbm_t& freeDown(uint32_t k) { if (!isEmpty()) ptr_freeDown(k); return *this; }
    dbm_t& freeAllUp() { if (!isEmpty()) ptr_freeAllUp(); return *this; }
    dbm_t& freeAllDown() { if (!isEmpty()) ptr_freeAllDown(); return *this; }
    void updateValue(uint32_t k, int32_t v) { if (!isEmpty()) ptr_updateValue(k, v); }
    void updateClock(uint32_t k, uint32_t j) { if (!isEmpty()) ptr_updateClock(k, j); }
    void updateIncrement(uint32_t k, int32_t v) { if (!isEmpty()) ptr_updateIncrement(k, v); }
    dbm_t& relaxUpClock(uint32_t k) { if (!isEmpty()) ptr_relaxUpClock(k); return *this; }
    dbm_t& relaxDownClock(uint32_t k) { if (!isEmpty()) ptr_relaxDownClock(k); return *this; }
    dbm_t& relaxAll() { if (!isEmpty()) ptr_relaxAll(); return *this; }
    dbm_t& tightenUp() { if (!isEmpty()) ptr_tightenUp(); return *this; }
    dbm_t& tightenDown() { if (!isEmpty()) ptr_tightenDown(); return *this; }
    void swapClocks(uint32_t a, uint32_t b) { if (!isEmpty()) ptr_swapClocks(a, b); }

    // ---- Queries -------------------------------------------------------------
    // All false (or the stated value) for the empty handle. Points have the
    // handle's dimension, entry 0 the reference clock.

    // Point inclusion: dbm_isPointIncluded, dbm_isRealPointIncluded.
    [[nodiscard]] bool contains(const Valuation<int32_t>& p) const noexcept { return contains(p.data(), p.size()); }
    [[nodiscard]] bool contains(const int32_t* p, uint32_t dim) const noexcept;
    [[nodiscard]] bool contains(const Valuation<double>& p) const noexcept { return contains(p.data(), p.size()); }
    [[nodiscard]] bool contains(const double* p, uint32_t dim) const noexcept;

    // Whether the zones share a valuation (dbm_haveIntersection).
    [[nodiscard]] bool intersects(const dbm_t& o) const noexcept;
    [[nodiscard]] bool intersects(const int32_t* m, uint32_t dim) const noexcept;
    // Whether some DBM of f shares a valuation with this one (dbm/fed/fed.h).
    [[nodiscard]] bool intersects(const fed_t& f) const;

    // Whether this DBM minus the federation f is empty (dbm/fed/fed.h).
    [[nodiscard]] bool isSubtractionEmpty(const fed_t& f) const;

    // Whether the valuation with every clock 0 is in the zone.
    [[nodiscard]] bool hasZero() const noexcept;

    // Whether xi - xj bounded by b cuts the zone: b is below cell (i, j).
    [[nodiscard]] bool isConstrainedBy(uint32_t i, uint32_t j, encbound_t b) const noexcept;

    // Returns: the largest value(cell(i,0)) - value(cell(i,cost)) over the
    // clocks i >= 1 with a finite upper bound (strictness ignored);
    // BOUND_VALUE_INF when no clock has one; -BOUND_VALUE_INF for the empty
    // handle.
    int32_t getUpperMinimumCost(int32_t cost) const noexcept;

    // The least delay after which the point, its unstopped clocks advanced
    // (stopped: bit string of dim bits, or null), lies in the zone. minVal
    // (the delay before the strict-bound adjustment) and minStrict are
    // written only when both are non-null.
    // Returns: false when no delay leads into the zone (minDelay HUGE_VAL).
    bool getMinDelay(const double* point, uint32_t dim, double* minDelay, double* minVal = nullptr,
                     bool* minStrict = nullptr, const uint32_t* stopped = nullptr) const noexcept;

    // The largest delay before the point, its unstopped clocks advanced,
    // leaves the zone (the point itself is not tested); HUGE_VAL when no
    // unstopped clock has an upper bound. maxVal and maxStrict as above.
    // Returns: false for the empty handle or when some unstopped clock is
    // already past its upper bound.
    bool getMaxDelay(const double* point, uint32_t dim, double* maxDelay, double* maxVal = nullptr,
                     bool* maxStrict = nullptr, const uint32_t* stopped = nullptr) const noexcept;

    // How far back in time the point can move and stay in the zone, capped at
    // max. Returns: whether that delay is positive (dimension 1: max, true).
    bool getMaxBackDelay(const double* point, uint32_t dim, double* maxBackDelay,
                         double max) const noexcept;

    // Fills cv (of the handle's dimension) with a valuation of the zone. The
    // clocks i with freeC[i] true are chosen, in increasing order, the others
    // keep their values in cv; a null freeC frees all clocks 1 .. dim - 1.
    // freeC is updated (chosen clocks become false).
    // Throws: std::out_of_range "No clock valuation for empty DBMs" for the
    // empty handle; "Clock valuation" when the fixed clocks admit no
    // valuation of the zone.
    void getValuation(Valuation<double>& cv, bool* freeC = nullptr) const;

    // As getValuation, without the checks. Returns: whether cv is in the zone.
    // Preconditions (asserted): the handle holds a record; freeC non-null.
    bool ptr_getValuation(Valuation<double>& cv, bool* freeC) const;

    // Keeps the part of the zone in which every clock other than k, the
    // reference clock included, is 0. Returns: false when that part is empty
    // (then the record is left marked empty, cell (0, 0) = -1, for the caller
    // to drop); false for the empty handle.
    [[nodiscard]] bool intersectionAxis(uint32_t k);

    // Widens every bound by one unit without closing: lower bounds become
    // strict, every other non-strict bound <= v becomes < v + 1.
    // Preconditions (asserted): the handle holds a record.
    dbm_t& driftWiden();

    // ---- Text ------------------------------------------------------------------

    // Returns: the zone as a conjunction of the constraints of its minimal
    // graph over the names of access, e.g. "(2<=x1 && x1<5)"; "false" for the
    // empty handle, "true" when only the clocks' non-negativity remains.
    std::string toString(const ClockAccessor& access) const;

private:
    uintptr_t idbmPtr;  // record address, or (dim << 1) | 1

    static uintptr_t emptyWord(uint32_t dim) noexcept { return ((uintptr_t)dim << 1) | 1; }
    idbm_t* rec() const noexcept { return reinterpret_cast<idbm_t*>(idbmPtr); }
    void setRecord(idbm_t* r) noexcept { idbmPtr = reinterpret_cast<uintptr_t>(r); }
    void incRef() const noexcept {
        if (!isEmpty()) rec()->refCount++;
    }
    void decRef() noexcept {
        if (!isEmpty() && --rec()->refCount == 0) rec()->remove();
    }
    void setEmptyWord(uint32_t dim) noexcept {
        decRef();
        idbmPtr = emptyWord(dim);
    }

    // The copy-on-write gate: the one place that reads the reference count
    // to decide on a write, unlinks an interned record, drops the
    // minimal-graph cache and takes private copies. Every write to a record
    // goes through it, ptr_makeWritable included.
    //  - A sole holder: the record is unlinked from dbm_table when interned,
    //    its minimal-graph cache is forgotten, and inPlace(matrix) writes it.
    //  - A holder of a shared record: firstChange(matrix) reads the shared
    //    cells and returns where the operation would first give a cell a new
    //    value, or NO_CHANGE, which leaves the handle as it is (same record,
    //    reference count, interned state and cache). Otherwise the handle
    //    takes a private record and fromChange(matrix, position) writes it:
    //    a copy of the shared cells (Cells::COPY), or a record with its cells
    //    unset (Cells::OVERWRITE, for a write that sets every cell).
    // inPlace and fromChange leave the matrix closed and non-empty, or empty
    // the handle (setEmpty).
    // Preconditions (asserted): the handle holds a record.
    static constexpr uint32_t NO_CHANGE = UINT32_MAX;
    enum class Cells { COPY, OVERWRITE };
    template <class InPlace, class FirstChange, class FromChange>
    void writeThrough(Cells cells, InPlace&& inPlace, FirstChange&& firstChange, FromChange&& fromChange) {
        assert(!isEmpty());
        idbm_t* r = rec();
        if (r->refCount <= 1) {
            r->minGraphCount = MINGRAPH_UNKNOWN;
            if (r->isInterned()) r->unlink();
            inPlace(r->matrix);
            return;
        }
        const uint32_t at = firstChange(static_cast<const int32_t*>(r->matrix));
        if (at == NO_CHANGE) return;
        fromChange(cells == Cells::COPY ? copyShared() : setNew(r->getDimension()), at);
    }
    // writeThrough for one of the function layer's rewrite kernels (the
    // private dbm/internal/rewrite.h): in place the whole operation, on a
    // shared record the kernel's firstChange and writeFrom; debug builds
    // check OK() after it. Defined and used in dbm_t_mutators.cpp only.
    template <class Kernel>
    void rewrite(const Kernel& kernel);
    // A private copy of the shared record (one reference less on it); only
    // the gate calls it.
    int32_t* copyShared();
    // Releases the record and shares dbm_allocator.dbm1.
    void setDBM1() noexcept;
    // The sharing rules of setInit and setZero. Returns: the matrix to fill
    // with the whole value (the record itself for a sole holder, a new one
    // otherwise), or nullptr when nothing is to be written: a shared record
    // for which holds(matrix, dim) is non-zero is kept, and an empty handle
    // of dimension <= 1 shares dbm_allocator.dbm1.
    int32_t* wholeValueTarget(int (*holds)(const int32_t*, uint32_t));
};

static_assert(sizeof(dbm_t) == sizeof(uintptr_t), "a handle is one word");

// Intersection and convex union as values.
inline dbm_t operator&(dbm_t a, const dbm_t& b) { return a &= b; }
inline dbm_t operator+(dbm_t a, const dbm_t& b) { return a += b; }

// Writes d.toString(IndexedClockAccessor()): the clocks named x1, x2, ...
KELVO_API std::ostream& operator<<(std::ostream& os, const dbm_t& d);

}  // namespace dbm

#endif  // KELVO_DBM_DBM_T_H
