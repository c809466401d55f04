// Federation storage: chunk allocators, node lists, records and their hash.
#include "dbm/fed/ifed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "dbm/fed/fed.h"
#include "dbm/fed/fed_test_support.h"

using namespace dbm;
using kelvo_test::randomZone;

namespace {

// A federation that lives until exit: it is released before the allocators
// free their chunks (under the sanitizers a wrong order is a use after free).
fed_t heldUntilExit = [] {
    fed_t f(3);
    f.setInit();
    f.up();
    return f;
}();

// Takes every free item so that the next take() has to make a chunk.
template <class T>
std::vector<T*> drain(ChunkFreeList<T>& a) {
    // The items leave the allocator as they are, without create(), so the caller has to hand them
    // back with put() or they stay out of the free list.
    std::vector<T*> taken;
    while (a.freeCount() != 0) taken.push_back(a.take());
    return taken;
}

}  // namespace

// The free list is emptied first so that the chunk counts are exact: the first create() must make
// a chunk, the next 599 use it up, and one more needs a second chunk. Counts are compared with the
// number of chunks at the start, because the global allocator may already have served other
// holders.
TEST(ChunkFreeList, NodesComeInChunksOf600AndAreReusedLastFreedFirst) {
    ASSERT_EQ(fdbm_allocator.getItemsPerChunk(), 600u);
    std::vector<fdbm_t*> held = drain(fdbm_allocator);
    const size_t chunks = fdbm_allocator.chunkCount();

    std::vector<fdbm_t*> made;
    made.push_back(fdbm_t::create());
    EXPECT_EQ(fdbm_allocator.chunkCount(), chunks + 1);
    while (made.size() < 600) made.push_back(fdbm_t::create());
    EXPECT_EQ(fdbm_allocator.chunkCount(), chunks + 1);
    EXPECT_EQ(fdbm_allocator.freeCount(), 0u);
    made.push_back(fdbm_t::create());  // the 601st
    EXPECT_EQ(fdbm_allocator.chunkCount(), chunks + 2);

    // A fresh node holds the empty handle of dimension 1 and the given link.
    EXPECT_EQ(made[0]->dbmt.getWord(), 3u);
    fdbm_t* linked = fdbm_t::create(made[0]);
    EXPECT_EQ(linked->next, made[0]);
    made.push_back(linked);

    fdbm_t* a = made.back();
    made.pop_back();
    fdbm_t* b = made.back();
    made.pop_back();
    // a is freed before b, so the next two create() calls must give b and then a.
    a->remove();
    b->remove();
    EXPECT_EQ(fdbm_t::create(), b);
    EXPECT_EQ(fdbm_t::create(), a);
    // Both nodes are in use again after the create() calls above, so they rejoin made to be
    // released once with the rest.
    made.push_back(a);
    made.push_back(b);

    // Nodes from create() go back through remove(), which also resets their handle; the drained
    // ones were never filled and can go straight to put().
    for (fdbm_t* n : made) n->remove();
    for (fdbm_t* n : held) fdbm_allocator.put(n);
    EXPECT_TRUE(fdbm_allocator.OK());
}

TEST(ChunkFreeList, RecordsComeInChunksOf200) {
    ASSERT_EQ(ifed_allocator.getItemsPerChunk(), 200u);
    std::vector<ifed_t*> held = drain(ifed_allocator);
    const size_t chunks = ifed_allocator.chunkCount();
    std::vector<ifed_t*> made;
    for (int k = 0; k < 200; ++k) made.push_back(ifed_t::create(3));
    EXPECT_EQ(ifed_allocator.chunkCount(), chunks + 1);
    made.push_back(ifed_t::create(3));  // the 201st
    EXPECT_EQ(ifed_allocator.chunkCount(), chunks + 2);
    for (ifed_t* r : made) {
        EXPECT_EQ(r->refCount, 1u);
        EXPECT_EQ(r->dimension, 3u);
        EXPECT_TRUE(r->OK());
        // The record has one holder, so this brings refCount to 0 and returns it to the allocator.
        r->decRef();
    }
    for (ifed_t* r : held) ifed_allocator.put(r);
    EXPECT_TRUE(ifed_allocator.OK());
}

TEST(ChunkFreeList, FreeChunksReturnsEverything) {
    ChunkFreeList<fdbm_t> local(3);
    std::vector<fdbm_t*> items;
    // Seven items at 3 per chunk need 3 chunks, which hold 9 items and leave 2 free.
    for (int k = 0; k < 7; ++k) items.push_back(local.take());
    EXPECT_EQ(local.chunkCount(), 3u);
    EXPECT_EQ(local.freeCount(), 2u);
    for (fdbm_t* n : items) local.put(n);
    EXPECT_EQ(local.freeCount(), 9u);
    EXPECT_TRUE(local.OK());
    local.freeChunks();
    EXPECT_EQ(local.chunkCount(), 0u);
    EXPECT_EQ(local.freeCount(), 0u);
}

