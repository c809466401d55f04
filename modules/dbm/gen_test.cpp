/*
 * Runs the random zone generators over several dimensions and judges each result by validity, by
 * its relation to the input zone, or by the oracle helpers in kelvo_test. Two random sources are
 * kept apart: a local std::mt19937 builds the input zones, while std::srand seeds the rand() the
 * generators draw from, so each test seeds before its first draw. Where two runs are compared, the
 * seed is set again before each. Totals gathered over the rounds guard against a generator that is
 * correct but trivial, such as one that just copies its input.
 */
#include "dbm/gen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <vector>

#include "base/bitstring.h"
#include "dbm/closure.h"
#include "dbm/point.h"
#include "dbm/relation.h"
#include "dbm/shape.h"
#include "dbm/test_oracle.h"

namespace {

using kelvo_test::Matrix;

// Dimensions 0 and 1 have results of their own and are tested separately. A bit matrix over dim *
// dim cells has 25 bits for dimension 5 and 49 for dimension 7, so the list covers sizes on both
// sides of one 32-bit word.
const uint32_t DIMS[] = {2, 3, 4, 5, 7, 10, 20};

// Continues the current rand() sequence without seeding it, so a caller that compares two results
// must call srand before each.
Matrix generated(uint32_t dim, int32_t range) {
    Matrix m(dim * dim);
    dbm_generate(m.data(), dim, range);
    return m;
}

TEST(Generate, ValidAndReportsWhetherItDiffersFromInit) {
    std::srand(1);
    int differing = 0, total = 0;
    for (uint32_t dim : DIMS) {
        for (int round = 0; round < 60; ++round) {
            Matrix m(dim * dim);
            const int differs = dbm_generate(m.data(), dim, 100);
            ASSERT_TRUE(dbm_isValid(m.data(), dim)) << "dim " << dim << " round " << round;
            EXPECT_EQ(differs, !dbm_isEqualToInit(m.data(), dim));
            // The cells are encoded bounds, not plain values, so the limit of 400 is wider than
            // the range of 100 passed above.
            for (int32_t b : m) EXPECT_TRUE(b == ENCB_INF || (b > -400 && b < 400)) << b;
            differing += differs;
            ++total;
        }
    }
    // Seven dimensions of 60 rounds make 420 DBMs, so at least 379 must differ from the initial
    // one.
    EXPECT_GT(differing, total * 9 / 10);
}

TEST(Generate, SmallDimensionsAndRanges) {
    // The value 42 is a marker: it must survive the call with dimension 0 and be overwritten by
    // the one with dimension 1.
    int32_t cell = 42;
    EXPECT_FALSE(dbm_generate(&cell, 0, 100));
    EXPECT_EQ(42, cell);
    EXPECT_FALSE(dbm_generate(&cell, 1, 100));
    EXPECT_EQ(ENCB_LEQ_ZERO, cell);

    // A range below 20 counts as 20, and the same seed gives the same DBMs.
    for (int32_t small : {-5, 0, 19}) {
        std::srand(77);
        const Matrix a = generated(6, small);
        std::srand(77);
        const Matrix b = generated(6, 20);
        EXPECT_EQ(a, b) << small;
    }
}

// A fixed set of constraints, some of them loose, over three clocks.
const constraint_t SOME[] = {
    {1, 0, encb_make(30, false)},  // x1 <= 30
    {0, 2, encb_make(-4, true)},   // x2 > 4
    {1, 2, encb_make(3, false)},   // x1 - x2 <= 3
};

TEST(GenerateConstrained, SatisfiesTheConstraints) {
    std::srand(5);
    for (int round = 0; round < 200; ++round) {
        Matrix m(16);
        ASSERT_TRUE(dbm_generateConstrained(m.data(), 4, 50, SOME, 3));
        ASSERT_TRUE(dbm_isValid(m.data(), 4));
        // A smaller encoded bound is the tighter one. Equality would be too strict, since closure
        // may tighten a constraint's own cell through others. For x1 <= 30, i = 1 and j = 0 select
        // cell 1 * 4 + 0 = 4.
        for (const constraint_t& c : SOME) EXPECT_LE(m[c.i * 4 + c.j], c.bound);
    }
}

TEST(GenerateConstrained, Refusals) {
    // Adding the two constraints around the cycle gives x1 < x1, which no valuation satisfies.
    const constraint_t contradiction[] = {
        {1, 2, encb_make(0, true)},   // x1 < x2
        {2, 1, encb_make(0, false)},  // x2 <= x1
    };
    Matrix m(9);
    EXPECT_FALSE(dbm_generateConstrained(m.data(), 3, 50, contradiction, 2));
    EXPECT_TRUE(dbm_isEmpty(m.data(), 3));
    const constraint_t negative = {0, 1, encb_make(-3, false)};  // fine: x1 >= 3
    EXPECT_TRUE(dbm_generateConstrained(m.data(), 3, 50, &negative, 1));
    const constraint_t belowZero = {1, 0, encb_make(-1, false)};  // x1 <= -1
    // The constraint conflicts only with x1 >= 0, so this fails because the clocks' non-negativity
    // is part of the system.
    EXPECT_FALSE(dbm_generateConstrained(m.data(), 3, 50, &belowZero, 1));
    // With n = 0 there are no constraints to read, so the null array is acceptable here and in the
    // dimension 1 call below.
    EXPECT_FALSE(dbm_generateConstrained(m.data(), 0, 50, nullptr, 0));
    int32_t one = 9;
    EXPECT_TRUE(dbm_generateConstrained(&one, 1, 50, nullptr, 0));
    EXPECT_EQ(ENCB_LEQ_ZERO, one);
}

// Ranges of 2 or less used to divide by zero (or a negative number) when a
// cell was tightened; they now behave as 3, and larger ranges are unaffected.
TEST(GenerateConstrained, RangeOfTwoOrLessDoesNotDivideByZero) {
    for (int32_t range : {2, 1, 0, -7}) {
        // Both calls start from seed 3, so equal matrices show that the small range took the same
        // path as 3, draw for draw.
        std::srand(3);
        Matrix a(25);
        ASSERT_TRUE(dbm_generateConstrained(a.data(), 5, range, SOME, 3));
        EXPECT_TRUE(dbm_isValid(a.data(), 5));
        std::srand(3);
        Matrix b(25);
        ASSERT_TRUE(dbm_generateConstrained(b.data(), 5, 3, SOME, 3));
        EXPECT_EQ(a, b) << range;
    }
    // The same holds for a direct call.
    const uint32_t noMarks[1] = {0};
    // The bit matrix for dimension 4 needs 16 bits, so the single word of noMarks covers it.
    Matrix m = kelvo_test::initDBM(4);
    std::srand(4);
    dbm_generatePreConstrained(m.data(), 4, 1, noMarks);
    EXPECT_TRUE(dbm_isValid(m.data(), 4));
}

TEST(GeneratePreConstrained, LeavesMarkedCellsToClosureAlone) {
    // With every cell of row 1 marked, cells of row 1 change only when
    // closure carries a tightening of some other cell into them; a marked
    // upper bound that nothing else can reach must stay as it was.
    const uint32_t dim = 3;
    uint32_t marks[1] = {0};
    // Marks are indexed like the matrix, row * dim + column, so x1's upper bound is bit 3.
    bits_set(marks, 1 * dim + 0);
    std::srand(8);
    for (int round = 0; round < 50; ++round) {
        // Each round needs a fresh initial matrix: x1 starts without an upper bound, so a finite
        // one at the end must come from closure. For example, x1 - x2 <= 3 and x2 <= 7 give x1 <=
        // 10.
        Matrix m = kelvo_test::initDBM(dim);
        dbm_generatePreConstrained(m.data(), dim, 40, marks);
        ASSERT_TRUE(dbm_isValid(m.data(), dim));
        // x1's upper bound can only come through x1 - x2 and x2's bound.
        const int32_t through = m[1 * dim + 2] == ENCB_INF || m[2 * dim + 0] == ENCB_INF
                                    ? (int32_t)ENCB_INF
                                    : encb_add(m[1 * dim + 2], m[2 * dim + 0]);
        EXPECT_EQ(through, m[1 * dim + 0]);
    }
}

TEST(GenerateSupersetAndSubset, RelateToTheSource) {
    // The sources come from their own engine, so they stay the same however many rand() numbers
    // the generators consume.
    std::mt19937 rng(11);
    std::srand(11);
    int tightened = 0;
    for (uint32_t dim : DIMS) {
        for (int round = 0; round < 30; ++round) {
            const Matrix src = kelvo_test::randomDBM(rng, dim, 30);
            Matrix super(dim * dim), sub(dim * dim);
            dbm_generateSuperset(super.data(), src.data(), dim);
            ASSERT_TRUE(dbm_isValid(super.data(), dim));
            // The relation is read from the first argument: REL_SUPERSET means super contains src.
            // Equality is accepted because loosening need not change the zone.
            const int up = dbm_relation(super.data(), src.data(), dim);
            EXPECT_TRUE(up == REL_SUPERSET || up == REL_EQUAL) << up;

            const int changed = dbm_generateSubset(sub.data(), src.data(), dim);
            ASSERT_TRUE(dbm_isValid(sub.data(), dim));
            // The return value must be exact in both directions: 1 means a strictly smaller zone,
            // 0 an unchanged one.
            EXPECT_EQ(changed ? REL_SUBSET : REL_EQUAL, dbm_relation(sub.data(), src.data(), dim));
            tightened += changed;

            Matrix inPlace = src;  // dst may be src
            dbm_generateSubset(inPlace.data(), inPlace.data(), dim);
            EXPECT_TRUE(dbm_isSubsetEq(inPlace.data(), src.data(), dim));
        }
    }
    // There are 7 * 30 = 210 rounds, so a generator that mostly returned its source unchanged
    // would fail here.
    EXPECT_GT(tightened, 150);
}

TEST(GenerateArgDBM, ValidAndVariedRelations) {
    std::mt19937 rng(21);
    std::srand(21);
    std::set<int> seen;
    for (uint32_t dim : DIMS) {
        for (int round = 0; round < 40; ++round) {
            const Matrix arg = kelvo_test::randomDBM(rng, dim, 30);
            Matrix dst(dim * dim);
            dbm_generateArgDBM(dst.data(), arg.data(), dim);
            ASSERT_TRUE(dbm_isValid(dst.data(), dim)) << "dim " << dim << " round " << round;
            seen.insert(dbm_relation(dst.data(), arg.data(), dim));
        }
    }
    // The relations are collected over all 280 rounds because no single draw promises a particular
    // one. Equal and superset results may occur but are not required.
    EXPECT_TRUE(seen.count(REL_SUBSET));
    EXPECT_TRUE(seen.count(REL_DIFFERENT));
}

TEST(GenerateRealPoint, LiesInTheZone) {
    std::mt19937 rng(31);
    std::srand(31);
    for (uint32_t dim : DIMS) {
        for (int round = 0; round < 40; ++round) {
            const Matrix m = kelvo_test::randomDBM(rng, dim, 20);
            // Starting from -1 makes the check of p[0] prove that the reference coordinate was
            // really written.
            std::vector<double> p(dim, -1.0);
            ASSERT_TRUE(dbm_generateRealPoint(p.data(), m.data(), dim));
            EXPECT_EQ(0.0, p[0]);
            EXPECT_TRUE(dbm_isRealPointIncluded(p.data(), m.data(), dim));
        }
    }
}

TEST(GenerateRealPoint, WorkedCases) {
    std::srand(2);
    const Matrix init = kelvo_test::initDBM(3);
    double p[3];
    ASSERT_TRUE(dbm_generateRealPoint(p, init.data(), 3));
    for (double x : p) {
        EXPECT_GE(x, 0.0);
        EXPECT_LT(x, 8388607.0);
    }
    Matrix five = kelvo_test::initDBM(2);
    // Both bounds of x1 become 5, which leaves a single point, so the result can be compared
    // exactly despite the random draws.
    ASSERT_TRUE(dbm_constrainClock(five.data(), 2, 1, 5));
    ASSERT_TRUE(dbm_generateRealPoint(p, five.data(), 2));
    EXPECT_EQ(0.0, p[0]);
    EXPECT_EQ(5.0, p[1]);
    EXPECT_FALSE(dbm_generateRealPoint(p, five.data(), 0));
    ASSERT_TRUE(dbm_generateRealPoint(p, five.data(), 1));
    EXPECT_EQ(0.0, p[0]);
}

// The random fraction of the interval between a clock's bounds used to be an
// integer division, which put every point at the lower end.
TEST(GenerateRealPoint, UsesARealFractionOfTheInterval) {
    Matrix m = kelvo_test::initDBM(2);
    ASSERT_TRUE(dbm_constrain1(m.data(), 2, 1, 0, encb_make(10, false)));  // x1 <= 10
    std::srand(6);
    std::set<double> values;
    for (int round = 0; round < 100; ++round) {
        double p[2];
        ASSERT_TRUE(dbm_generateRealPoint(p, m.data(), 2));
        values.insert(p[1]);
    }
    // The set keeps distinct values in ascending order. Points stuck at the lower end would give
    // one value, 0; the next check also requires the largest to pass the middle of the interval.
    EXPECT_GT(values.size(), 50u);
    EXPECT_GT(*values.rbegin(), 5.0);
}

TEST(GeneratePoint, IntegerPointInTheZoneWhenItReportsOne) {
    std::mt19937 rng(41);
    std::srand(41);
    int found = 0;
    for (uint32_t dim : DIMS) {
        for (int round = 0; round < 40; ++round) {
            const Matrix m = kelvo_test::randomDBM(rng, dim, 20, false);
            std::vector<int32_t> p(dim, -1);
            const int in = dbm_generatePoint(p.data(), m.data(), dim);
            // The reference coordinate must be 0 even when the call reports that the point is
            // outside the zone.
            EXPECT_EQ(0, p[0]);
            kelvo_test::Point wide(p.begin(), p.end());
            // A return of 0 is checked as strictly as a 1: the oracle must agree that the point is
            // outside.
            EXPECT_EQ((bool)in, kelvo_test::pointIn(m.data(), dim, wide, 1));
            found += in;
        }
    }
    // Not every zone can count. With 3 < x1 < 4, a real 3.7 truncates to 3, which lies outside, so
    // only a minimum over the 280 rounds is required.
    EXPECT_GT(found, 100);
    int32_t one = 5;
    int32_t cell = ENCB_LEQ_ZERO;
    EXPECT_TRUE(dbm_generatePoint(&one, &cell, 1));
    EXPECT_EQ(0, one);
}

TEST(Generators, SameSeedSameResults) {
    std::mt19937 rng(51);
    const uint32_t dim = 6;
    // Built once outside run, so the runs share the same argument and differ only in the seed.
    const Matrix arg = kelvo_test::randomDBM(rng, dim, 30);
    auto run = [&](unsigned seed) {
        std::srand(seed);
        std::vector<int32_t> out;
        Matrix m(dim * dim);
        for (int k = 0; k < 5; ++k) {
            dbm_generate(m.data(), dim, 100);
            out.insert(out.end(), m.begin(), m.end());
            dbm_generateArgDBM(m.data(), arg.data(), dim);
            out.insert(out.end(), m.begin(), m.end());
            dbm_generateSuperset(m.data(), arg.data(), dim);
            out.insert(out.end(), m.begin(), m.end());
            dbm_generateSubset(m.data(), arg.data(), dim);
            out.insert(out.end(), m.begin(), m.end());
            int32_t p[dim];
            dbm_generatePoint(p, arg.data(), dim);
            out.insert(out.end(), p, p + dim);
        }
        return out;
    };
    EXPECT_EQ(run(99), run(99));
    // Without this check, generators that ignored rand() altogether would pass the comparison
    // above.
    EXPECT_NE(run(99), run(100));
}

}  // namespace
