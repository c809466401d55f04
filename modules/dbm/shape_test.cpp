#include "dbm/shape.h"

#include <gtest/gtest.h>

#include <vector>

#include "dbm/closure.h"
#include "dbm/test_oracle.h"

using kelvo_test::initDBM;
using kelvo_test::Matrix;
using kelvo_test::notation::zone;

TEST(Shape, HasZero) {
    const Matrix zero(9, ENCB_LEQ_ZERO);
    struct Case {
        uint32_t dim;
        Matrix m;
        int hasZero;
    } cases[] = {
        {3, initDBM(3), 1},
        {3, zero, 1},
        {3, zone(3, {constraint_make(0, 2, encb_make(-1, false))}), 0},  // x2 >= 1
        {3, zone(3, {constraint_make(0, 1, encb_make(0, true))}), 0},    // x1 > 0
        {3, zone(3, {constraint_make(1, 2, encb_make(0, true))}), 0},    // x1 < x2 closes to x2 > 0
        {3, zone(3, {constraint_make(2, 1, encb_make(0, false))}), 1},   // x2 <= x1
        {1, initDBM(1), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(dbm_hasZero(c.m.data(), c.dim), c.hasZero);
}

// The initial-zone test walks row 0, then runs between diagonal cells: a
// change in any single cell must be seen.
TEST(Shape, IsEqualToInitSeesEveryCell) {
    for (uint32_t dim = 1; dim <= 7; ++dim) {
        const Matrix init = initDBM(dim);
        EXPECT_TRUE(dbm_isEqualToInit(init.data(), dim));
        for (uint32_t k = 0; k < dim * dim; ++k) {
            Matrix m = init;
            m[k] = (m[k] == ENCB_INF) ? 21 : 0;
            ASSERT_FALSE(dbm_isEqualToInit(m.data(), dim)) << "dim " << dim << " cell " << k;
        }
    }
}

TEST(Shape, IsUnbounded) {
    EXPECT_TRUE(dbm_isUnbounded(initDBM(1).data(), 1));
    EXPECT_TRUE(dbm_isUnbounded(initDBM(3).data(), 3));
    // A diagonal bound or a lower bound leaves every clock unbounded above.
    EXPECT_TRUE(dbm_isUnbounded(zone(3, {constraint_make(1, 2, encb_make(2, false)),
                                         constraint_make(0, 2, encb_make(-4, true))}).data(), 3));
    EXPECT_FALSE(dbm_isUnbounded(zone(3, {constraint_make(2, 0, encb_make(5, false))}).data(), 3));
}

TEST(Shape, GetMaxRange) {
    const Matrix init = initDBM(3);
    EXPECT_EQ(dbm_getMaxRange(init.data(), 3), 1);
    // x1 = 5 in dimension 2: the finite bounds besides the diagonal are 11 and -9.
    Matrix m = zone(2, {constraint_make(1, 0, encb_make(5, false)), constraint_make(0, 1, encb_make(-5, false))});
    EXPECT_EQ(dbm_getMaxRange(m.data(), 2), 1 | 11 | 8);
    // -1 contributes 0; 0x7FFFFFFE (infinite) nothing; a 9-cell matrix leaves out
    // its last cell.
    Matrix odd = {-1, -1, -1, -1, ENCB_INF, -1, -1, -1, 0x4000};
    EXPECT_EQ(dbm_getMaxRange(odd.data(), 3), 0);
    odd[7] = -0x4001;
    EXPECT_EQ(dbm_getMaxRange(odd.data(), 3), 0x4000);
    EXPECT_EQ(dbm_getMaxRange(init.data(), 1), 0);
}
