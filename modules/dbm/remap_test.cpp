#include "dbm/remap.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "base/bitstring.h"
#include "dbm/closure.h"
#include "dbm/test_oracle.h"

using kelvo_test::forEachPoint;
using kelvo_test::initDBM;
using kelvo_test::Matrix;
using kelvo_test::Point;
using kelvo_test::pointIn;
using kelvo_test::randomDBM;

TEST(Remap, ComputeTables) {
    const uint32_t oldClocks = 0b0111, newClocks = 0b1101;
    uint32_t index[32];
    int32_t columns[32];
    for (uint32_t& e : index) e = 99;
    EXPECT_EQ(dbm_computeTables(&oldClocks, &newClocks, 1, index, columns), 3u);
    EXPECT_EQ(index[0], 0u);
    EXPECT_EQ(index[2], 1u);
    EXPECT_EQ(index[3], 2u);
    EXPECT_EQ(index[1], 99u);  // not in the new set: not written
    EXPECT_EQ(std::vector<int32_t>(columns, columns + 3), (std::vector<int32_t>{0, 2, -1}));

    // Across words: old {0, 1, 33}, new {0, 33, 40}.
    const uint32_t old2[2] = {0b11, 1u << 1}, new2[2] = {0b1, (1u << 1) | (1u << 8)};
    uint32_t index2[64];
    int32_t columns2[64];
    EXPECT_EQ(dbm_computeTables(old2, new2, 2, index2, columns2), 3u);
    EXPECT_EQ(index2[33], 1u);
    EXPECT_EQ(index2[40], 2u);
    EXPECT_EQ(std::vector<int32_t>(columns2, columns2 + 3), (std::vector<int32_t>{0, 2, -1}));
}

TEST(Remap, SwapClocksRenamesTheZone) {
    std::mt19937 rng(21);
    for (uint32_t dim = 2; dim <= 4; ++dim)
        for (int c = 0; c < 20; ++c) {
            const Matrix z = randomDBM(rng, dim, 3);
            const uint32_t x = (uint32_t)rng() % dim, y = (uint32_t)rng() % dim;
            Matrix m = z;
            dbm_swapClocks(m.data(), dim, x, y);
            if (x == y || x == 0 || y == 0) {
                // Swapping with the reference clock is a raw index exchange;
                // only its involution is checked.
            } else {
                ASSERT_TRUE(dbm_isClosed(m.data(), dim));
                forEachPoint(dim, dim, 0, 4, [&](const Point& p) {
                    Point q = p;
                    std::swap(q[x], q[y]);
                    ASSERT_EQ(pointIn(m.data(), dim, p, dim), pointIn(z.data(), dim, q, dim));
                });
            }
            if (x == y) {
                EXPECT_EQ(m, z);
            }
            dbm_swapClocks(m.data(), dim, x, y);
            EXPECT_EQ(m, z);
        }
}

// Carrying a zone to another clock set keeps the bounds of the clocks it
// keeps, forgets the removed ones and leaves new ones free and non-negative:
// a point is in the result iff it extends, by some values of the removed
// clocks, to a point of the zone.
TEST(Remap, ShrinkExpandProjectsAndAddsFreeClocks) {
    std::mt19937 rng(23);
    const int64_t hi = 3;
    for (int c = 0; c < 60; ++c) {
        // Clock sets over the clocks 0 .. 5, each of 2 to 4 clocks.
        uint32_t oldSet, newSet;
        do {
            oldSet = ((uint32_t)rng() & 0x3E) | 1;
            newSet = ((uint32_t)rng() & 0x3E) | 1;
        } while (bits_count(&oldSet, 1) < 2 || bits_count(&oldSet, 1) > 4 || bits_count(&newSet, 1) < 2 ||
                 bits_count(&newSet, 1) > 4 || __builtin_popcount(oldSet & ~newSet) > 2);
        const uint32_t oldDim = bits_count(&oldSet, 1), newDim = bits_count(&newSet, 1);
        const uint32_t removedSet = oldSet & ~newSet;
        const uint32_t removed = bits_count(&removedSet, 1);
        // Bounded clocks keep the values of the removed ones within [0, 3].
        const Matrix z = randomDBM(rng, oldDim, 3, true, true);

        uint32_t index[32], index2[32];
        int32_t columns[32];
        Matrix dst(newDim * newDim, 12345), dst2(newDim * newDim, 54321);
        ASSERT_EQ(dbm_shrinkExpand(z.data(), dst.data(), oldDim, &oldSet, &newSet, 1, index), newDim);
        ASSERT_EQ(dbm_computeTables(&oldSet, &newSet, 1, index2, columns), newDim);
        dbm_updateDBM(dst2.data(), z.data(), newDim, oldDim, columns);
        ASSERT_EQ(dst, dst2);
        ASSERT_TRUE(dbm_isClosed(dst.data(), newDim));
        ASSERT_TRUE(dbm_isValid(dst.data(), newDim));

        // Old index of each clock, and where a point over the new clocks puts
        // it; the values of the removed clocks are searched on a grid fine
        // enough for a zone over them (step 1 / ((removed + 1) * scale)).
        uint32_t oldIndex[32];
        base_bits2indexTable(&oldSet, 1, oldIndex);
        const int64_t scale = 4, fine = (removed + 1) * scale, f = removed + 1;
        std::vector<uint32_t> removedClocks;
        for (uint32_t k = 1; k < 32; ++k)
            if (bits_get(&removedSet, k)) removedClocks.push_back(oldIndex[k]);
        forEachPoint(newDim, scale, 0, hi, [&](const Point& p) {
            Point q(oldDim, 0);
            for (uint32_t k = 1; k < 32; ++k)
                if (bits_get(&newSet, k) && bits_get(&oldSet, k)) q[oldIndex[k]] = p[index[k]] * f;
            bool expected = false;
            std::vector<int64_t> vals(removedClocks.size(), 0);
            for (;;) {
                for (size_t r = 0; r < vals.size(); ++r) q[removedClocks[r]] = vals[r];
                if (pointIn(z.data(), oldDim, q, fine)) {
                    expected = true;
                    break;
                }
                size_t r = 0;
                while (r < vals.size() && vals[r] == 3 * fine) vals[r++] = 0;
                if (r == vals.size()) break;
                ++vals[r];
            }
            ASSERT_EQ(pointIn(dst.data(), newDim, p, scale), expected)
                << "old clocks " << oldSet << ", new clocks " << newSet << ", zone " << ::testing::PrintToString(z);
        });
    }
}

TEST(Remap, UpdateDBMToOneClockAndNewClocks) {
    // Dimension 1: just the reference clock.
    const Matrix z = initDBM(3);
    const int32_t columns[3] = {0, -1, 1};
    Matrix one(1, 7);
    dbm_updateDBM(one.data(), z.data(), 1, 3, columns);
    EXPECT_EQ(one, Matrix{ENCB_LEQ_ZERO});

    // x1 = 5 carried to {x1, new}: the new clock is free, x1 - new <= 5.
    Matrix five = initDBM(2);
    ASSERT_TRUE(dbm_constrainClock(five.data(), 2, 1, 5));
    const int32_t keepAndAdd[3] = {0, 1, -1};
    Matrix m(9, 0);
    dbm_updateDBM(m.data(), five.data(), 3, 2, keepAndAdd);
    const int32_t le5 = encb_make(5, 0), leM5 = encb_make(-5, 0);
    EXPECT_EQ(m, (Matrix{1, leM5, 1, le5, 1, le5, ENCB_INF, ENCB_INF, 1}));
}
