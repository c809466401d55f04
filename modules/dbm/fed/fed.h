// The federation handle fed_t: a finite union of DBMs of one dimension.
//
// A fed_t is one pointer to a reference-counted ifed_t record (storage and its
// invariants: dbm/fed/ifed.h); copying a handle shares the record. Every
// operation that changes a federation first gives its handle a private record
// through makeWritable(), the one copy-on-write gate: the copy holds new nodes
// that share the DBM records, in reverse order of the shared list (the
// operations that replace the whole list take a fresh record instead, through
// the same isShared() test). A DBM
// record is itself copied only when a change really alters that DBM (dbm_t's
// ptr_ operations decide). The order of the list carries no meaning, and
// none of the operations below promises one unless it says so.
//
// Conventions for every operation:
//  - An empty federation is a record with an empty list; it keeps its
//    dimension. Handles, federations, matrices and points passed in must
//    have the federation's dimension unless the operation says otherwise
//    (the relations and has() answer REL_DIFFERENT or false for another
//    dimension); debug builds assert it, release builds do not check.
//  - Matrices passed as const int32_t* are dim * dim encoded bounds
//    (dbm/constraints.h) of the federation's dimension, closed and non-empty,
//    not checked.
//  - Clock indices are in 1 .. dim - 1 (0 where an operation allows the
//    reference clock), not checked. Values are bound values, not encoded.
//  - No operation reports errors by code; allocation failures propagate as
//    exceptions. Only getValuation throws std::out_of_range.
//  - Operations whose names begin with ptr_ require an unshared, non-empty
//    federation (not checked).
//  - Reductions change a shared record in place without copy on write: they
//    never change the set of valuations it represents.
#ifndef KELVO_DBM_FED_FED_H
#define KELVO_DBM_FED_FED_H

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <iterator>
#include <string>
#include <vector>

#include "base/export.h"
#include "dbm/constraints.h"
#include "dbm/dbm_t.h"
#include "dbm/fed/ifed.h"
#include "dbm/fed/pointer.h"

namespace dbm {

// Set through fed_t::heuristicMergeReduce; true at start-up. When true,
// dbmlist_t::mergeReduce at level 0 only tries to merge DBMs that share equal
// cell pairs in all but at most one row.
KELVO_API extern bool restricted_merge;

class KELVO_API fed_t {
public:
    // Read access to the DBMs of a federation in list order. An iterator has
    // reached the end when it stands on the null link behind the last node;
    // ENDI is the end marker. Changing the federation invalidates it. A
    // forward iterator: begin() and end() serve the standard algorithms.
    class KELVO_API const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = dbm_t;
        using difference_type = std::ptrdiff_t;
        using pointer = const dbm_t*;
        using reference = const dbm_t&;

        constexpr explicit const_iterator(const fdbm_t* first = nullptr) noexcept : node(first) {}

        // Returns: the current DBM. Preconditions (not checked): not at the end.
        const dbm_t& operator*() const noexcept { return node->dbmt; }
        const dbm_t* operator->() const noexcept { return &node->dbmt; }
        const dbm_t& operator()() const noexcept { return node->dbmt; }

        // Moves to the next DBM.
        const_iterator& operator++() noexcept {
            node = node->next;
            return *this;
        }
        const_iterator operator++(int) noexcept {
            const_iterator old = *this;
            node = node->next;
            return old;
        }

        // Returns: whether the iterator has reached the end.
        [[nodiscard]] bool null() const noexcept { return node == nullptr; }

        // Returns: whether the next step reaches the end.
        [[nodiscard]] bool hasNext() const noexcept { return node->next != nullptr; }

        // Returns: the current node (null at the end).
        const fdbm_t* getNode() const noexcept { return node; }

        [[nodiscard]] bool operator==(const const_iterator& o) const noexcept { return node == o.node; }
        [[nodiscard]] bool operator!=(const const_iterator& o) const noexcept { return node != o.node; }

        // The end marker: a null node.
        static const const_iterator ENDI;

    private:
        const fdbm_t* node;  // current node, null at the end
    };

    // Write access to the DBMs of an unshared federation in list order. The
    // iterator stands on the link that points at the current node, so that it
    // can remove or insert nodes there; it has reached the end when that link
    // is null. ENDF is the end marker. Obtain it with beginMutable(), which
    // makes the federation writable. A DBM emptied through the write access
    // stays in the list as an empty handle until removed (remove(),
    // removeEmpty()). It has the member types of a forward iterator, for
    // algorithms that walk the DBMs and change them in place, but no default
    // constructor.
    class KELVO_API iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = dbm_t;
        using difference_type = std::ptrdiff_t;
        using pointer = dbm_t*;
        using reference = dbm_t&;

