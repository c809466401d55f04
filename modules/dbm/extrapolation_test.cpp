#include "dbm/extrapolation.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "dbm/closure.h"
#include "dbm/relation.h"
#include "dbm/test_oracle.h"

using kelvo_test::initDBM;
using kelvo_test::Matrix;
using kelvo_test::notation::INF;
using kelvo_test::notation::zone;

namespace {

constexpr int32_t NONE = BOUND_NONE;

enum Variant { kMax, kDiagonalMax, kLU, kDiagonalLU };
const char* const kVariantNames[] = {"max", "diagonal max", "LU", "diagonal LU"};

// Runs one variant; the max variants use lower as their bound array.
void extrapolate(Variant v, Matrix& m, uint32_t dim, const std::vector<int32_t>& lower,
                 const std::vector<int32_t>& upper) {
    switch (v) {
        case kMax: dbm_extrapolateMaxBounds(m.data(), dim, lower.data()); break;
        case kDiagonalMax: dbm_diagonalExtrapolateMaxBounds(m.data(), dim, lower.data()); break;
        case kLU: dbm_extrapolateLUBounds(m.data(), dim, lower.data(), upper.data()); break;
        case kDiagonalLU: dbm_diagonalExtrapolateLUBounds(m.data(), dim, lower.data(), upper.data()); break;
    }
}

}  // namespace

TEST(Extrapolation, MaxBoundsCases) {
    const int32_t x1Min20[] = {1, -39, INF, 1};
    struct Case {
        const char* what;
        uint32_t dim;
        Matrix in;
        std::vector<int32_t> max;
        Matrix out;
    } cases[] = {
        {"x1 >= 20 becomes x1 > 10", 2, Matrix(x1Min20, x1Min20 + 4), {0, 10}, {1, -20, INF, 1}},
        {"x1 = 5 stays", 2, {1, -9, 11, 1}, {0, 10}, {1, -9, 11, 1}},
        {"12 <= x1 <= 15 becomes x1 > 10", 2, {1, -23, 31, 1}, {0, 10}, {1, -20, INF, 1}},
        {"inactive clock is freed", 2, {1, -23, 31, 1}, {0, NONE}, {1, 1, INF, 1}},
        {"x1 - x2 <= 30 is dropped", 3, zone(3, {constraint_make(1, 2, encb_make(30, false))}),
         {0, 10, 10}, initDBM(3)},
        {"x1 - x2 <= -30 becomes x1 - x2 < -10", 3,
         zone(3, {constraint_make(1, 2, encb_make(-30, false))}), {0, 10, 10},
         {1, 1, -20, INF, 1, -20, INF, INF, 1}},
        {"a negative bound drops the lower bound to zero", 2, {1, -9, 11, 1}, {0, -1}, {1, 1, INF, 1}},
        // x1 >= 2 and x2 - x1 >= 8 imply x2 >= 10: loosening that to x2 > 8
        // must be undone by the closing step.
        {"a lower bound implied by kept bounds survives", 3,
         zone(3, {constraint_make(0, 1, encb_make(-2, false)), constraint_make(1, 2, encb_make(-8, false))}),
         {0, 8, 8}, {1, -3, -19, INF, 1, -15, INF, INF, 1}},
    };
    for (const Case& c : cases) {
        Matrix m = c.in;
        dbm_extrapolateMaxBounds(m.data(), c.dim, c.max.data());
        EXPECT_EQ(m, c.out) << c.what;
    }
}

TEST(Extrapolation, DiagonalMaxBoundsClearsRowAndColumnOfAClockBeyondItsBound) {
    // x1 >= 20, x2 <= 3 (closed: x2 - x1 <= -17). x1 keeps x1 > 10 only; the
    // closing step then derives x2 - x1 < -7 from x2 <= 3 and x1 > 10.
    Matrix m = zone(3, {constraint_make(0, 1, encb_make(-20, false)), constraint_make(2, 0, encb_make(3, false))});
    ASSERT_EQ(m, (Matrix{1, -39, 1, INF, 1, INF, 7, -33, 1}));
    const std::vector<int32_t> max = {0, 10, 10};
    dbm_diagonalExtrapolateMaxBounds(m.data(), 3, max.data());
    EXPECT_EQ(m, (Matrix{1, -20, 1, INF, 1, INF, 7, -14, 1}));
}

TEST(Extrapolation, DiagonalLUClearsCellsAboveLowerAndColumnsBeyondUpper) {
    // 2 <= x1 <= 4, x2 >= 7, x2 - x1 >= 4 (closed form below).
    Matrix m = zone(3, {constraint_make(0, 1, encb_make(-2, false)), constraint_make(1, 0, encb_make(4, false)),
                        constraint_make(0, 2, encb_make(-7, false)), constraint_make(1, 2, encb_make(-4, false))});
    ASSERT_EQ(m, (Matrix{1, -3, -13, 9, 1, -7, INF, INF, 1}));
    // L = (0, 3, 9), U = (0, 9, 5): x1 <= 4 is above L[1] = 3 and goes; x2's
    // lower bound 7 exceeds U[2] = 5, so column 2 is cleared and x2 > 5 stays.
    const std::vector<int32_t> lower = {0, 3, 9}, upper = {0, 9, 5};
    dbm_diagonalExtrapolateLUBounds(m.data(), 3, lower.data(), upper.data());
    EXPECT_EQ(m, (Matrix{1, -3, -10, INF, 1, INF, INF, INF, 1}));
}

