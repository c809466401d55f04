// Storage confined to a thread: records, interning and federation nodes of a
// thread with its own storage stay out of the process-wide one, and threads
// with their own storages work side by side (the ThreadSanitizer build runs
// this too).
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "dbm/allocator.h"
#include "dbm/dbm_t.h"
#include "dbm/fed/fed.h"
#include "dbm/storage.h"

namespace {

using dbm::dbm_allocator;
using dbm::dbm_t;
using dbm::dbm_table;
using dbm::fed_t;

// The zone x1 <= v, x2 - x1 <= 3 of dimension 3.
dbm_t zone(int32_t v) {
    dbm_t d(3);
    d.setInit();
    EXPECT_TRUE(d.constrain(1, 0, encb_make(v, 0)));
    EXPECT_TRUE(d.constrain(2, 1, encb_make(3, 0)));
    return d;
}

// Some work of the class layer with a result that does not depend on where
// the records live: interned unions, subtractions and delays of zones.
uint64_t workload(int rounds) {
    uint64_t sum = 0;
    for (int r = 0; r < rounds; ++r) {
        dbm_t a = zone(10 + r % 7), b = zone(4 + r % 5);
        a.ptr_intern();
        b.ptr_intern();
        fed_t f(a);
        f |= b;
        f -= zone(2);
        f.up();
        dbm_t one;  // dimension 1: the storage's shared one-dimension DBM
        one.setInit();
        sum += f.size() * 1000 + (uint64_t)(a.getDBM()[3] + b.getDBM()[3]) + (one.isEmpty() ? 0 : 1);
    }
    return sum;
}

TEST(ThreadStorage, ScopeKeepsRecordsAndInterningOutOfTheProcessStorage) {
    const uint32_t interned = dbm_table.nbEntries;
    const uint32_t freeBefore = dbm_allocator.freeCount(3);
    const dbm::idbm_t* processOne = dbm_allocator.dbm1.getRecord();
    EXPECT_FALSE(dbm::threadHasOwnStorage());
    {
        dbm::Storage storage;
        EXPECT_FALSE(dbm::threadHasOwnStorage());  // building it does not install it
        dbm::StorageScope scope(storage);
        EXPECT_TRUE(dbm::threadHasOwnStorage());
        EXPECT_EQ(&dbm::threadTable(), &dbm::threadTable());
        EXPECT_NE(&dbm::threadTable(), &dbm_table);
        EXPECT_NE(&dbm::threadAllocator(), &dbm_allocator);
        {
            dbm_t a = zone(5), b = zone(5);
            a.ptr_intern();
            b.ptr_intern();
            EXPECT_EQ(a.getRecord(), b.getRecord());
            EXPECT_EQ(dbm::threadTable().nbEntries, 2u);  // its dbm1 and a
            dbm_t one;
            one.setInit();
            EXPECT_NE(one.getRecord(), processOne);
            EXPECT_TRUE(storage.OK());
            const size_t processChunks = dbm::fdbm_allocator.chunkCount();
            workload(50);
            EXPECT_GE(dbm::threadFdbmAllocator().chunkCount(), 1u);
            EXPECT_EQ(dbm::fdbm_allocator.chunkCount(), processChunks);
        }
        EXPECT_GE(dbm::threadAllocator().freeCount(3), 1u);  // the records came back here
        EXPECT_EQ(dbm_table.nbEntries, interned);
        EXPECT_EQ(dbm_allocator.freeCount(3), freeBefore);
        EXPECT_TRUE(storage.OK());
    }
    EXPECT_FALSE(dbm::threadHasOwnStorage());
    EXPECT_EQ(&dbm::threadTable(), &dbm_table);
    EXPECT_TRUE(dbm_table.OK());
    EXPECT_TRUE(dbm_allocator.OK());
}

TEST(ThreadStorage, ScopesNest) {
    dbm::Storage outer, inner;
    dbm::StorageScope a(outer);
    const dbm::DBMTable* outerTable = &dbm::threadTable();
    {
        dbm::StorageScope b(inner);
        EXPECT_NE(&dbm::threadTable(), outerTable);
    }
    EXPECT_EQ(&dbm::threadTable(), outerTable);
}

TEST(ThreadStorage, ThreadsWithTheirOwnStorageGiveTheSameResults) {
    const uint64_t expected = workload(300);
    std::vector<uint64_t> results(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&results, t] {
            dbm::Storage storage;
            dbm::StorageScope scope(storage);
            results[t] = workload(300);
            EXPECT_TRUE(storage.OK());
        });
    for (std::thread& t : threads) t.join();
    for (uint64_t r : results) EXPECT_EQ(r, expected);
    EXPECT_TRUE(dbm_table.OK());
}

TEST(ThreadStorage, MatricesCrossThreadsAsCells) {
    // A zone made on one thread reaches another as its cells, where a handle
    // of that thread's storage is made from them.
    const dbm_t original = zone(9);
    std::vector<int32_t> cells(original.getDBM(), original.getDBM() + 9);
    bool equal = false;
    std::thread([&] {
        dbm::Storage storage;
        dbm::StorageScope scope(storage);
        dbm_t copy(cells.data(), 3);
        equal = copy == zone(9);
    }).join();
    EXPECT_TRUE(equal);
}

}  // namespace
