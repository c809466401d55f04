#include "dbm/relation.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "dbm/closure.h"
#include "dbm/test_oracle.h"

using kelvo_test::initDBM;
using kelvo_test::Matrix;
using kelvo_test::notation::zone;

namespace {

// Returns: whether every grid point of a also lies in b (both bounded by box).
bool pointsIncluded(const Matrix& a, const Matrix& b, uint32_t dim, int64_t box) {
    std::vector<bool> pa = kelvo_test::pointSet(a.data(), dim, dim, 0, box);
    std::vector<bool> pb = kelvo_test::pointSet(b.data(), dim, dim, 0, box);
    for (size_t k = 0; k < pa.size(); ++k) {
        if (pa[k] && !pb[k]) return false;
    }
    return true;
}

}  // namespace

TEST(Relation, ZonesOfOneClock) {
    const Matrix init = initDBM(2);
    const Matrix upTo5 = zone(2, {constraint_make(1, 0, encb_make(5, 0))});
    const Matrix from3 = zone(2, {constraint_make(0, 1, encb_make(-3, 0))});
    const Matrix below5 = zone(2, {constraint_make(1, 0, encb_make(5, 1))});
    struct Case {
        const Matrix* a;
        const Matrix* b;
        int relation;
    } cases[] = {
        {&init, &upTo5, REL_SUPERSET}, {&upTo5, &init, REL_SUBSET},
        {&upTo5, &from3, REL_DIFFERENT}, {&upTo5, &below5, REL_SUPERSET},
        {&below5, &upTo5, REL_SUBSET}, {&init, &init, REL_EQUAL},
    };
    for (const Case& c : cases) {
        Matrix copy = *c.b;  // a different array with the same cells
        EXPECT_EQ(dbm_relation(c.a->data(), copy.data(), 2), c.relation);
        EXPECT_EQ(dbm_isSubsetEq(c.a->data(), copy.data(), 2),
                  c.relation == REL_SUBSET || c.relation == REL_EQUAL);
    }
}

TEST(Relation, SameArrayAndDimensionOneAreEqualWithoutReadingCells) {
    // Garbage cells: the answer must not depend on them.
    Matrix m = {5, -7, 3, 0x7FFFFFFE};
    EXPECT_EQ(dbm_relation(m.data(), m.data(), 2), REL_EQUAL);
    EXPECT_TRUE(dbm_isSubsetEq(m.data(), m.data(), 2));
    int32_t one = 1, other = -5;
    EXPECT_EQ(dbm_relation(&one, &other, 1), REL_EQUAL);
    EXPECT_TRUE(dbm_isSubsetEq(&other, &one, 1));
}

// The comparison runs in blocks of cells with a tail; a single looser or
// tighter cell anywhere (first block, block border, tail) must count, and the
// first and last (diagonal) cells must not. The cells are compared as they
// are, so plain finite words will do.
TEST(Relation, EveryComparedCellCountsAndTheCornersDoNot) {
    for (uint32_t dim = 2; dim <= 9; ++dim) {
        const uint32_t n = dim * dim;
        const Matrix b(n, 101);
        for (uint32_t p = 0; p < n; ++p) {
            for (int delta : {-2, 2}) {
                Matrix a = b;
                a[p] += delta;
                const bool corner = (p == 0 || p == n - 1);
                const int expected = corner ? REL_EQUAL : (delta > 0 ? REL_SUPERSET : REL_SUBSET);
                ASSERT_EQ(dbm_relation(a.data(), b.data(), dim), expected) << dim << " " << p;
                ASSERT_EQ(dbm_isSubsetEq(a.data(), b.data(), dim), corner || delta < 0);
            }
            // A looser cell at p and a tighter one at any later cell: different.
            for (uint32_t q = p + 1; q + 1 < n && p > 0; ++q) {
                Matrix a = b;
                a[p] += 2;
                a[q] -= 2;
                ASSERT_EQ(dbm_relation(a.data(), b.data(), dim), REL_DIFFERENT) << dim << p << q;
                ASSERT_EQ(dbm_relation(b.data(), a.data(), dim), REL_DIFFERENT);
            }
        }
    }
}

TEST(Relation, CodesToText) {
    struct {
        int code;
        const char* text;
    } cases[] = {{REL_DIFFERENT, "Different"}, {REL_SUPERSET, "Superset"}, {REL_SUBSET, "Subset"},
                 {REL_EQUAL, "Equal"},         {7, "Error"},             {-1, "Error"},
                 {4, "Error"}};
    for (const auto& c : cases) EXPECT_STREQ(dbm_relation2string(c.code), c.text) << c.code;
}

// On closed, non-empty DBMs the relation is exactly the inclusion of the
// zones' point sets. Bounded zones lie inside the grid box, and a grid of step
// 1/dim separates any two different zones.
TEST(RelationProperty, AgreesWithPointInclusion) {
    std::mt19937 rng(20261222);
    const int32_t maxBound = 3;
    int seen[4] = {0, 0, 0, 0};
    for (uint32_t dim = 2; dim <= 5; ++dim) {
        const int trials = dim == 5 ? 40 : 120;
        for (int t = 0; t < trials; ++t) {
            Matrix a = kelvo_test::randomDBM(rng, dim, maxBound, true, true);
            Matrix b;
            switch (t % 3) {
                case 0:
                    b = kelvo_test::randomDBM(rng, dim, maxBound, true, true);
                    break;
                case 1: {  // a tightened by one constraint: often a subset
                    b = a;
                    uint32_t i = rng() % dim, j = (i + 1 + rng() % (dim - 1)) % dim;
                    // An infinite cell gets a small bound instead of a huge finite one.
                    const int32_t cell = b[i * dim + j] == ENCB_INF ? encb_make(maxBound, false) : b[i * dim + j];
                    int32_t bound = encb_add(cell, -(int32_t)(rng() % 3));
                    if (!dbm_constrain1(b.data(), dim, i, j, bound)) b = a;
                    break;
                }
                default:  // the same zone in another array
                    b = a;
                    break;
            }
            const bool sub = pointsIncluded(a, b, dim, maxBound);
            const bool sup = pointsIncluded(b, a, dim, maxBound);
            const int expected = (sub ? REL_SUBSET : 0) | (sup ? REL_SUPERSET : 0);
            ASSERT_EQ(dbm_relation(a.data(), b.data(), dim), expected) << "dim " << dim << " trial " << t;
            ASSERT_EQ(dbm_isSubsetEq(a.data(), b.data(), dim), sub);
            ++seen[expected];
        }
    }
    for (int code = 0; code < 4; ++code) EXPECT_GT(seen[code], 10) << dbm_relation2string(code);
}