// The closing step runs only after a change that can leave the matrix
// unclosed. On an unclosed input (x1 <= 5, x2 <= 5 without x1 - x2 <= 5) the
// missing cell is derived exactly when it runs.
TEST(Extrapolation, ClosesOnlyAfterAChangeThatNeedsIt) {
    const Matrix unclosed = {1, 1, 1, 11, 1, INF, 11, INF, 1};
    struct Case {
        std::vector<int32_t> bounds;
        bool closes;
    } cases[] = {
        {{0, 10, 10}, false},  // nothing to forget
        {{0, 4, 10}, true},    // x1 <= 5 is dropped
    };
    for (Variant v : {kMax, kDiagonalMax, kLU, kDiagonalLU}) {
        for (const Case& c : cases) {
            Matrix m = unclosed;
            extrapolate(v, m, 3, c.bounds, c.bounds);
            EXPECT_EQ(m[7] != INF, c.closes) << kVariantNames[v] << " " << c.bounds[1];
            EXPECT_EQ(m[5], INF) << kVariantNames[v];
        }
    }
}

// On random valid zones and random bound arrays (with inactive clocks and
// negative bounds): every variant gives a closed, non-empty zone that includes
// the input, the max variants equal the LU variants with L = U = M, and an
// inactive clock ends up free (row infinite, column a copy of column 0).
TEST(ExtrapolationProperty, IncludesTheInputStaysClosedAndFreesInactiveClocks) {
    std::mt19937 rng(1234);
    const int32_t maxBound = 4;
    std::uniform_int_distribution<int32_t> pick(-2, maxBound + 1);
    for (uint32_t dim = 1; dim <= 5; ++dim) {
        const int trials = dim == 5 ? 60 : 200;
        for (int t = 0; t < trials; ++t) {
            const Matrix in = kelvo_test::randomDBM(rng, dim, maxBound, true, t % 2 == 0);
            std::vector<int32_t> lower(dim, 0), upper(dim, 0);
            for (uint32_t k = 1; k < dim; ++k) {
                int32_t l = pick(rng), u = pick(rng);
                // -2 draws an inactive clock, for both arrays or one of them.
                lower[k] = l == -2 ? NONE : l;
                upper[k] = u == -2 ? NONE : (l == -2 && t % 3 != 0) ? NONE : u;
            }
            const std::vector<bool> inPoints = kelvo_test::pointSet(in.data(), dim, dim < 5 ? dim : 2, 0, maxBound + 2);
            for (Variant v : {kMax, kDiagonalMax, kLU, kDiagonalLU}) {
                Matrix m = in;
                extrapolate(v, m, dim, lower, upper);
                const std::vector<int32_t>& active = (v == kMax || v == kDiagonalMax) ? lower : upper;
                SCOPED_TRACE(::testing::Message() << kVariantNames[v] << " dim " << dim << " trial " << t);
                ASSERT_TRUE(dbm_isClosed(m.data(), dim));
                ASSERT_FALSE(dbm_isEmpty(m.data(), dim));
                ASSERT_TRUE(dbm_isSubsetEq(in.data(), m.data(), dim));
                const std::vector<bool> outPoints = kelvo_test::pointSet(m.data(), dim, dim < 5 ? dim : 2, 0, maxBound + 2);
                for (size_t k = 0; k < inPoints.size(); ++k) ASSERT_TRUE(outPoints[k] || !inPoints[k]);
                for (uint32_t k = 1; k < dim; ++k) {
                    if (lower[k] != NONE || active[k] != NONE) continue;
                    ASSERT_EQ(m[k], ENCB_LEQ_ZERO);
                    for (uint32_t j = 0; j < dim; ++j) {
                        if (j == k) continue;
                        ASSERT_EQ(m[k * dim + j], INF);
                        ASSERT_EQ(m[j * dim + k], m[j * dim]);
                    }
                }
            }
            Matrix viaMax = in, viaLU = in;
            dbm_extrapolateMaxBounds(viaMax.data(), dim, upper.data());
            dbm_extrapolateLUBounds(viaLU.data(), dim, upper.data(), upper.data());
            ASSERT_EQ(viaMax, viaLU);
            viaMax = in;
            viaLU = in;
            dbm_diagonalExtrapolateMaxBounds(viaMax.data(), dim, upper.data());
            dbm_diagonalExtrapolateLUBounds(viaLU.data(), dim, upper.data(), upper.data());
            ASSERT_EQ(viaMax, viaLU) << "diagonal, dim " << dim << " trial " << t;
        }
    }
}