        constexpr iterator(fdbm_t** firstLink, ifed_t* owner) noexcept : link(firstLink), ifed(owner) {}

        // Returns: the current DBM. Preconditions (not checked): not at the end.
        dbm_t& operator*() const noexcept { return (*link)->dbmt; }
        dbm_t* operator->() const noexcept { return &(*link)->dbmt; }
        dbm_t& operator()() const noexcept { return (*link)->dbmt; }

        // Moves to the next DBM.
        iterator& operator++() noexcept {
            link = &(*link)->next;
            return *this;
        }
        iterator operator++(int) noexcept {
            iterator old = *this;
            link = &(*link)->next;
            return old;
        }

        // Returns: whether the iterator has reached the end.
        [[nodiscard]] bool null() const noexcept { return *link == nullptr; }

        // Returns: the current node (null at the end).
        fdbm_t* getNode() const noexcept { return *link; }

        // Unlinks and releases the current node; the iterator then stands on
        // the node that followed it. size - 1.
        void remove() noexcept;

        // Unlinks the current node and hands it to the caller with its
        // reference; the iterator stands on the following node. size - 1.
        // Returns: the node, its next field null.
        fdbm_t* extract() noexcept;

        // Inserts a node (from fdbm_t::create, holding a non-empty handle of
        // the federation's dimension) before the current one; the iterator
        // then stands on the inserted node. size + 1.
        void insert(fdbm_t* node) noexcept;

        [[nodiscard]] bool operator==(const iterator& o) const noexcept { return getNode() == o.getNode(); }
        [[nodiscard]] bool operator!=(const iterator& o) const noexcept { return getNode() != o.getNode(); }

        // The end marker: stands on a null link.
        static const iterator ENDF;

