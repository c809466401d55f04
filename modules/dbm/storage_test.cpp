// Storage records, the per-dimension free lists and the interning table.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "dbm/allocator.h"
#include "dbm/closure.h"
#include "dbm/dbm_t.h"
#include "dbm/idbm.h"
#include "dbm/mingraph.h"

namespace {

using dbm::dbm_allocator;
using dbm::dbm_t;
using dbm::dbm_table;
using dbm::idbm_t;

// The zone x1 <= v of dimension 2, a distinct matrix for each v.
dbm_t upperBound(int32_t v) {
    dbm_t d(2);
    d.setInit();
    EXPECT_TRUE(d.constrain(1, 0, encb_make(v, 0)));
    return d;
}

// A handle built before the storage and destroyed after it has unloaded.
dbm_t lateHandle KELVO_INIT_PRIORITY(101);

TEST(DbmStorage, HandleReleasedAfterUnloadFreesItsRecord) {
    // At exit the table and the allocator go first; the sanitizers then see
    // the record freed without touching their freed arrays.
    lateHandle = upperBound(11);
    lateHandle.ptr_intern();
    EXPECT_TRUE(lateHandle.getRecord()->isInterned());
}

TEST(DbmStorage, StartUpHoldsTheInternedOneDimensionDBM) {
    EXPECT_EQ(dbm_table.mask, 0x7FFFu);
    EXPECT_EQ(dbm_table.nbEntries, 1u);
    EXPECT_TRUE(dbm_table.mayGrow);
    EXPECT_EQ(dbm_allocator.nbLists, 16u);
    const idbm_t* one = dbm_allocator.dbm1.getRecord();
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->refCount, 1u);
    EXPECT_TRUE(one->isInterned());
    EXPECT_EQ(one->matrix[0], ENCB_LEQ_ZERO);

    dbm_t a, b;  // empty handles of dimension 1
    EXPECT_EQ(a.getWord(), 3u);
    a.setInit();
    b.setZero();
    EXPECT_EQ(a.getRecord(), one);
    EXPECT_EQ(b.getRecord(), one);
    EXPECT_EQ(one->refCount, 3u);
    EXPECT_TRUE(dbm_allocator.OK());
    EXPECT_TRUE(dbm_table.OK());
}

TEST(DbmStorage, InterningSharesEqualMatricesAndCountsReferences) {
    dbm_t a = upperBound(4), b = upperBound(4), b2 = b;
    idbm_t* ra = a.getRecord();
    idbm_t* rb = b.getRecord();
    ASSERT_NE(ra, rb);
    uint32_t freeBefore = dbm_allocator.freeCount(2);

    a.ptr_intern();
    EXPECT_EQ(a.getRecord(), ra);
    EXPECT_EQ(dbm_table.nbEntries, 2u);
    // Interning again changes nothing, not even the count.
    a.ptr_intern();
    EXPECT_EQ(ra->refCount, 1u);
    EXPECT_EQ(dbm_table.nbEntries, 2u);

    // b's record still has b2: it stays private, b moves to a's record.
    b.ptr_intern();
    EXPECT_EQ(b.getRecord(), ra);
    EXPECT_EQ(ra->refCount, 2u);
    EXPECT_EQ(rb->refCount, 1u);
    EXPECT_FALSE(rb->isInterned());
    EXPECT_EQ(dbm_allocator.freeCount(2), freeBefore);

    // b2 held the last reference: its record goes to the free list.
    b2.ptr_intern();
    EXPECT_EQ(b2.getRecord(), ra);
    EXPECT_EQ(ra->refCount, 3u);
    EXPECT_EQ(dbm_allocator.freeCount(2), freeBefore + 1);
    EXPECT_EQ(dbm_table.nbEntries, 2u);
    EXPECT_TRUE(ra->OK());
    EXPECT_TRUE(dbm_table.OK());

    // Releasing the last holder unlinks the record.
    a.setEmpty();
    b.setEmpty();
    b2.setEmpty();
    EXPECT_EQ(dbm_table.nbEntries, 1u);
    EXPECT_TRUE(dbm_table.OK());
}

TEST(DbmStorage, RecordsOfDifferentDimensionsNeverMatch) {
    // Both matrices start with the cell ENCB_LEQ_ZERO: the one-dimension DBM
    // equals the first cell of the zero DBM of dimension 2.
    dbm_t zero(2);
    zero.setZero();
    zero.ptr_intern();
    EXPECT_NE(zero.getRecord(), dbm_allocator.dbm1.getRecord());
    EXPECT_EQ(dbm_table.nbEntries, 2u);
}

TEST(DbmStorage, InterningHandsTheMinimalGraphToTheTableRecord) {
    dbm_t a = upperBound(7), b = upperBound(7);
    a.ptr_intern();
    uint32_t count = 0;
    const uint32_t* bits = b.getMinGraph(&count);
    uint32_t expectedBits = bits[0];
    ASSERT_EQ(a.getRecord()->minGraphCount, dbm::MINGRAPH_UNKNOWN);
    b.ptr_intern();
    ASSERT_EQ(b.getRecord(), a.getRecord());
    EXPECT_EQ(a.getRecord()->minGraphCount, (int32_t)count);
    EXPECT_EQ(a.getRecord()->minGraphBits()[0], expectedBits);
    EXPECT_TRUE(a.getRecord()->OK());
}