// Reference counts of a's record are checked relative to before, which already includes the local
// handle and the node in list. The copy adds one, then tail and its copy in joined add two; the
// three releases take away 1, 2 and 1, ending at before - 1.
TEST(NodeList, CopyReversesAndSharesTheRecords) {
    std::mt19937 rng(11);
    dbm_t a = randomZone(rng, 3, 5), b = randomZone(rng, 3, 5), c = randomZone(rng, 3, 5);
    fdbm_t* list = fdbm_t::create(a, fdbm_t::create(b, fdbm_t::create(c, nullptr)));
    const uint32_t before = a.getRecord()->refCount;

    fdbm_t* copy = fdbm_t::copy(list, nullptr);
    std::vector<uintptr_t> words;
    for (fdbm_t* n = copy; n != nullptr; n = n->next) words.push_back(n->dbmt.getWord());
    // Equal handle words show that the copies refer to the same records, not to equal matrices
    // stored elsewhere.
    EXPECT_EQ(words, (std::vector<uintptr_t>{c.getWord(), b.getWord(), a.getWord()}));
    EXPECT_EQ(a.getRecord()->refCount, before + 1);

    // Copying in front of an existing list keeps it behind the copies.
    fdbm_t* tail = fdbm_t::create(a, nullptr);
    fdbm_t* joined = fdbm_t::copy(list, tail);
    uint32_t n = 0;
    const fdbm_t* last = joined;
    for (; last->next != nullptr; last = last->next) ++n;
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(last, tail);

    fdbm_t::removeAll(copy);
    // joined ends in tail, so this releases tail too.
    fdbm_t::removeAll(joined);
    fdbm_t::removeAll(list);
    EXPECT_EQ(a.getRecord()->refCount, before - 1);  // only the local handle left
}

TEST(NodeList, AppendWalksTheFirstListAndHandlesNull) {
    fdbm_t* x = fdbm_t::create(fdbm_t::create());
    fdbm_t* y = fdbm_t::create();
    // The calls with a null argument link nothing, so x and y are still separate lists when they
    // are joined below.
    EXPECT_EQ(fdbm_t::append(nullptr, y), y);
    EXPECT_EQ(fdbm_t::append(x, nullptr), x);
    EXPECT_EQ(fdbm_t::append(nullptr, nullptr), nullptr);
    EXPECT_EQ(fdbm_t::append(x, y), x);
    EXPECT_EQ(x->next->next, y);
    EXPECT_EQ(y->next, nullptr);
    fdbm_t::removeAll(x);
}

TEST(NodeList, ListAppendPutsTheShorterListFirst) {
    // Only a strictly shorter second list goes first, so the tie 3 and 3 keeps a's head. With 0
    // and 2 the empty list a comes first, which leaves b's head as the first node.
    struct Case {
        uint32_t mine, theirs;
        bool theirsFirst;
    } cases[] = {{5, 2, true}, {2, 5, false}, {3, 3, false}, {0, 2, true}, {2, 0, false}};
    for (const Case& c : cases) {
        dbmlist_t a, b;
        for (uint32_t k = 0; k < c.mine; ++k) a.push(fdbm_t::create());
        for (uint32_t k = 0; k < c.theirs; ++k) b.push(fdbm_t::create());
        fdbm_t* headA = a.head;
        fdbm_t* headB = b.head;
        a.append(b);
        EXPECT_EQ(a.size, c.mine + c.theirs);
        // These nodes hold the empty handle of dimension 1, hence dimension 1 and allowEmpty.
        EXPECT_TRUE(a.OK(1, true));
        EXPECT_TRUE(b.isEmpty());
        EXPECT_EQ(b.size, 0u);
        EXPECT_EQ(a.head, c.theirsFirst ? headB : headA) << c.mine << " " << c.theirs;
        a.removeAll();
    }
}

TEST(IfedRecord, HashIgnoresOrderAndSeesContent) {
    std::mt19937 rng(5);
    for (uint32_t dim = 1; dim <= 5; ++dim) {
        fed_t f = kelvo_test::randomFed(rng, dim, 4);
        fed_t g = f;
        g.removeEmpty();  // private copy: the same DBMs in reverse order
        // If both handles still shared one record, the hash comparison would compare it with
        // itself and prove nothing.
        ASSERT_NE(f.ifed(), g.ifed());
        EXPECT_EQ(f.ifed()->hash(7), g.ifed()->hash(7));
        EXPECT_EQ(f.hash(), g.hash());
        if (dim >= 2) {
            fed_t h = f;
            h.up();
            std::vector<dbm_t> changed = kelvo_test::dbmsOf(h);  // reversed by the copy
            // Undoing the reversal lets the DBMs be compared position by position; when up()
            // changed none of them, the hashes are equal and the inequality must not be expected.
            std::reverse(changed.begin(), changed.end());
            if (!(changed == kelvo_test::dbmsOf(f))) {
                EXPECT_NE(h.hash(7), f.hash(7));
            }
        }
    }
    // Many DBMs (the per-DBM hashes no longer fit the stack buffer).
    fed_t big = kelvo_test::randomFed(rng, 3, 40);
    fed_t big2 = big;
    big2.removeEmpty();
    EXPECT_EQ(big.hash(1), big2.hash(1));
}

TEST(IfedRecord, InvariantCheckerCatchesAWrongSize) {
    std::mt19937 rng(3);
    fed_t f = kelvo_test::randomFed(rng, 3, 3);
    EXPECT_TRUE(f.OK());
    // The count is raised without adding a node, then restored so that the record is consistent
    // again before f releases it.
    ++f.ifed()->dbmList.size;
    EXPECT_FALSE(f.ifed()->OK());
    --f.ifed()->dbmList.size;
    EXPECT_TRUE(f.ifed()->OK());
}