    private:
        fdbm_t** link;  // the link pointing at the current node
        ifed_t* ifed;   // the record whose size is kept up to date
    };

    // ------------------------------------------------------------------
    // Handle, construction and whole-value operations.

    // A new empty federation of dimension dim (>= 1, not checked).
    explicit fed_t(uint32_t dim = 1) : ifedPtr(ifed_t::create(dim)) {}

    // Shares the record of other: refCount + 1.
    fed_t(const fed_t& other) noexcept : ifedPtr(other.ifedPtr) { ifedPtr->incRef(); }

    // A federation of the single DBM d (shared), of d's dimension; empty
    // when d is empty.
    explicit fed_t(const dbm_t& d);

    // A federation of one fresh DBM copied from the dim * dim matrix m.
    fed_t(const int32_t* m, uint32_t dim);

    // Releases the record: refCount - 1, freed with its nodes at 0.
    ~fed_t() { ifedPtr->decRef(); }

    // Shares the record of other, taking the new reference before releasing
    // the old one (self-assignment is safe).
    fed_t& operator=(const fed_t& other) noexcept {
        other.ifedPtr->incRef();
        ifedPtr->decRef();
        ifedPtr = other.ifedPtr;
        return *this;
    }

    // The federation becomes d (shared), with d's dimension; the empty
    // handle d makes it empty with d's dimension. d may be a DBM of this
    // federation's own list.
    fed_t& operator=(const dbm_t& d);

    // The federation becomes one fresh DBM copied from m (of the federation's
    // dimension).
    fed_t& operator=(const int32_t* m);

    // Returns: the number of DBMs, the dimension, whether there is no DBM.
    uint32_t size() const noexcept { return ifedPtr->dbmList.size; }
    uint32_t getDimension() const noexcept { return ifedPtr->dimension; }
    [[nodiscard]] bool isEmpty() const noexcept { return ifedPtr->dbmList.head == nullptr; }

    // Makes the federation empty, keeping its dimension. An already empty
    // federation is left as it is, even when shared.
    void setEmpty();

    // Makes the federation empty with dimension dim, even when dim is the
    // current dimension.
    void setDimension(uint32_t dim);

    // The federation becomes the single initial DBM (all non-negative
    // valuations). Nothing is done, not even copy on write, when it is
    // exactly that DBM already.
    fed_t& setInit();

    // The federation becomes the single zero DBM (all clocks 0), with the
    // same shortcut as setInit.
    fed_t& setZero();

    // Copy on write: when the record is shared, the handle takes a private
    // record whose new nodes share the DBM records, in reverse order of the
    // shared list; the shared record loses one holder. Nothing when the
    // record is unshared.
    void makeWritable() {
        if (isShared()) makeWritableCopy();
    }

    // Returns: whether another handle shares the record.
    [[nodiscard]] bool isShared() const noexcept { return ifedPtr->refCount > 1; }

    // Returns: the record (for the reductions and the bindings, which work on
    // the record's list directly).
    ifed_t* ifed() const noexcept { return ifedPtr; }

    // Invariant checker: the record's invariants (ifed_t::OK) and the
    // dimension of every DBM. Empty handles in the list are tolerated only
    // when allowEmpty is true.
    [[nodiscard]] bool OK(bool allowEmpty = false) const noexcept;

    // ------------------------------------------------------------------
    // List operations.

    // Puts node in front of the list (after makeWritable), size + 1; the
    // node's reference passes to the federation.
    // Preconditions (not checked): node from fdbm_t::create, holding a
    // non-empty handle of the federation's dimension, in no list.
    void append(fdbm_t* node);

    // Moving unions: all DBMs of other move into this federation and other
    // becomes empty, keeping its dimension. Nothing is copied when other is
    // empty. other may share this federation's record; other being this very
    // handle object changes nothing. append puts the shorter list first (other
    // first when it is strictly shorter), appendBegin other's list first,
    // appendEnd this list first.
    // Returns: this federation.
    fed_t& append(fed_t& other);
    fed_t& appendBegin(fed_t& other);
    fed_t& appendEnd(fed_t& other);

    // Interns every DBM (dbm_t::ptr_intern). The record is not copied even
    // when shared: interning replaces handles by equal ones.
    void intern();

    // Removes the node holding the very same record as d (not an equal one);
    // makes the federation writable even when d is absent.
    // Returns: whether a node was removed.
    bool removeThisDBM(const dbm_t& d);

    // Returns: whether some node holds an empty handle.
    [[nodiscard]] bool hasEmpty() const noexcept;

    // Removes the nodes that hold empty handles (after makeWritable).
    void removeEmpty();

    // Writes into out[k] the address of the matrix of the k-th DBM, in list
    // order. Preconditions (not checked): out has size() entries, no empty
    // handle in the list.
    void toArray(const int32_t** out) const;

    // Hands all nodes, with their references, to the caller in list order
    // (after makeWritable) and empties the federation. The caller gives them
    // back with read() or releases them with fdbm_t::removeAll.
    // Returns: the number of nodes written; 0 for an empty federation, which
    // writes nothing.
    uint32_t write(fdbm_t** out);

    // The federation takes the n nodes, in that order, as its list; its old
    // DBMs are released. Preconditions (not checked): n >= 1, the nodes hold
    // non-empty handles of the federation's dimension and are in no list.
    void read(fdbm_t** nodes, uint32_t n);

    // Returns: ifed_t::hash(seed), a hash independent of the list order.
    uint32_t hash(uint32_t seed = 0) const { return ifedPtr->hash(seed); }

    // Iteration: begin()/end() give read access in list order (usable in a
    // range-for); beginMutable() makes the federation writable and gives
    // write access, ending at iterator::ENDF (endMutable()).
    const_iterator begin() const noexcept { return const_iterator(ifedPtr->dbmList.head); }
    const_iterator end() const noexcept { return const_iterator::ENDI; }
    iterator beginMutable() {
        makeWritable();
        return iterator(&ifedPtr->dbmList.head, ifedPtr);
    }
    iterator endMutable() const noexcept { return iterator::ENDF; }

    // ------------------------------------------------------------------
    // Zone operations applied to every DBM. Each makes the federation
    // writable and changes each DBM through its own handle, in list order; no
    // DBM is removed. Only tightenUp and tightenDown can empty a DBM: its
    // handle then stays in the list as an empty handle (see removeEmpty).

    // Delay (upper bounds removed) and past (lower bounds removed). The Stop
    // variants keep the clocks of the bit string stopped (dim bits) fixed;
    // null stops none. Returns: this federation.
    fed_t& up();
    fed_t& upStop(const uint32_t* stopped);
    fed_t& down();
    fed_t& downStop(const uint32_t* stopped);

    // Frees clock x (any value), its upper bound, its lower bound; frees the
    // upper or lower bounds of all clocks. Returns: this federation.
    fed_t& freeClock(uint32_t x);
    fed_t& freeUp(uint32_t x);
    fed_t& freeDown(uint32_t x);
    fed_t& freeAllUp();
    fed_t& freeAllDown();

    // Resets: x := v; x := y (nothing when x == y, not even copy on write);
    // x := x + v (nothing when v == 0; every DBM gets a private record);
    // x := y + v (v == 0 is updateClock, x == y is updateIncrement).
    // Preconditions (asserted): no clock of any DBM becomes negative, v >= 0
    // for updateValue and dbm_updateKeepsNonNegative (dbm/update.h) on every
    // DBM for updateIncrement and update.
    void updateValue(uint32_t x, int32_t v);
    void updateClock(uint32_t x, uint32_t y);
    void updateIncrement(uint32_t x, int32_t v);
    void update(uint32_t x, uint32_t y, int32_t v);

    // Relaxations: the upper (relaxUpClock) or lower (relaxDownClock) bounds
    // of clock x, or all strict bounds (relaxAll), become non-strict.
    // tightenUp / tightenDown make the non-strict upper / lower bounds strict
    // and may leave empty handles in the list. Returns: this federation.
    fed_t& relaxUpClock(uint32_t x);
    fed_t& relaxDownClock(uint32_t x);
    fed_t& relaxAll();
    fed_t& tightenUp();
    fed_t& tightenDown();

    // Exchanges clocks x and y in every DBM.
    void swapClocks(uint32_t x, uint32_t y);

    // Extrapolations with the bound arrays of the function layer (dim
    // entries each). Every DBM gets a private, non-interned record even when
    // its matrix is unchanged.
    void extrapolateMaxBounds(const int32_t* max);
    void diagonalExtrapolateMaxBounds(const int32_t* max);
    void extrapolateLUBounds(const int32_t* lower, const int32_t* upper);
    void diagonalExtrapolateLUBounds(const int32_t* lower, const int32_t* upper);

    // ------------------------------------------------------------------
    // Constraining. Each makes the federation writable and constrains every
    // DBM; DBMs that become empty are removed.
    // Returns: whether the federation is non-empty afterwards (false for an
    // empty federation).

    // x - y bounded by the encoded bound b.
    [[nodiscard]] bool constrain(uint32_t x, uint32_t y, encbound_t b);
    // Clock x equal to the value v.
    [[nodiscard]] bool constrain(uint32_t x, int32_t v);
    // All n constraints.
    [[nodiscard]] bool constrain(const constraint_t* cs, uint32_t n);
    // All n constraints, their clock indices translated through table.
    [[nodiscard]] bool constrain(const uint32_t* table, const constraint_t* cs, uint32_t n);
    [[nodiscard]] bool constrain(const uint32_t* table, const pointer_t<constraint_t>& cs);
    [[nodiscard]] bool constrain(const uint32_t* table, const std::vector<constraint_t>& cs);

    // ------------------------------------------------------------------
    // Convex hull and restructuring.

    // The federation becomes one DBM, the convex hull of its DBMs. Nothing,
    // not even copy on write, with at most one DBM. Returns: this federation.
    fed_t& convexHull();

    // Convex union: the federation becomes one DBM, the convex hull of its
    // DBMs and the argument (an empty argument only takes the hull). other
    // is not changed. Returns: this federation.
    fed_t& operator+=(const fed_t& other);
    fed_t& operator+=(const dbm_t& d);
    fed_t& operator+=(const int32_t* m);

    // Returns: a fresh DBM with no upper bounds whose lower bound of each
    // clock i >= 1 is the tightest of the one low gives (dbm_t::makeUnbounded,
    // BOUND_NONE for none) and of the DBMs' lower bounds.
    // Preconditions (not checked): low has dim entries.
    dbm_t makeUnboundedFrom(const int32_t* low) const;

    // Adds to the federation the drift-widened copy of each DBM
    // (dbm_t::driftWiden): the widened DBMs come first, then the originals.
    // Returns: this federation.
    fed_t& driftWiden();

    // Rebuilds every DBM in a clock set of dimension newDim: table[i] is the
    // old clock that new clock i takes (dbm_updateDBM), for i in 1 .. newDim
    // - 1. An empty federation only takes the new dimension; newDim <= 1
    // makes it the one-dimension DBM.
    void changeClocks(const uint32_t* table, uint32_t newDim);

    // Moves the federation from the active clocks srcBits to dstBits (bit
    // strings of nbWords words; bit 0 is the reference clock) and writes the
    // new index of every clock of dstBits into table. Equal bit strings change
    // nothing and do not write table.
    void resize(const uint32_t* srcBits, const uint32_t* dstBits, uint32_t nbWords, uint32_t* table);

    // ------------------------------------------------------------------
    // Subtraction (fed_subtract.cpp).

    // This federation minus S, on an unshared, non-empty federation.
    void ptr_subtract(const int32_t* S, uint32_t dim);
    void ptr_subtract(const dbm_t& d);

    // This federation minus the matrix, the DBM, or every DBM of other.
    // Returns: this federation.
    fed_t& operator-=(const int32_t* S);
    fed_t& operator-=(const dbm_t& d);
    fed_t& operator-=(const fed_t& other);

    // Subtraction skipped where canSkipSubtract allows, followed by down().
    // An empty federation is returned unchanged. Returns: this federation.
    fed_t& subtractDown(const int32_t* S);
    fed_t& subtractDown(const dbm_t& d);
    fed_t& subtractDown(const fed_t& other);

    // Returns: a new federation a minus S, a minus b.
    static fed_t subtract(const dbm_t& a, const int32_t* S);
    static fed_t subtract(const dbm_t& a, const dbm_t& b);
    static fed_t subtract(const int32_t* a, const int32_t* S, uint32_t dim);

    // Returns: whether some DBM has every clock's upper bound strictly above
    // S's (false for an empty federation).
    [[nodiscard]] bool canSkipSubtract(const int32_t* S, uint32_t dim) const;

    // Returns: whether this federation minus S (minus other) is empty.
    [[nodiscard]] bool isSubtractionEmpty(const int32_t* S, uint32_t dim) const;
    [[nodiscard]] bool isSubtractionEmpty(const fed_t& other) const;

    // Returns: whether S minus fed is empty.
    [[nodiscard]] static bool isSubtractionEmpty(const int32_t* S, uint32_t dim, const fed_t& fed);

    // ------------------------------------------------------------------
    // Relations and inclusion tests (fed_relation.cpp). Relation codes as in
    // dbm/constraints.h: bit 0 this includes the argument, bit 1 this is
    // included in it. "Sufficient" bits are only set when certain.

    // Relation to m without dimension or emptiness tests.
    [[nodiscard]] relation_t ptr_relation(const int32_t* m, uint32_t dim) const;
    // Subset bit exact, superset bit sufficient.
    [[nodiscard]] relation_t relation(const int32_t* m, uint32_t dim) const;
    [[nodiscard]] relation_t relation(const dbm_t& d) const;
    // Both bits sufficient (DBM by DBM).
    [[nodiscard]] relation_t relation(const fed_t& other) const;
    // Exact relations (through subtraction).
    [[nodiscard]] relation_t exactRelation(const int32_t* m, uint32_t dim) const;
    [[nodiscard]] relation_t exactRelation(const dbm_t& d) const;
    [[nodiscard]] relation_t exactRelation(const fed_t& other) const;

    // Every DBM included in m (exact; true when empty).
    [[nodiscard]] bool le(const int32_t* m, uint32_t dim) const;
    // Some DBM includes m (sufficient; false when empty).
    [[nodiscard]] bool isSupersetEq(const int32_t* m, uint32_t dim) const;
    // Exact: every DBM included in d.
    [[nodiscard]] bool operator<=(const dbm_t& d) const;
    // Sufficient: some DBM includes d.
    [[nodiscard]] bool operator>=(const dbm_t& d) const;

    // Inclusion in the LU abstraction (dbm/subsumption.h), the covering test
    // of a passed list. Returns: whether some DBM Z' of this federation has
    // d included in aLU(Z') for the LU bounds lower and upper (max bounds for
    // the AM form); true for an empty d, else false for an empty federation.
    // Preconditions: d of the federation's dimension (asserted); the arrays
    // hold that many entries as dbm_isSubsetEqALU takes them (not checked).
    [[nodiscard]] bool isCoveredALU(const dbm_t& d, const int32_t* lower, const int32_t* upper) const;
    [[nodiscard]] bool isCoveredAM(const dbm_t& d, const int32_t* max) const;

    // Some DBM of each has a common valuation.
    [[nodiscard]] bool intersects(const fed_t& other) const;
    [[nodiscard]] bool intersects(const int32_t* m, uint32_t dim) const;
    [[nodiscard]] bool intersects(const dbm_t& d) const;

    // Some DBM contains the integer / real valuation point (dim entries).
    [[nodiscard]] bool contains(const int32_t* point, uint32_t dim) const;
    [[nodiscard]] bool contains(const double* point, uint32_t dim) const;

    // Some DBM equals d / m; has of the empty handle is true.
    [[nodiscard]] bool has(const dbm_t& d) const;
    [[nodiscard]] bool has(const int32_t* m, uint32_t dim) const;
    // Some node holds the very same record as d.
    [[nodiscard]] bool hasSame(const dbm_t& d) const;

    // Some DBM is unbounded / contains the all-zero valuation.
    [[nodiscard]] bool isUnbounded() const;
    [[nodiscard]] bool hasZero() const;

    // Some DBM meets xi - xj bounded by b (exact).
    [[nodiscard]] bool satisfies(uint32_t i, uint32_t j, encbound_t b) const;
    // Some DBM is cut by xi - xj bounded by b.
    [[nodiscard]] bool isConstrainedBy(uint32_t i, uint32_t j, encbound_t b) const;

    // ------------------------------------------------------------------
    // Reductions and split extrapolation (fed_reduce.cpp, fed_faces.cpp,
    // fed_extrapolate.cpp). The reductions work on the record in place,
    // without copy on write, even when it is shared, and keep the set of
    // valuations: every holder sees the same federation with no more DBMs.
    // They do nothing with fewer than two DBMs. The DBMs must be closed and
    // non-empty (no empty handles left by tightenUp / tightenDown).
    // Returns: this federation. On an allocation failure the exception
    // propagates and the list holds the same valuations, cut in some way.

    // Merges pairs of DBMs whose union is a DBM: dbmlist_t::mergeReduce over
    // the whole list at level 0 (so restricted_merge applies). The cheapest
    // reduction, and the one the intersections run after themselves.
    fed_t& mergeReduce();

    // Drops, in list order, each DBM that the union of the others covers;
    // when the others all lie inside one DBM, that DBM alone remains.
    fed_t& expensiveReduce();

    // Around each DBM X in turn: drops the later DBMs X includes (or X, when
    // a later one includes it), merges X with a later DBM when their convex
    // union is exact, and gathers the later DBMs that touch X and share a
    // bound with it into a group inside a running hull. X and the group are
    // then replaced by the hull when they cover it, or by hull minus (hull
    // minus X and the group) when that has fewer DBMs.
    fed_t& convexReduce();

    // Replaces the DBMs by H minus (H minus the federation), H their convex
    // hull, when that has fewer DBMs. Gives up when H minus the federation
    // has more than five times as many DBMs as the federation.
    fed_t& expensiveConvexReduce();

    // Splits the DBMs into groups whose closures touch (transitively) and
    // applies convexReduce and expensiveConvexReduce to each group; with two
    // DBMs it is convexReduce.
    fed_t& partitionReduce();

    // Returns: a new federation of the faces of the DBMs at their non-strict
    // upper (lower) bounds, xi = bound for each clock i >= 1, without the
    // points inside another DBM (or the DBM itself) whose bounds on that side
    // are made strict; with a single DBM all its faces. Strict and absent
    // bounds give no face. An empty federation is returned itself (shared);
    // dimension 1 gives an empty federation. The federation is not changed.
    fed_t toUpperBounds() const;
    fed_t toLowerBounds() const;

    // Sets restricted_merge (only that).
    static void heuristicMergeReduce(bool restricted);

    // Max-bounds extrapolation (dbm_extrapolateMaxBounds) that does not
    // carry a DBM across the constraints [first, last): after makeWritable,
    // every DBM that lies on both sides of a constraint is cut in two along
    // it (in constraint order, pieces cut again by the later constraints);
    // then every DBM is extrapolated and constrained back to the side of
    // each constraint it lay on; a merge reduction (level 0) ends it. An
    // empty federation is left as it is, even when shared.
    // Preconditions (not checked): max has dim entries, entry 0 is 0; the
    // constraints' clocks are below dim, i != j; the DBMs are valid (no
    // negative clock).
    void splitExtrapolate(const constraint_t* first, const constraint_t* last, const int32_t* max);

    // ------------------------------------------------------------------
    // Intersection (fed_intersection.cpp) and predecessor (fed_predt.cpp).

    // This federation intersected with m, d or f (after makeWritable), then
    // merge-reduced (dbmlist_t::mergeReduce). An empty handle d empties the
    // federation, even one already empty; f sharing this record changes
    // nothing; f with no DBM empties it. d and m may belong to this very
    // list. The result for f lists the part for f's second DBM, then those
    // of the following DBMs in order, then the part for f's first DBM.
    // Returns: this federation.
    fed_t& operator&=(const int32_t* m);
    fed_t& operator&=(const dbm_t& d);
    fed_t& operator&=(const fed_t& f);

    // Timed predecessor: the federation becomes the valuations that can let
    // time pass into it without touching bad at any moment on the way (the
    // start and the arrival included): for each DBM g, with gd = g↓ and
    // bd = b↓, gd when gd does not meet b, else (gd − bd) ∪ ((bd ∩ g) − b)↓,
    // intersected over the DBMs b of bad that gd meets, and united over g.
    // With restriction R (a matrix of the dimension; null for none) every
    // past above is intersected with R at once; when R holds every DBM of
    // the federation (an invariant, say) the result is R ∩ predecessor.
    // bad may be the empty handle (the result is the past, within R), a DBM
    // of this very list, or a federation sharing this record (the result is
    // empty). The matrix form takes bad of dimension dim and gives a result
    // of dimension dim. An empty federation stays empty. Each step that
    // adds DBMs merge-reduces from the first added one.
    // Returns: this federation.
    fed_t& predt(const int32_t* bad, uint32_t dim, const int32_t* restriction = nullptr);
    fed_t& predt(const dbm_t& bad, const int32_t* restriction = nullptr);
    fed_t& predt(const fed_t& bad, const int32_t* restriction = nullptr);

    // Returns: whether this federation is included in the predecessor of
    // good avoiding bad (no restriction); exactly what predt followed by an
    // exact inclusion test gives, without building the whole predecessor.
    // The DBM-wise relation only serves to accept a piece quickly; where it
    // cannot, the exact test (isSubtractionEmpty) decides. True for an empty
    // federation; false for a non-empty one when good is empty or good and
    // bad share one record. good and bad are not changed.
    [[nodiscard]] bool isIncludedInPredt(const fed_t& good, const fed_t& bad) const;

    // ------------------------------------------------------------------
    // Delays, valuations, bounds and text (fed_delay.cpp, fed_bounds.cpp,
    // fed_text.cpp).

    // Points have dim entries, entry 0 the reference clock; the clock values
    // are point[i] - point[0]. stopped is a bit string of dim bits (null: no
    // clock stopped); a stopped clock keeps its value while time passes. A
    // (value, strict) output pair is written only when both of its pointers
    // are non-null. Strict bounds are approached from inside by the epsilon
    // series 2e-6, 2e-7, ... (down to 2^-52). Dimensions are not checked.

    // The smallest delay after which point lies in some DBM (the least of
    // dbm_t::getMinDelay over the DBMs); (minVal, minStrict) is the entry
    // bound of that DBM. Dimension 1: 0 for a non-empty federation.
    // Returns: false when there is none (minDelay HUGE_VAL, the pair
    // (HUGE_VAL, true)); always false for an empty federation.
    bool getMinDelay(const double* point, uint32_t dim, double* minDelay, double* minVal = nullptr,
                     bool* minStrict = nullptr, const uint32_t* stopped = nullptr) const;

    // minDelay as getMinDelay; maxDelay the largest delay up to which the
    // delayed point stays in the federation, following the trajectory from
    // DBM to DBM: from the DBM it is in, to its exit (just inside a strict
    // bound), then into any other DBM that holds the point there or that the
    // trajectory enters at the exact exit point (DBMs that only touch, such
    // as x < 3 and x >= 3, continue each other), and so on while the delay
    // grows. HUGE_VAL when it reaches a DBM it never leaves. The exit of a
    // DBM is where a moving clock crosses its upper bound or its bound
    // against a stopped clock. (maxVal, maxStrict) is the exact exit bound
    // (total delay from point, and its strictness) when both pairs are
    // given; with only the max pair it is (minDelay, false).
    // Returns: false, with maxDelay 0 and the max pair (0, false), when the
    // point never enters the federation.
    bool getDelay(const double* point, uint32_t dim, double* minDelay, double* maxDelay,
                  double* minVal = nullptr, bool* minStrict = nullptr, double* maxVal = nullptr,
                  bool* maxStrict = nullptr, const uint32_t* stopped = nullptr) const;

    // How far point can go back in time inside the federation (all clocks
    // move back). In one DBM the back delay is the least, over the clocks j,
    // of the clock's value minus its lower bound, less 0.5 when that bound
    // is strict. The walk starts in the first DBM holding point.
    // Continuation: at the exact point where the trajectory leaves the
    // current DBM through its lower bounds, the first other DBM in list
    // order that holds that point (when the current DBM excludes it, its
    // bound being strict) or that the trajectory enters right behind it
    // (when the current DBM holds it; the point may sit on a strict upper
    // bound of the next) becomes the current one, and its back delay from
    // there, added to the distance already gone, is kept when larger. The
    // walk stops when no other DBM continues, after at most size() DBMs.
    // So the result is the exact length E of the backward trajectory inside
    // the federation when it ends on a non-strict bound, and in
    // [E - 0.5, E) when it ends on a strict one.
    // Returns: the largest back delay found (never less than that of the
    // first DBM); 0 when point is in no DBM or dim <= 1.
    double possibleBackDelay(const double* point, uint32_t dim) const;

    // The largest dbm_t::getMaxBackDelay(point, dim, ., max) over the DBMs,
    // at least 0. Returns: whether it is positive (false when empty).
    bool getMaxBackDelay(const double* point, uint32_t dim, double* result, double max) const;

    // Fills cv with a valuation of the first DBM (dbm_t::getValuation).
    // Throws std::out_of_range "No clock valuation for empty federations"
    // for an empty federation.
    void getValuation(Valuation<double>& cv, bool* freeC = nullptr) const;

    // Returns: the largest finite dbm_t::getUpperMinimumCost(cost) over the
    // DBMs (cost: the index of the cost clock); BOUND_VALUE_INF when every
    // DBM gives BOUND_VALUE_INF; -BOUND_VALUE_INF for an empty federation.
    int32_t getUpperMinimumCost(int32_t cost) const;

    // Returns: the largest cell (x, 0) (the loosest upper bound of clock x) /
    // cell (0, x) (the loosest lower bound) over all DBMs, compared as
    // encoded bounds; INT32_MIN for an empty federation.
    encbound_t getMaxUpper(uint32_t x) const;
    encbound_t getMaxLower(uint32_t x) const;

    // Restricts every DBM to the valuations where all clocks but x are 0
    // (dbm_t::intersectionAxis, after makeWritable) and drops those left
    // empty. Returns: the largest upper bound value of x over the remaining
    // DBMs, at least 0; BOUND_VALUE_INF when x is unbounded in one.
    int32_t maxOnZero(uint32_t x);

    // Returns: the DBMs' texts joined by " || ", or "false".
    std::string toString(const ClockAccessor& access) const;

    // ------------------------------------------------------------------
    // Filtering unions (fed_union.cpp).

    // Removes the DBMs included in or equal to m (after makeWritable).
    // Returns: false when some DBM strictly includes m.
    bool removeIncludedIn(const int32_t* m, uint32_t dim);
    // Removes the DBMs that some DBM of other includes (after makeWritable);
    // other sharing this record empties the federation.
    void removeIncludedIn(const fed_t& other);

    // As append(other), after dropping from both lists the DBMs that a DBM
    // of the other list includes. other becomes empty. Nothing, not even
    // copy on write, when other is empty or is this very handle object.
    // Returns: this federation.
    fed_t& unionWith(fed_t& other);

    // Union that never adds a DBM included in one already present and
    // removes those the new DBM includes. Returns: this federation.
    fed_t& operator|=(const fed_t& other);
    fed_t& operator|=(const dbm_t& d);
    fed_t& operator|=(const int32_t* m);

    // Returns: a new federation of the DBMs that are bounded / unbounded,
    // filtered by operator|=.
    fed_t getBounded() const;
    fed_t getUnbounded() const;

private:
    explicit fed_t(ifed_t* record) noexcept : ifedPtr(record) {}

    // The copying half of makeWritable.
    void makeWritableCopy();

    // The handle leaves its shared record for fresh, a record it made; the
    // shared record loses one holder (and is not freed: it was shared). The
    // operations that replace the whole list take this instead of
    // makeWritable, which would copy nodes about to be dropped.
    void leaveShared(ifed_t* fresh) noexcept;

    // Asserts the invariants in debug builds after a mutation.
    void assertOK(bool allowEmpty = false) const noexcept;

    // Asserts in debug builds that an operand of dimension dim matches.
    void assertDimension(uint32_t dim) const noexcept {
        assert(dim == getDimension());
        (void)dim;
    }

    // Shared part of the moving unions: makes both records writable (this one
    // first) and returns other's list, or null when other is empty.
    dbmlist_t* prepareMove(fed_t& other);

    ifed_t* ifedPtr;  // the record, never null; this handle holds one reference
};

// Writes f.toString(IndexedClockAccessor()): the clocks named x1, x2, ...
KELVO_API std::ostream& operator<<(std::ostream& os, const fed_t& f);

}  // namespace dbm

#endif  // KELVO_DBM_FED_FED_H
