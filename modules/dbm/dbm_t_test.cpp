// dbm_t: handle words, comparisons, whole values, intersection, convex union
// and the constrain family's edge cases. The agreement of every mutator with
// its raw function is dbm_t_cow_test.cpp.
#include <gtest/gtest.h>

#include <vector>

#include "base/bitstring.h"
#include "dbm/allocator.h"
#include "dbm/closure.h"
#include "dbm/dbm_t.h"
#include "dbm/test_oracle.h"

namespace {

using dbm::dbm_t;
using dbm::idbm_t;
using kelvo_test::notation::dbmZone;
using kelvo_test::notation::le;
using kelvo_test::notation::lt;

// A handle without a record stores its dimension in the word itself, shifted left by one with the
// low bit set. That is why an empty zone still knows its dimension while getDBM returns null.
TEST(DbmHandle, EmptyHandlesAndMoves) {
    dbm_t d(5);
    EXPECT_TRUE(d.isEmpty());
    EXPECT_EQ(d.getWord(), (5u << 1) | 1u);
    EXPECT_EQ(d.getDimension(), 5u);
    EXPECT_EQ(d.getDBM(), nullptr);

    dbm_t a = dbmZone(3, {le(1, 0, 4)});
    idbm_t* rec = a.getRecord();
    // Moving hands over the record without raising its count. The source is left empty but keeps
    // dimension 3.
    dbm_t b(std::move(a));
    EXPECT_EQ(b.getRecord(), rec);
    EXPECT_EQ(rec->refCount, 1u);
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(a.getDimension(), 3u);
    const dbm_t& alias = b;
    b = alias;  // self-assignment keeps the record
    EXPECT_EQ(b.getRecord(), rec);
    EXPECT_EQ(rec->refCount, 1u);
}

// Empty zones take part in every comparison, and the dimension still matters for them: empties of
// dimension 3 and 4 are different, not equal.
TEST(DbmHandle, ComparisonsOfEmptyAndNonEmptyHandles) {
    dbm_t e3(3), e3b(3), e4(4);
    dbm_t init3(3);
    init3.setInit();
    dbm_t small = dbmZone(3, {le(1, 0, 5)});

    EXPECT_EQ(e3.relation(e3b), REL_EQUAL);
    EXPECT_EQ(e3.relation(e4), REL_DIFFERENT);
    EXPECT_EQ(e3.relation(small), REL_SUBSET);
    EXPECT_EQ(small.relation(e3), REL_SUPERSET);
    EXPECT_EQ(init3.relation(small), REL_SUPERSET);
    EXPECT_EQ(small.relation(init3), REL_SUBSET);
    // x1 <= 5 and x1 >= 3 overlap, but each holds points the other lacks, so neither inclusion
    // applies.
    EXPECT_EQ(dbmZone(3, {le(1, 0, 5)}).relation(dbmZone(3, {le(0, 1, -3)})), REL_DIFFERENT);

    EXPECT_TRUE(e3 == e3b);
    EXPECT_FALSE(e3 == small);
    EXPECT_TRUE(small == dbmZone(3, {le(1, 0, 5)}));
    EXPECT_TRUE(e3 <= small);
    EXPECT_FALSE(small <= e3);
    // The empty zone of dimension 4 is not below a zone of dimension 3, as dimensions are compared
    // before emptiness can decide.
    EXPECT_FALSE(e4 <= small);
    EXPECT_TRUE(small <= init3);
    EXPECT_TRUE(small < init3);
    EXPECT_FALSE(init3 < init3);

    // Against raw matrices.
    EXPECT_EQ(e3.relation(init3.getDBM(), 3), REL_SUBSET);
    EXPECT_EQ(e3.relation(init3.getDBM(), 4), REL_DIFFERENT);
    EXPECT_EQ(small.relation(init3.getDBM(), 3), REL_SUBSET);
    EXPECT_TRUE(e3 < init3.getDBM());
    EXPECT_FALSE(e3 > init3.getDBM());
    EXPECT_FALSE(e3 == init3.getDBM());
    EXPECT_TRUE(init3 > small.getDBM());
    EXPECT_TRUE(small < init3.getDBM());
    EXPECT_TRUE(small == small.getDBM());
}

// Zones of dimension 1 share one preallocated record. In larger dimensions, setting a value that
// the zone already has must not cause a copy.
TEST(DbmHandle, SetInitAndSetZeroShareOrKeepRecords) {
    const idbm_t* one = dbm::dbm_allocator.dbm1.getRecord();
    // The count is read beforehand because other holders of the shared record may exist, so the
    // test checks the increase.
    uint32_t refs = one->refCount;
    dbm_t d1(1);
    d1.setInit();
    EXPECT_EQ(d1.getRecord(), one);
    EXPECT_EQ(one->refCount, refs + 1);

    // A shared record that already holds the value is kept.
    dbm_t a(4);
    a.setInit();
    dbm_t b = a;
    b.setInit();
    EXPECT_EQ(b.getRecord(), a.getRecord());
    // The value really changes here, so b must leave the record that it shares with a.
    b.setZero();
    EXPECT_NE(b.getRecord(), a.getRecord());
    dbm_t c = b;
    c.setZero();
    EXPECT_EQ(c.getRecord(), b.getRecord());
    // In the zero zone all clocks equal the reference clock, so each of the 4 x 4 cells is <= 0.
    for (uint32_t k = 0; k < 16; ++k) EXPECT_EQ(b.getDBM()[k], ENCB_LEQ_ZERO);
}

TEST(DbmHandle, CopyFromCopyToAndMakeUnbounded) {
    dbm_t src = dbmZone(3, {le(1, 0, 5), lt(0, 2, -1)});
    dbm_t d(3);
    d.copyFrom(src.getDBM(), 3);
    EXPECT_TRUE(d == src);
    idbm_t* rec = d.getRecord();
    dbm_t shared = d;
    // Writing equal cells must not detach the handle, so both holders stay on one record with a
    // count of 2.
    d.copyFrom(src.getDBM(), 3);  // equal cells: nothing happens
    EXPECT_EQ(d.getRecord(), rec);
    EXPECT_EQ(rec->refCount, 2u);

    int32_t out[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    // An empty zone is exported as -1 in the first cell and the rest of the buffer is left alone,
    // which the sevens make visible.
    dbm_t(3).copyTo(out, 3);
    EXPECT_EQ(out[0], -1);
    for (int k = 1; k < 9; ++k) EXPECT_EQ(out[k], 7);
    src.copyTo(out, 3);
    EXPECT_TRUE(src == out);

    // The entry for the reference clock is ignored, so 99 has no effect. The 2 becomes the strict
    // bound x1 > 2, and BOUND_NONE leaves clock 2 with just x2 >= 0.
    int32_t low[3] = {99, 2, BOUND_NONE};
    dbm_t u = dbm_t::makeUnbounded(low, 3);
    const int32_t expected[9] = {ENCB_LEQ_ZERO, encb_make(-2, 1), ENCB_LEQ_ZERO,  //
                                 ENCB_INF,      ENCB_LEQ_ZERO,    ENCB_INF,       //
                                 ENCB_INF,      ENCB_INF,         ENCB_LEQ_ZERO};
    EXPECT_TRUE(u == expected);
    EXPECT_FALSE(u.getRecord()->isInterned());
    EXPECT_TRUE(u.OK());
}

TEST(DbmHandle, ChangeClocksAndResize) {
    const idbm_t* one = dbm::dbm_allocator.dbm1.getRecord();
    dbm_t d = dbmZone(3, {le(1, 0, 5), le(2, 0, 7)});
    // Entry i of a target array names the old clock that becomes new clock i. Keeping just the
    // reference clock, or asking for size 0, ends at the shared record of dimension 1.
    const uint32_t toOne[1] = {0};
    dbm_t c = d;
    c.changeClocks(toOne, 1);
    EXPECT_EQ(c.getRecord(), one);
    c = d;
    c.changeClocks(toOne, 0);
    EXPECT_EQ(c.getRecord(), one);

    // Swap clocks 1 and 2 and add a fresh clock 3.
    const uint32_t target[4] = {0, 2, 1, (uint32_t)-1};
    c = d;
    c.changeClocks(target, 4);
    ASSERT_EQ(c.getDimension(), 4u);
    // New clock 1 is old clock 2, hence the bound 7, and new clock 2 is old clock 1 with 5. The
    // fresh clock has no upper bound.
    EXPECT_EQ(c(1, 0), encb_make(7, 0));
    EXPECT_EQ(c(2, 0), encb_make(5, 0));
    EXPECT_EQ(c(3, 0), ENCB_INF);
    EXPECT_TRUE(c.OK());
    // An empty zone has no cells to rearrange, but its dimension must still change.
    dbm_t e(3);
    e.changeClocks(target, 4);
    EXPECT_TRUE(e.isEmpty());
    EXPECT_EQ(e.getDimension(), 4u);

    // resize: equal bit strings leave the table alone.
    uint32_t src = 0x7, dst = 0x7, table[32];
    for (uint32_t& t : table) t = 77;
    c = d;
    c.resize(&src, &dst, 1, table);
    EXPECT_EQ(c.getRecord(), d.getRecord());
    EXPECT_EQ(table[0], 77u);
    // Drop clock 1, keep 2 (now index 1).
    dst = 0x5;
    // 0x5 keeps bits 0 and 2, so clock 2 moves to index 1 and brings its bound 7 along.
    c.resize(&src, &dst, 1, table);
    ASSERT_EQ(c.getDimension(), 2u);
    EXPECT_EQ(table[2], 1u);
    EXPECT_EQ(c(1, 0), encb_make(7, 0));
    // Down to the reference clock alone.
    src = 0x5;
    dst = 0x1;
    c.resize(&src, &dst, 1, table);
    EXPECT_EQ(c.getRecord(), one);
    EXPECT_EQ(table[0], 0u);
    // 0xB has bits 0, 1 and 3, so the dimension remains 3 although the clocks differ. The table is
    // filled for an empty zone too, with clock 3 at index 2.
    dbm_t empty(3);
    src = 0x7;
    dst = 0xB;
    empty.resize(&src, &dst, 1, table);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.getDimension(), 3u);
    EXPECT_EQ(table[3], 2u);
}

// Records are shared wherever the result equals an existing zone, and a result that is empty
// releases the record instead of copying it.
TEST(DbmHandle, IntersectionSharesTheIncludedArgumentOrEmpties) {
    dbm_t big = dbmZone(3, {le(1, 0, 9)});
    dbm_t holder = big;
    dbm_t small = dbmZone(3, {le(1, 0, 5), le(2, 0, 5)});
    // The small zone lies inside the big one, so the intersection is the small zone itself and its
    // record can be adopted, which raises the count to 2.
    big &= small;
    EXPECT_EQ(big.getRecord(), small.getRecord());
    EXPECT_EQ(small.getRecord()->refCount, 2u);
    EXPECT_EQ(holder(1, 0), encb_make(9, 0));

    dbm_t d = small;
    d &= dbm_t(3);
    EXPECT_TRUE(d.isEmpty());
    EXPECT_EQ(d.getDimension(), 3u);
    dbm_t e(3);
    e &= small;
    EXPECT_TRUE(e.isEmpty());

    // Disjoint zones: a shared handle becomes empty without a copy.
    dbm_t far = dbmZone(3, {le(0, 1, -7)});
    dbm_t farHolder = far;
    far &= small;
    EXPECT_TRUE(far.isEmpty());
    EXPECT_EQ(farHolder.getRecord()->refCount, 1u);

    // The raw form reports when the intersection is the argument.
    dbm_t shared = holder;
    // A true result leaves the shared handle on its old record, so the caller must act on the
    // answer. A sole holder instead gets false and is intersected in place.
    EXPECT_TRUE(shared.ptr_intersectionIsArg(small.getDBM(), 3));
    EXPECT_EQ(shared.getRecord(), holder.getRecord());
    dbm_t sole = dbmZone(3, {le(1, 0, 9)});
    EXPECT_FALSE(sole.ptr_intersectionIsArg(small.getDBM(), 3));
    EXPECT_TRUE(sole == small);
}

// The convex union of 0 <= x1 <= 2 and 5 <= x1 <= 6 is 0 <= x1 <= 6, which also covers the gap
// between them.
TEST(DbmHandle, ConvexUnion) {
    dbm_t a = dbmZone(2, {le(1, 0, 2)});
    dbm_t b = dbmZone(2, {le(0, 1, -5), le(1, 0, 6)});
    dbm_t e(2);
    // Adding to an empty handle adopts the record of the other zone.
    e += b;
    EXPECT_EQ(e.getRecord(), b.getRecord());
    dbm_t held = a;
    a += b;
    EXPECT_EQ(a(1, 0), encb_make(6, 0));
    EXPECT_EQ(a(0, 1), ENCB_LEQ_ZERO);
    EXPECT_EQ(held(1, 0), encb_make(2, 0));
    dbm_t same = a;
    same += b;  // b is included: no copy
    EXPECT_EQ(same.getRecord(), a.getRecord());
    dbm_t e2(2);
    // A raw matrix has no record to share, so the result is equal in value but stored separately.
    e2 += b.getDBM();
    EXPECT_TRUE(e2 == b);
    EXPECT_NE(e2.getRecord(), b.getRecord());
}

// Constraining should copy a shared record only when a non-empty, changed zone results. Record
// identity and reference counts show whether it did.
TEST(DbmHandle, ConstrainEdgeCases) {
    dbm_t d = dbmZone(3, {le(1, 0, 5), le(0, 1, -2)});
    dbm_t shared = d;
    idbm_t* rec = d.getRecord();

    // The current bound: nothing to do.
    EXPECT_TRUE(shared.ptr_constrain(1, 0, d(1, 0)));
    EXPECT_EQ(shared.getRecord(), rec);
    // A bound that contradicts the opposite one: empty, the holder keeps its record.
    EXPECT_FALSE(shared.ptr_constrain(1, 0, encb_make(2, 1)));
    EXPECT_TRUE(shared.isEmpty());
    EXPECT_EQ(rec->refCount, 1u);
    EXPECT_EQ(d(1, 0), encb_make(5, 0));

    // Fixing a clock to the value it already has.
    dbm_t fixed = dbmZone(3, {le(1, 0, 4), le(0, 1, -4)});
    dbm_t f2 = fixed;
    EXPECT_TRUE(f2.ptr_constrain(1, 4));
    EXPECT_EQ(f2.getRecord(), fixed.getRecord());
    // The clock is fixed at 4, so asking for 5 leaves no point.
    EXPECT_FALSE(f2.ptr_constrain(1, 5));
    EXPECT_TRUE(f2.isEmpty());

    // Two constraints on one cell, the second tighter, on a shared record.
    shared = d;
    constraint_t two[2] = {le(1, 0, 4), le(1, 0, 3)};
    // The tighter bound 3 has to win over the 4 that precedes it in the same list, and d must
    // still read 5.
    EXPECT_TRUE(shared.ptr_constrain(two, 2));
    EXPECT_EQ(shared(1, 0), encb_make(3, 0));
    EXPECT_EQ(d(1, 0), encb_make(5, 0));
    // Several tightening constraints that only contradict together.
    shared = d;
    // x2 <= 1 and x2 >= 2 are each compatible with d, so comparing them with the original cells
    // alone would not reveal the conflict.
    constraint_t clash[2] = {le(2, 0, 1), le(0, 2, -2)};
    EXPECT_FALSE(shared.ptr_constrain(clash, 2));
    EXPECT_TRUE(shared.isEmpty());
    EXPECT_EQ(rec->refCount, 1u);

    // The public forms accept the empty handle.
    dbm_t empty(3);
    EXPECT_FALSE(empty.constrain(1, 0, encb_make(1, 0)));
    EXPECT_FALSE(empty.constrain(1, 2));
}

// x1 and x2 are equal in this zone, so exchanging them yields the same matrix. The record and its
// cached minimal graph then remain valid.
TEST(DbmHandle, SwapOfEqualClocksKeepsRecordAndMinimalGraph) {
    dbm_t d = dbmZone(3, {le(1, 2, 0), le(2, 1, 0), le(1, 0, 3)});
    uint32_t count;
    // This call fills the cached count that the later checks expect to survive.
    d.getMinGraph(&count);
    dbm_t shared = d;
    shared.ptr_swapClocks(1, 2);
    EXPECT_EQ(shared.getRecord(), d.getRecord());
    EXPECT_EQ(d.getRecord()->minGraphCount, (int32_t)count);
    d.ptr_swapClocks(1, 2);  // sole holders too keep the cache
    EXPECT_EQ(d.getRecord()->minGraphCount, (int32_t)count);
}

// The initial zone has no upper bounds to remove, so letting time pass changes nothing. A shared,
// interned record must then stay shared and in the table.
TEST(DbmHandle, UpOnASharedInternedDBMWithoutUpperBoundsKeepsEverything) {
    dbm_t d(4);
    d.setInit();
    d.ptr_intern();
    dbm_t shared = d;
    // The number of table entries is taken beforehand to show that the call neither adds nor
    // removes one.
    uint32_t entries = dbm::dbm_table.nbEntries;
    shared.ptr_up();
    EXPECT_EQ(shared.getRecord(), d.getRecord());
    EXPECT_EQ(d.getRecord()->refCount, 2u);
    EXPECT_TRUE(d.getRecord()->isInterned());
    EXPECT_EQ(dbm::dbm_table.nbEntries, entries);
}

// The zone is the single value x1 = 5, so tightening the upper bound contradicts the lower one.
// The other holder must be left as sole owner of the original record.
TEST(DbmHandle, TighteningToEmptyFreesThePrivateCopy) {
    dbm_t d = dbmZone(2, {le(1, 0, 5), le(0, 1, -5)});
    dbm_t shared = d;
    // The free count for dimension 2 is read before the call, so a private copy that was not
    // handed back would show as a missing increase.
    uint32_t free2 = dbm::dbm_allocator.freeCount(2);
    shared.ptr_tightenUp();
    EXPECT_TRUE(shared.isEmpty());
    EXPECT_EQ(dbm::dbm_allocator.freeCount(2), free2 + 1);
    EXPECT_EQ(d.getRecord()->refCount, 1u);
}

}  // namespace
