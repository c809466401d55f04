// Copy on write of dbm_t, as one property over random closed DBMs: every
// mutator, applied to a handle that shares its record with another holder,
// gives the matrix that the raw function gives on a private copy, leaves the
// other holder's record (and its interned state and minimal-graph cache)
// untouched, and takes no copy when the result equals the input. Applied to
// a sole holder it gives the same matrix, in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/bitstring.h"
#include "dbm/allocator.h"
#include "dbm/closure.h"
#include "dbm/dbm_t.h"
#include "dbm/delay.h"
#include "dbm/intersection.h"
#include "dbm/relax.h"
#include "dbm/remap.h"
#include "dbm/test_oracle.h"
#include "dbm/update.h"

namespace {

using dbm::dbm_t;
using dbm::idbm_t;
using kelvo_test::Matrix;

// The arguments of one application, drawn once and given to both sides.
struct Args {
    // In the update draws k is the clock being changed, never 0, and j is a second clock or 0. In
    // drawConstraint the two are the row and column of a cell, and there k may be 0 as well.
    uint32_t k = 1, j = 0;
    int32_t v = 0;
    encbound_t b = 0;
    // Only drawConstraintList fills cs and table together. The plain form gets an identity table,
    // so both forms can look up cells through it.
    std::vector<constraint_t> cs;
    std::vector<uint32_t> table;
    std::vector<uint32_t> stopped;
    Matrix other;  // a second matrix of the same dimension
};

// One row of the test table. raw and apply receive the same Args and must agree on emptiness and,
// when the result is not empty, on every cell of the matrix.
struct Mutator {
    const char* name;
    // Draws the arguments for matrix m.
    std::function<void(std::mt19937&, const Matrix& m, uint32_t dim, Args&)> draw;
    // The raw function on a private matrix; false when the result is empty.
    std::function<bool(int32_t*, uint32_t, const Args&)> raw;
    // The handle operation; false when the result is empty.
    std::function<bool(dbm_t&, const Args&)> apply;
    // The operation copies a shared record even when the matrix stays.
    bool copiesAlways = false;
};

// Both ends are inclusive and lo must not exceed hi. pick(rng, 1, dim - 1) therefore needs dim >=
// 2, and for dim 2 it can only give clock 1.
uint32_t pick(std::mt19937& rng, uint32_t lo, uint32_t hi) {
    return std::uniform_int_distribution<uint32_t>(lo, hi)(rng);
}

int32_t value(std::mt19937& rng, int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
}

void drawClock(std::mt19937& rng, const Matrix&, uint32_t dim, Args& a) { a.k = pick(rng, 1, dim - 1); }

// The reference 0 is allowed for j but not for k, and the redraw loop ends because dim >= 2 leaves
// at least one other index. Row 0 holds negated lower bounds: if both clocks are at least 1, a
// drawn -2 is raised to -1, while lower bounds of 3 let it stand.
void drawPair(std::mt19937& rng, const Matrix& m, uint32_t dim, Args& a) {
    a.k = pick(rng, 1, dim - 1);
    do a.j = pick(rng, 0, dim - 1);
    while (a.j == a.k);
    // Negative offsets only as far as the lower bounds of both clocks allow,
    // for xk := xj + v and xk := xk + v alike: clocks are never negative.
    a.v = std::max({value(rng, -2, 3), encb_value(m[a.j]), encb_value(m[a.k])});
}

void drawValue(std::mt19937& rng, const Matrix& m, uint32_t dim, Args& a) {
    a.k = pick(rng, 1, dim - 1);
    // Often a value the clock already has, so that nothing changes.
    int32_t up = m[a.k * dim];
    // A clock is pinned when its negated lower bound equals its upper bound: values -3 in row 0
    // and 3 in column 0 mean the clock is exactly 3. The infinity test comes first because an
    // infinite bound has no usable value. The coin flip keeps some draws on other values even for
    // pinned clocks.
    a.v = (up != ENCB_INF && -encb_value(m[a.k]) == encb_value(up) && pick(rng, 0, 1))
              ? encb_value(up)
              : value(rng, 0, 4);
}

void drawStopped(std::mt19937& rng, const Matrix&, uint32_t dim, Args& a) {
    // The set is cleared to one bit per index before the draw. Each real clock is then stopped
    // with probability one third, and bit 0 stays clear because the loop starts at 1.
    a.stopped.assign(bits_words(dim), 0);
    for (uint32_t c = 1; c < dim; ++c)
        if (pick(rng, 0, 2) == 0) bits_set(a.stopped.data(), c);
}

// A bound near the current cell: looser, equal, tighter or contradicting.
encbound_t nearBound(std::mt19937& rng, const Matrix& m, uint32_t dim, uint32_t i, uint32_t j) {
    // The offset is in encoded units, where two steps move the value by one and an odd step also
    // flips strictness. The range -5 to 2 thus goes from clearly tighter to one whole value
    // looser, with 0 giving the bound already there.
    encbound_t c = m[i * dim + j];
    // An infinite cell has no finite neighbour to step to, and adding to it would leave the
    // encoding's range, so a small finite bound is drawn instead.
    if (c == ENCB_INF) return encb_make(value(rng, -3, 6), pick(rng, 0, 1));
    return c + value(rng, -5, 2);
}

void drawConstraint(std::mt19937& rng, const Matrix& m, uint32_t dim, Args& a) {
    // Either index may be 0, so upper bounds, lower bounds and differences all occur. The redraw
    // below keeps the pair off the diagonal.
    a.k = pick(rng, 0, dim - 1);
    do a.j = pick(rng, 0, dim - 1);
    while (a.j == a.k);
    a.b = nearBound(rng, m, dim, a.k, a.j);
}

// Up to four constraints near the current cells. In the indexed form the
// constraints name clocks through a table that reverses clocks 1 .. dim - 1.
void drawConstraintList(std::mt19937& rng, const Matrix& m, uint32_t dim, Args& a, bool indexed) {
    a.table.assign(dim, 0);
    // For dim 4 the indexed form maps 1 to 3, 2 to 2 and 3 to 1. Entry 0 stays 0 in both forms, so
    // the reference is never renamed.
    for (uint32_t c = 1; c < dim; ++c) a.table[c] = indexed ? dim - c : c;
    a.cs.clear();
    // A draw of 0 leaves the list empty, which covers the case where a constraint list must leave
    // the matrix alone.
    for (uint32_t n = pick(rng, 0, 4); n > 0; --n) {
        // These are names before translation. The table is a permutation, so two different names
        // always reach two different clocks and no constraint lands on the diagonal.
        uint32_t i = pick(rng, 0, dim - 1), j;
        do j = pick(rng, 0, dim - 1);
        while (j == i);
        // The stored indices are untranslated, but the bound is drawn near the cell they translate
        // to. Otherwise the bound would be compared with an unrelated cell, and near misses would
        // become rare in the indexed form.
        a.cs.push_back(constraint_t{i, j, nearBound(rng, m, dim, a.table[i], a.table[j])});
    }
}

void drawConstraints(std::mt19937& rng, const Matrix& m, uint32_t dim, Args& a) {
    drawConstraintList(rng, m, dim, a, false);
}

void drawIndexed(std::mt19937& rng, const Matrix& m, uint32_t dim, Args& a) {
    drawConstraintList(rng, m, dim, a, true);
}

// A second matrix: a superset of m, a subset of m, m itself or unrelated.
void drawOther(std::mt19937& rng, const Matrix& m, uint32_t dim, Args& a) {
    // Starting from a copy also settles case 2, which needs no further work.
    a.other = m;
    switch (pick(rng, 0, 3)) {
        case 0:
            // Letting time pass only removes upper bounds, so the result contains m.
            dbm_up(a.other.data(), dim);
            break;
        case 1: {
            uint32_t i = pick(rng, 0, dim - 1), j;
            do j = pick(rng, 0, dim - 1);
            while (j == i);
            // A contradicting bound leaves no usable closed matrix behind, so the copy is restored
            // and this draw acts like case 2.
            if (!dbm_constrain1(a.other.data(), dim, i, j, nearBound(rng, m, dim, i, j))) a.other = m;
            break;
        }
        case 2:
            break;
        default:
            // An unrelated zone may miss m entirely, which is how the intersections come to give
            // empty results.
            a.other = kelvo_test::randomDBM(rng, dim, 6);
    }
}

void drawNothing(std::mt19937&, const Matrix&, uint32_t, Args&) {}

// Each row pairs a raw call with its handle call. Where the raw function has no emptiness result
// to report, the comma expression runs it and then yields true.
std::vector<Mutator> mutators() {
    using A = const Args&;
    // Rows ending in true are those whose handle operation may copy without looking for a change
    // first. swapClocks is one: it returns early only for equal clocks, so swapping two unbounded,
    // unrelated clocks copies although the matrix comes out the same.
    return {
        {"up", drawNothing, [](int32_t* m, uint32_t d, A) { return dbm_up(m, d), true; },
         [](dbm_t& h, A) { return h.ptr_up(), true; }},
        {"down", drawNothing, [](int32_t* m, uint32_t d, A) { return dbm_downFrom(m, d, 1), true; },
         [](dbm_t& h, A) { return h.ptr_down(), true; }},
        {"upStop", drawStopped,
         [](int32_t* m, uint32_t d, A a) { return dbm_up_stop(m, d, a.stopped.data()), true; },
         [](dbm_t& h, A a) { return h.ptr_upStop(a.stopped.data()), true; }, true},
        {"downStop", drawStopped,
         [](int32_t* m, uint32_t d, A a) { return dbm_down_stop(m, d, a.stopped.data()), true; },
         [](dbm_t& h, A a) { return h.ptr_downStop(a.stopped.data()), true; }, true},
        {"freeClock", drawClock, [](int32_t* m, uint32_t d, A a) { return dbm_freeClock(m, d, a.k), true; },
         [](dbm_t& h, A a) { return h.ptr_freeClock(a.k), true; }},
        {"freeUp", drawClock, [](int32_t* m, uint32_t d, A a) { return dbm_freeUp(m, d, a.k), true; },
         [](dbm_t& h, A a) { return h.ptr_freeUp(a.k), true; }},
        {"freeDown", drawClock, [](int32_t* m, uint32_t d, A a) { return dbm_freeDown(m, d, a.k), true; },
         [](dbm_t& h, A a) { return h.ptr_freeDown(a.k), true; }},
        {"freeAllUp", drawNothing, [](int32_t* m, uint32_t d, A) { return dbm_freeAllUp(m, d), true; },
         [](dbm_t& h, A) { return h.ptr_freeAllUp(), true; }},
        {"freeAllDown", drawNothing, [](int32_t* m, uint32_t d, A) { return dbm_freeAllDown(m, d), true; },
         [](dbm_t& h, A) { return h.ptr_freeAllDown(), true; }},
        {"updateValue", drawValue,
         [](int32_t* m, uint32_t d, A a) { return dbm_updateValue(m, d, a.k, a.v), true; },
         [](dbm_t& h, A a) { return h.ptr_updateValue(a.k, a.v), true; }},
        {"updateClock", drawPair,
         [](int32_t* m, uint32_t d, A a) { return dbm_updateClock(m, d, a.k, a.j), true; },
         [](dbm_t& h, A a) { return h.ptr_updateClock(a.k, a.j), true; }},
        {"ptr_update", drawPair,
         [](int32_t* m, uint32_t d, A a) { return dbm_update(m, d, a.k, a.j, a.v), true; },
         [](dbm_t& h, A a) { return h.ptr_update(a.k, a.j, a.v), true; }},
        {"update", drawPair,
         [](int32_t* m, uint32_t d, A a) { return dbm_update(m, d, a.k, a.j, a.v), true; },
         [](dbm_t& h, A a) { return h.update(a.k, a.j, a.v), true; }},
        {"updateIncrement", drawPair,
         [](int32_t* m, uint32_t d, A a) { return dbm_updateIncrement(m, d, a.k, a.v), true; },
         [](dbm_t& h, A a) { return h.update(a.k, a.k, a.v), true; }, true},
        {"relaxUpClock", drawClock,
         [](int32_t* m, uint32_t d, A a) { return dbm_relaxUpClock(m, d, a.k), true; },
         [](dbm_t& h, A a) { return h.ptr_relaxUpClock(a.k), true; }},
        {"relaxDownClock", drawClock,
         [](int32_t* m, uint32_t d, A a) { return dbm_relaxDownClock(m, d, a.k), true; },
         [](dbm_t& h, A a) { return h.ptr_relaxDownClock(a.k), true; }},
        {"relaxAll", drawNothing, [](int32_t* m, uint32_t d, A) { return dbm_relaxAll(m, d), true; },
         [](dbm_t& h, A) { return h.ptr_relaxAll(), true; }},
        {"tightenUp", drawNothing, [](int32_t* m, uint32_t d, A) { return dbm_tightenUp(m, d) != 0; },
         [](dbm_t& h, A) { return h.ptr_tightenUp(), !h.isEmpty(); }, true},
        {"tightenDown", drawNothing, [](int32_t* m, uint32_t d, A) { return dbm_tightenDown(m, d) != 0; },
         [](dbm_t& h, A) { return h.ptr_tightenDown(), !h.isEmpty(); }, true},
        {"swapClocks", drawPair,
         [](int32_t* m, uint32_t d, A a) { return dbm_swapClocks(m, d, a.k, a.j), true; },
         [](dbm_t& h, A a) { return h.ptr_swapClocks(a.k, a.j), true; }, true},
        {"constrain(i,j,b)", drawConstraint,
         [](int32_t* m, uint32_t d, A a) { return dbm_constrain1(m, d, a.k, a.j, a.b) != 0; },
         [](dbm_t& h, A a) { return h.ptr_constrain(a.k, a.j, a.b); }},
        {"constrain(k,v)", drawValue,
         [](int32_t* m, uint32_t d, A a) { return dbm_constrainClock(m, d, a.k, a.v) != 0; },
         [](dbm_t& h, A a) { return h.ptr_constrain(a.k, a.v); }},
        {"constrain(cs,n)", drawConstraints,
         [](int32_t* m, uint32_t d, A a) {
             return dbm_constrainN(m, d, a.cs.data(), (uint32_t)a.cs.size()) != 0;
         },
         [](dbm_t& h, A a) { return h.ptr_constrain(a.cs.data(), (uint32_t)a.cs.size()); }},
        {"constrain(table,cs,n)", drawIndexed,
         [](int32_t* m, uint32_t d, A a) {
             return dbm_constrainIndexedN(m, d, a.table.data(), a.cs.data(), (uint32_t)a.cs.size()) != 0;
         },
         [](dbm_t& h, A a) { return h.ptr_constrain(a.table.data(), a.cs.data(), (uint32_t)a.cs.size()); }},
        {"&=(matrix)", drawOther,
         [](int32_t* m, uint32_t d, A a) { return dbm_intersection(m, a.other.data(), d) != 0; },
         [](dbm_t& h, A a) { return h &= a.other.data(), !h.isEmpty(); }},
        {"&=(dbm_t)", drawOther,
         [](int32_t* m, uint32_t d, A a) { return dbm_intersection(m, a.other.data(), d) != 0; },
         [](dbm_t& h, A a) { return h &= dbm_t(a.other.data(), h.getDimension()), !h.isEmpty(); }},
        {"+=(matrix)", drawOther,
         [](int32_t* m, uint32_t d, A a) { return dbm_convexUnion(m, a.other.data(), d), true; },
         [](dbm_t& h, A a) { return h += a.other.data(), true; }},
        {"copyFrom", drawOther,
         [](int32_t* m, uint32_t d, A a) { return std::memcpy(m, a.other.data(), 4 * d * d), true; },
         [](dbm_t& h, A a) { return h.copyFrom(a.other.data(), h.getDimension()), true; }},
        {"setInit", drawNothing, [](int32_t* m, uint32_t d, A) { return dbm_init(m, d), true; },
         [](dbm_t& h, A) { return h.setInit(), true; }},
        {"setZero", drawNothing,
         [](int32_t* m, uint32_t d, A) {
             // Every difference is bounded by <= 0 in both directions, which leaves the single
             // point where all clocks are 0.
             for (uint32_t c = 0; c < d * d; ++c) m[c] = ENCB_LEQ_ZERO;
             return true;
         },
         [](dbm_t& h, A) { return h.setZero(), true; }},
        {"intersectionAxis", drawClock,
         [](int32_t* m, uint32_t d, A a) {
             // Every clock but k equal to every other and to 0.
             std::vector<constraint_t> cs;
             // Both (i, j) and (j, i) are added, and two opposite <= 0 bounds make an equality.
             // For dim 3 and k = 2 the list is (0, 1) and (1, 0), so clock 1 is forced to 0; for
             // dim 2 it is empty.
             for (uint32_t i = 0; i < d; ++i)
                 for (uint32_t j = 0; j < d; ++j)
                     if (i != j && i != a.k && j != a.k) cs.push_back(constraint_t{i, j, ENCB_LEQ_ZERO});
             return dbm_constrainN(m, d, cs.data(), (uint32_t)cs.size()) != 0;
         },
         [](dbm_t& h, A a) { return h.intersectionAxis(a.k); }, true},
    };
}

// Compares encoded bounds, so <= 3 and < 3 differ. Both arguments must hold dim * dim cells.
bool sameCells(const int32_t* a, const int32_t* b, uint32_t dim) {
    return std::memcmp(a, b, sizeof(int32_t) * dim * dim) == 0;
}

// Applies mut to a handle that shares m's record with another holder (the
// record interned and its minimal graph cached as asked) and checks the
// property. Returns the raw result for chaining.
void checkShared(const Mutator& mut, const Matrix& m, uint32_t dim, const Args& args, bool intern,
                 bool withMinGraph, const std::string& where) {
    SCOPED_TRACE(where);
    // The reference result is computed on a separate copy, so m stays available as the unchanged
    // input for the later comparisons.
    Matrix expected = m;
    bool nonEmpty = mut.raw(expected.data(), dim, args);

    dbm_t holder(m.data(), dim);
    // Interning and caching come before the handle is copied, so both holders start from a record
    // in exactly the state the flags ask for.
    if (intern) holder.ptr_intern();
    uint32_t count = 0;
    if (withMinGraph) holder.getMinGraph(&count);
    // Taken only after the steps above, so this pointer and the values saved below describe the
    // record that the mutator will meet.
    idbm_t* shared = holder.getRecord();
    dbm_t h = holder;
    // Read after h was made, so it already counts h. Losing that one reference later must give
    // refs - 1.
    uint32_t refs = shared->refCount;
    int32_t minGraph = shared->minGraphCount;
    uint32_t entries = dbm::dbm_table.nbEntries;

    bool result = mut.apply(h, args);

    // The other holder saw nothing.
    ASSERT_EQ(holder.getRecord(), shared);
    ASSERT_TRUE(sameCells(shared->matrix, m.data(), dim));
    // Checked for both values of the flag: an interned record must stay interned, and a plain one
    // must not become so.
    ASSERT_EQ(shared->isInterned(), intern);
    ASSERT_EQ(shared->minGraphCount, minGraph);
    ASSERT_TRUE(shared->OK());
    // The table may neither lose the shared record nor gain an entry for the private copy.
    ASSERT_EQ(dbm::dbm_table.nbEntries, entries);

    ASSERT_EQ(result, nonEmpty);
    ASSERT_EQ(h.isEmpty(), !nonEmpty);
    ASSERT_EQ(h.getDimension(), dim);
    // An emptied handle must have dropped its reference to the shared record. There is no matrix
    // left to compare, so the check ends here.
    if (!nonEmpty) {
        ASSERT_EQ(shared->refCount, refs - 1);
        return;
    }
    ASSERT_TRUE(sameCells(h.getDBM(), expected.data(), dim));
    // Both outcomes are legal at this point: the handle still shares the record, or it has moved
    // to a copy. Each has its own exact reference count.
    if (h.getRecord() == shared) {
        ASSERT_EQ(shared->refCount, refs);
    } else {
        ASSERT_EQ(shared->refCount, refs - 1);
        // A fresh copy belongs to h alone and is not in the table. Its minimal graph must be
        // unknown, because a count carried over would describe the old matrix.
        ASSERT_EQ(h.getRecord()->refCount, 1u);
        ASSERT_FALSE(h.getRecord()->isInterned());
        ASSERT_EQ(h.getRecord()->minGraphCount, dbm::MINGRAPH_UNKNOWN);
    }
    // This runs one way only: mutators marked copiesAlways may copy an unchanged matrix but are
    // not required to.
    if (!mut.copiesAlways && sameCells(expected.data(), m.data(), dim)) {
        ASSERT_EQ(h.getRecord(), shared) << "copied although nothing changed";
    }
    ASSERT_TRUE(h.OK());
}

void checkSole(const Mutator& mut, const Matrix& m, uint32_t dim, const Args& args, bool intern,
               const std::string& where) {
    SCOPED_TRACE(where + " (sole holder)");
    Matrix expected = m;
    bool nonEmpty = mut.raw(expected.data(), dim, args);
    dbm_t h(m.data(), dim);
    if (intern) h.ptr_intern();
    // Being interned is not enough here, since the record may also have other holders. Only a
    // record that is both interned and held once can be rewritten in place and so has to leave the
    // table.
    bool soleInterned = h.getRecord()->refCount == 1 && h.getRecord()->isInterned();
    uint32_t entries = dbm::dbm_table.nbEntries;
    idbm_t* before = h.getRecord();
    bool result = mut.apply(h, args);
    ASSERT_EQ(result, nonEmpty);
    ASSERT_EQ(h.isEmpty(), !nonEmpty);
    if (nonEmpty) {
        ASSERT_TRUE(sameCells(h.getDBM(), expected.data(), dim));
        ASSERT_TRUE(h.OK());
        // The same record, no longer interned, means it was changed in place. Exactly one table
        // entry must have gone with it, or the table would still list a matrix that no longer has
        // those cells.
        if (h.getRecord() == before && soleInterned && !h.getRecord()->isInterned()) {
            ASSERT_EQ(dbm::dbm_table.nbEntries, entries - 1);
        }
    }
}

TEST(DbmCopyOnWrite, EveryMutatorAgreesWithTheRawFunctionAndCopiesOnlyOnChange) {
    // The fixed seed makes a failing dimension and round repeatable.
    std::mt19937 rng(20261222);
    const std::vector<Mutator> table = mutators();
    // Dimension 1 is left out because it has no clock to draw.
    for (uint32_t dim = 2; dim <= 6; ++dim) {
        // The round number drives the flags. Rounds 0 to 3 pass through all four pairings of
        // interned and cached graph, and the round % 3 flag of the generator meets each pairing
        // within 12 rounds.
        for (int round = 0; round < 30; ++round) {
            Matrix m = kelvo_test::randomDBM(rng, dim, 6, true, round % 3 == 0);
            for (const Mutator& mut : table) {
                // Made anew for each mutator, so no list or matrix drawn for an earlier one leaks
                // into this application.
                Args args;
                mut.draw(rng, m, dim, args);
                std::string where = std::string(mut.name) + " dim " + std::to_string(dim) + " round " +
                                    std::to_string(round);
                bool intern = round % 2 == 0;
                checkShared(mut, m, dim, args, intern, round % 4 < 2, where);
                checkSole(mut, m, dim, args, intern, where);
                // Once more on the result, which most mutators leave unchanged.
                Matrix once = m;
                // An empty or unclosed result cannot serve as input for another round. The second
                // pass reuses the same arguments with the opposite interning flag and always with
                // a cached minimal graph.
                if (mut.raw(once.data(), dim, args) && dbm_isClosed(once.data(), dim))
                    checkShared(mut, once, dim, args, !intern, true, where + " again");
                // A failed ASSERT returns only from the helper it is in, so the loops have to be
                // left explicitly here.
                if (HasFatalFailure()) return;
            }
        }
    }
    // The handles made in the loops are gone by now, so these checks see the table and the
    // allocator after every release.
    EXPECT_TRUE(dbm::dbm_table.OK());
    EXPECT_TRUE(dbm::dbm_allocator.OK());
    EXPECT_EQ(dbm::dbm_table.nbEntries, 1u);  // only the one-dimension DBM is left
}

}  // namespace