TEST(DbmStorage, FreeListsGrowForLargeDimensionsAndReuseRecords) {
    ASSERT_EQ(dbm_allocator.nbLists, 16u);
    idbm_t* rec;
    {
        dbm_t d(40);
        d.setInit();
        rec = d.getRecord();
    }
    EXPECT_EQ(dbm_allocator.nbLists, 48u);
    EXPECT_EQ(dbm_allocator.freeCount(40), 1u);
    EXPECT_EQ(dbm::dbm_new(40), rec);
    EXPECT_EQ(dbm_allocator.freeCount(40), 0u);
    rec->initHeader(40);
    dbm::dbm_delete(rec);
    EXPECT_TRUE(dbm_allocator.OK());
}

TEST(DbmStorage, RecordsAreOneBlockOfHeaderMatrixAndMinimalGraph) {
    // Header (two pointers and three words), the cells, then the bits.
    EXPECT_EQ(idbm_t::byteSize(1), 2 * sizeof(void*) + 4 * (3 + 1 + 1));
    EXPECT_EQ(idbm_t::byteSize(6), 2 * sizeof(void*) + 4 * (3 + 36 + 2));
    // The minimal-graph cache lies right behind the matrix and is written
    // without touching the cells.
    dbm_t d(6);
    d.setInit();
    std::vector<int32_t> cells(d.getDBM(), d.getDBM() + 36);
    uint32_t count;
    const uint32_t* bits = d.getMinGraph(&count);
    EXPECT_EQ(reinterpret_cast<const int32_t*>(bits), d.getDBM() + 36);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(std::vector<int32_t>(d.getDBM(), d.getDBM() + 36), cells);
}

TEST(DbmStorage, DimensionTooLargeForTheRecordIsRefused) {
    EXPECT_THROW(dbm::dbm_new(dbm::DBM_MAX_DIM + 1), std::length_error);
    dbm_t d(0x8000);
    EXPECT_THROW(d.setInit(), std::length_error);
    EXPECT_TRUE(d.isEmpty());
    EXPECT_EQ(d.getDimension(), 0x8000u);
}

TEST(DbmStorage, CleanUpFreesTheFreeListsAndKeepsTheirHeads) {
    for (uint32_t dim = 2; dim < 20; ++dim) {
        dbm_t d(dim);
        d.setInit();
    }
    uint32_t lists = dbm_allocator.nbLists;
    ASSERT_EQ(dbm_allocator.freeCount(3), 1u);
    dbm::cleanUp();
    EXPECT_EQ(dbm_allocator.nbLists, lists);
    for (uint32_t dim = 0; dim < lists; ++dim) EXPECT_EQ(dbm_allocator.freeLists[dim], nullptr);
    dbm_t d(3);
    d.setInit();  // a fresh block
    EXPECT_TRUE(d.OK());
    EXPECT_TRUE(dbm_allocator.OK());
}

TEST(DbmStorage, TableDoublesAtThe32768thRecordAndFindsEveryRecord) {
    // The one-dimension DBM is the first record; 32767 more fill the table.
    std::vector<dbm_t> held;
    held.reserve(32800);
    for (int32_t v = 0; v < 32766; ++v) {
        held.push_back(upperBound(v));
        held.back().ptr_intern();
    }
    EXPECT_EQ(dbm_table.nbEntries, 32767u);
    EXPECT_EQ(dbm_table.mask, 0x7FFFu);
    held.push_back(upperBound(32766));
    held.back().ptr_intern();
    EXPECT_EQ(dbm_table.nbEntries, 32768u);
    EXPECT_EQ(dbm_table.mask, 0xFFFFu);
    EXPECT_TRUE(dbm_table.OK());

    // Every record is found again: interning an equal matrix shares it.
    for (int32_t v = 0; v <= 32766; v += 97) {
        dbm_t again = upperBound(v);
        again.ptr_intern();
        ASSERT_EQ(again.getRecord(), held[v].getRecord()) << v;
    }
    dbm_t one(1);
    one.setInit();
    EXPECT_EQ(one.getRecord(), dbm_allocator.dbm1.getRecord());

    held.clear();
    EXPECT_EQ(dbm_table.nbEntries, 1u);
    EXPECT_TRUE(dbm_table.OK());
}

TEST(DbmStorage, WritingASoleHeldInternedRecordUnlinksIt) {
    dbm_t d = upperBound(3);
    d.ptr_intern();
    ASSERT_EQ(dbm_table.nbEntries, 2u);
    idbm_t* rec = d.getRecord();
    d.ptr_up();
    EXPECT_EQ(d.getRecord(), rec);  // written in place
    EXPECT_FALSE(rec->isInterned());
    EXPECT_EQ(dbm_table.nbEntries, 1u);
    EXPECT_TRUE(dbm_table.OK());
    EXPECT_TRUE(d.OK());
}

}  // namespace
