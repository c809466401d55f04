#include "hash/tables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

// Lets a test make the next nothrow array allocation fail. Allocations that
// succeed go to the ordinary array new, so array delete still pairs with it.
static bool g_failNextArrayNew = false;

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (g_failNextArrayNew) {
        g_failNextArrayNew = false;
        return nullptr;
    }
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

using hash::DoubleBucket_t;
using hash::SingleBucket_t;

template <typename Bucket>
Bucket** newBuckets(uint32_t count) {
    Bucket** b = new Bucket*[count];
    for (uint32_t i = 0; i < count; ++i) b[i] = nullptr;
    return b;
}

void push(SingleBucket_t** buckets, uint32_t mask, SingleBucket_t* node) {
    SingleBucket_t** slot = &buckets[node->hash & mask];
    node->next = *slot;
    *slot = node;
}

void push(DoubleBucket_t** buckets, uint32_t mask, DoubleBucket_t* node) {
    DoubleBucket_t** slot = &buckets[node->info & mask];
    node->next = *slot;
    node->prevLink = slot;
    if (*slot != nullptr) (*slot)->prevLink = &node->next;
    *slot = node;
}

void unlink(DoubleBucket_t* node) {
    *node->prevLink = node->next;
    if (node->next != nullptr) node->next->prevLink = node->prevLink;
}

std::vector<uint32_t> chainHashes(SingleBucket_t* head) {
    std::vector<uint32_t> out;
    for (; head != nullptr; head = head->next) out.push_back(head->hash);
    return out;
}

TEST(HashRehash, SinglyLinkedMovesByTheNextHashBit) {
    SingleBucket_t** buckets = newBuckets<SingleBucket_t>(4);
    uint32_t mask = 3;
    SingleBucket_t n1{nullptr, 1}, n5{nullptr, 5}, n9{nullptr, 9}, n2{nullptr, 2};
    for (SingleBucket_t* n : {&n1, &n5, &n9, &n2}) push(buckets, mask, n);
    // bucket 1 now holds 9, 5, 1 from the head.

    ASSERT_TRUE(hash::rehash(&buckets, &mask));
    EXPECT_EQ(7u, mask);
    EXPECT_EQ((std::vector<uint32_t>{1, 9}), chainHashes(buckets[1]));  // reversed
    EXPECT_EQ((std::vector<uint32_t>{5}), chainHashes(buckets[5]));
    EXPECT_EQ((std::vector<uint32_t>{2}), chainHashes(buckets[2]));
    EXPECT_TRUE(hash::isConsistent(buckets, mask, 4));
    delete[] buckets;
}

// Many doublings of a doubly linked table whose info words keep unrelated data
// in their low bits, as the DBM storage does: after each doubling every node
// sits in the bucket of its hash bits with correct back links, and unlinking
// through prevLink (without a search) keeps the table consistent.
TEST(HashRehash, DoublyLinkedKeepsBackLinksThroughManyDoublings) {
    const uint32_t lowBits = 0x7;  // not hash bits: the table starts at 8 buckets
    uint32_t mask = lowBits;
    DoubleBucket_t** buckets = newBuckets<DoubleBucket_t>(mask + 1);
    std::srand(12345);
    std::vector<DoubleBucket_t> nodes(3000);
    for (uint32_t k = 0; k < nodes.size(); ++k) {
        nodes[k].info = ((uint32_t)std::rand() << 3) | (k & lowBits);
    }
    // Bucket index of the start table comes from the low bits.
    for (DoubleBucket_t& n : nodes) push(buckets, mask, &n);
    uint32_t entries = (uint32_t)nodes.size();
    for (int d = 0; d < 9; ++d) {
        ASSERT_TRUE(hash::rehash(&buckets, &mask));
        ASSERT_TRUE(hash::isConsistent(buckets, mask, entries, ~lowBits)) << "after doubling " << d;
    }
    EXPECT_EQ(4095u, mask);
    for (size_t k = 0; k < nodes.size(); k += 3) {
        unlink(&nodes[k]);
        --entries;
    }
    EXPECT_TRUE(hash::isConsistent(buckets, mask, entries, ~lowBits));
    delete[] buckets;
}

TEST(HashRehash, FailedAllocationLeavesTheTableWorking) {
    SingleBucket_t** buckets = newBuckets<SingleBucket_t>(2);
    SingleBucket_t** const before = buckets;
    uint32_t mask = 1;
    bool mayGrow = true;
    SingleBucket_t n[3] = {{nullptr, 0}, {nullptr, 1}, {nullptr, 3}};
    for (SingleBucket_t& x : n) push(buckets, mask, &x);

    g_failNextArrayNew = true;
    hash::growAfterInsert(&buckets, &mask, 3, 0, &mayGrow);
    EXPECT_EQ(before, buckets);
    EXPECT_EQ(1u, mask);
    EXPECT_TRUE(mayGrow);  // the next insertion tries again
    EXPECT_TRUE(hash::isConsistent(buckets, mask, 3));

    hash::growAfterInsert(&buckets, &mask, 3, 0, &mayGrow);
    EXPECT_EQ(3u, mask);
    EXPECT_TRUE(hash::isConsistent(buckets, mask, 3));
    delete[] buckets;
}

TEST(HashRehash, GrowthRule) {
    struct Case {
        uint32_t mask, entries, loadShift;
        bool mayGrow;
        uint32_t maskAfter;
    };
    const Case cases[] = {
        {7, 8, 0, true, 15},    // more entries than buckets: double
        {7, 7, 0, true, 7},     // exactly one per bucket: not yet
        {7, 4, 1, true, 15},    // loadShift 1 grows at half load
        {7, 100, 0, false, 7},  // a table that reached its largest size stays
    };
    for (const Case& c : cases) {
        uint32_t mask = c.mask;
        bool mayGrow = c.mayGrow;
        SingleBucket_t** buckets = newBuckets<SingleBucket_t>(mask + 1);
        hash::growAfterInsert(&buckets, &mask, c.entries, c.loadShift, &mayGrow);
        EXPECT_EQ(c.maskAfter, mask) << c.mask << " " << c.entries << " " << c.loadShift;
        EXPECT_EQ(c.mayGrow, mayGrow);
        delete[] buckets;
    }
}

TEST(HashRehash, RefusesAMaskThatCannotDouble) {
    SingleBucket_t** buckets = nullptr;
    uint32_t mask = 0xFFFFFFFFu;
    EXPECT_FALSE(hash::rehash(&buckets, &mask));
    mask = 0x7FFFFFFFu;
    EXPECT_FALSE(hash::rehash(&buckets, &mask));
    EXPECT_EQ(nullptr, buckets);
    EXPECT_EQ(0x7FFFFFFFu, mask);
}

}  // namespace
