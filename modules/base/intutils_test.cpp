/*
 * Checks the word-array primitives at lengths around their blocks of eight words, and the sort
 * against fixed cases and std::sort.
 */
#include "base/intutils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

TEST(IntUtils, DiffFindsADifferenceInTheLeadingWordsAndInTheLastBlock) {
    // The lengths give no words, leading words only (1, 7), whole blocks only (8, 64), and one
    // leading word followed by blocks (9, 17).
    for (uint32_t n : {0u, 1u, 7u, 8u, 9u, 17u, 64u}) {
        std::vector<int32_t> a(n, 5);
        EXPECT_EQ(base_diff(a.data(), n, 5), 0) << n;
        for (uint32_t k = 0; k < n; ++k) {
            a[k] = 6;
            EXPECT_NE(base_diff(a.data(), n, 5), 0) << n << " " << k;
            a[k] = 5;
        }
    }
}

TEST(IntUtils, AreEqualHandlesPointersAndEveryPosition) {
    // 19 words split into three leading words and two blocks of eight, so flipping each position
    // in turn exercises both comparison loops.
    int32_t a[19], b[19];
    for (int k = 0; k < 19; ++k) a[k] = b[k] = k * 3;
    EXPECT_EQ(base_areEqual(nullptr, nullptr, 4), 1);
    EXPECT_EQ(base_areEqual(a, a, 19), 1);
    // The null test comes before any use of the length, so a single null pointer is unequal even
    // for zero words.
    EXPECT_EQ(base_areEqual(nullptr, b, 0), 0);
    EXPECT_EQ(base_areEqual(a, nullptr, 3), 0);
    EXPECT_EQ(base_areEqual(a, b, 0), 1);
    EXPECT_EQ(base_areEqual(a, b, 19), 1);
    for (int k = 0; k < 19; ++k) {
        b[k] ^= 1;
        EXPECT_EQ(base_areEqual(a, b, 19), 0) << k;
        b[k] ^= 1;
    }
}

TEST(IntUtils, FillAndCopy) {
    std::vector<int32_t> a(21, 0), b(21, 0);
    base_fill(a.data(), 20, -7);
    EXPECT_EQ(a[19], -7);
    EXPECT_EQ(a[20], 0);
    base_copySmall(b.data(), a.data(), 13);
    EXPECT_EQ(b[12], -7);
    EXPECT_EQ(b[13], 0);
    base_copyLarge(b.data(), a.data(), 21);
    EXPECT_EQ(a, b);
}

TEST(IntUtils, SortOrdersUnsignedWords) {
    struct Case {
        std::vector<uint32_t> in, out;
    } cases[] = {
        {{}, {}},
        {{4}, {4}},
        {{3, 1, 2}, {1, 2, 3}},
        {{0xFFFFFFFFu, 1}, {1, 0xFFFFFFFFu}},
        {{2, 2}, {2, 2}},
        {{5, 5, 5, 1, 5}, {1, 5, 5, 5, 5}},
    };
    for (auto& c : cases) {
        auto v = c.in;
        base_sort(v.data(), (uint32_t)v.size());
        EXPECT_EQ(v, c.out);
    }
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint32_t> v(rng() % 70);
        // Odd rounds draw from the full 32-bit range; even rounds draw only 0 to 4, so that equal
        // keys are frequent.
        for (auto& x : v) x = (round % 2) ? rng() : rng() % 5;
        auto expect = v;
        std::sort(expect.begin(), expect.end());
        base_sort(v.data(), (uint32_t)v.size());
        ASSERT_EQ(v, expect);
    }
}
