#include "dbm/intersection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "dbm/closure.h"
#include "dbm/relation.h"
#include "dbm/test_oracle.h"

using kelvo_test::initDBM;
using kelvo_test::Matrix;
using kelvo_test::notation::zone;

namespace {

constraint_t upper(uint32_t k, int32_t v, bool strict) { return constraint_make(k, 0, encb_make(v, strict)); }
constraint_t lower(uint32_t k, int32_t v, bool strict) { return constraint_make(0, k, encb_make(-v, strict)); }

// Returns: the matrix with every finite bound made non-strict.
Matrix relaxed(Matrix m) {
    for (int32_t& b : m) b = (b == ENCB_INF) ? b : (b | 1);
    return m;
}

// A pair of random closed DBMs that are often related: independent, one
// tightened from the other, or one loosened (convex union with a third).
std::pair<Matrix, Matrix> randomPair(std::mt19937& rng, uint32_t dim, int32_t maxBound, bool bounded, int t) {
    Matrix a = kelvo_test::randomDBM(rng, dim, maxBound, true, bounded);
    Matrix b = kelvo_test::randomDBM(rng, dim, maxBound, true, bounded);
    if (t % 3 == 1 && dim > 1) {
        Matrix c = a;
        uint32_t i = rng() % dim, j = (i + 1 + rng() % (dim - 1)) % dim;
        // An infinite cell gets a small bound instead of a huge finite one.
        const int32_t cell = c[i * dim + j] == ENCB_INF ? encb_make(maxBound, false) : c[i * dim + j];
        if (dbm_constrain1(c.data(), dim, i, j, encb_add(cell, -(int32_t)(rng() % 4)))) b = c;
    }
    return {a, b};
}

}  // namespace

TEST(Intersection, ZonesOfOneClock) {
    struct Case {
        std::vector<constraint_t> a, b;
        int nonEmpty;
        int32_t b10, b01;  // the result's bounds when non-empty
    } cases[] = {
        {{upper(1, 3, false)}, {lower(1, 5, false)}, 0, 0, 0},
        {{upper(1, 5, false)}, {lower(1, 3, false)}, 1, 11, -5},
        {{upper(1, 3, true)}, {lower(1, 3, false)}, 0, 0, 0},
        {{upper(1, 3, false)}, {lower(1, 3, false)}, 1, 7, -5},
        {{upper(1, 5, false)}, {upper(1, 5, true)}, 1, 10, 1},
    };
    for (const Case& c : cases) {
        Matrix dst = zone(2, c.a);
        const Matrix src = zone(2, c.b);
        EXPECT_EQ(dbm_haveIntersection(dst.data(), src.data(), 2), c.nonEmpty);
        EXPECT_EQ(dbm_haveIntersection(src.data(), dst.data(), 2), c.nonEmpty);
        ASSERT_EQ(dbm_intersection(dst.data(), src.data(), 2), c.nonEmpty);
        if (c.nonEmpty) {
            EXPECT_EQ(dst[2], c.b10);
            EXPECT_EQ(dst[1], c.b01);
        } else {
            EXPECT_EQ(dst[0], -1);  // contradiction found while copying cells
        }
    }
}

TEST(Intersection, WithItselfOrDimensionOneChangesNothing) {
    Matrix m = zone(3, {upper(1, 4, true), lower(2, 1, false)});
    const Matrix before = m;
    EXPECT_TRUE(dbm_intersection(m.data(), m.data(), 3));
    EXPECT_EQ(m, before);
    int32_t one = ENCB_LEQ_ZERO, other = ENCB_LEQ_ZERO;
    EXPECT_TRUE(dbm_intersection(&one, &other, 1));
    EXPECT_EQ(one, ENCB_LEQ_ZERO);
}

TEST(Intersection, RelaxedLetsTouchingZonesMeet) {
    const Matrix below3 = zone(2, {upper(1, 3, true)});
    const Matrix above3 = zone(2, {lower(1, 3, true)});
    Matrix dst(4);
    ASSERT_TRUE(dbm_relaxedIntersection(dst.data(), below3.data(), above3.data(), 2));
    EXPECT_EQ(dst[2], 7);   // x1 <= 3
    EXPECT_EQ(dst[1], -5);  // x1 >= 3
    const Matrix above4 = zone(2, {lower(1, 4, true)});
    EXPECT_FALSE(dbm_relaxedIntersection(dst.data(), below3.data(), above4.data(), 2));
    EXPECT_EQ(dst[0], -1);
    EXPECT_FALSE(dbm_haveIntersection(below3.data(), above3.data(), 2));
}

// dbm_intersection: a point is in the result iff it is in both zones, the
// result is closed, and emptiness is reported exactly when no point is
// shared; dbm_haveIntersection gives the same answer without changing
// anything. Bounded zones keep every point inside the grid box.
TEST(IntersectionProperty, AgreesWithMembership) {
    std::mt19937 rng(4711);
    const int32_t maxBound = 3;
    int empties = 0, nonEmpties = 0;
    for (uint32_t dim = 2; dim <= 5; ++dim) {
        const int trials = dim == 5 ? 40 : 150;
        for (int t = 0; t < trials; ++t) {
            auto [a, b] = randomPair(rng, dim, maxBound, true, t);
            const Matrix a0 = a, b0 = b;
            const int have = dbm_haveIntersection(a.data(), b.data(), dim);
            ASSERT_EQ(a, a0);
            ASSERT_EQ(b, b0);
            std::vector<bool> pa = kelvo_test::pointSet(a.data(), dim, dim, 0, maxBound);
            std::vector<bool> pb = kelvo_test::pointSet(b.data(), dim, dim, 0, maxBound);
            bool shared = false;
            for (size_t k = 0; k < pa.size(); ++k) shared |= pa[k] && pb[k];
            ASSERT_EQ(have, shared) << "dim " << dim << " trial " << t;
            const int nonEmpty = dbm_intersection(a.data(), b.data(), dim);
            ASSERT_EQ(b, b0);
            ASSERT_EQ(nonEmpty, shared) << "dim " << dim << " trial " << t;
            if (!nonEmpty) {
                ASSERT_TRUE(dbm_isEmpty(a.data(), dim));
                ++empties;
                continue;
            }
            ++nonEmpties;
            ASSERT_TRUE(dbm_isClosed(a.data(), dim));
            std::vector<bool> pr = kelvo_test::pointSet(a.data(), dim, dim, 0, maxBound);
            for (size_t k = 0; k < pr.size(); ++k) ASSERT_EQ(pr[k], pa[k] && pb[k]);
        }
    }
    EXPECT_GT(empties, 50);
    EXPECT_GT(nonEmpties, 50);
}

// dbm_haveIntersection is exactly "dbm_intersection on a copy is non-empty",
// and dbm_mayIntersect's false answers are a subset of its own. Tight random
// zones over several clocks make contradictions that cross between the zones
// more than once; dimensions above 64 take the heap scratch path.
TEST(IntersectionProperty, HaveIntersectionIsIntersectionOnACopy) {
    std::mt19937 rng(2718);
    int missedByPairs = 0, disjoint = 0, meeting = 0;
    for (uint32_t dim : {3u, 4u, 5u, 6u, 8u, 66u}) {
        const int trials = dim > 64 ? 30 : 1500;
        for (int t = 0; t < trials; ++t) {
            const uint32_t n = dim > 64 ? 3 * dim : 2 + rng() % (2 * dim);
            const Matrix a = kelvo_test::randomClosedDBM(rng, dim, n, 2);
            const Matrix b = kelvo_test::randomClosedDBM(rng, dim, n, 2);
            Matrix both = a;
            const int expected = dbm_intersection(both.data(), b.data(), dim);
            const int have = dbm_haveIntersection(a.data(), b.data(), dim);
            const int may = dbm_mayIntersect(a.data(), b.data(), dim);
            ASSERT_EQ(have, expected) << "dim " << dim << " trial " << t << "\n"
                                      << kelvo_test::show(a, dim) << kelvo_test::show(b, dim);
            ASSERT_EQ(dbm_haveIntersection(b.data(), a.data(), dim), expected);
            ASSERT_TRUE(may || !have);
            missedByPairs += may && !have;
            (have ? meeting : disjoint) += 1;
        }
    }
    EXPECT_GT(missedByPairs, 0);
    EXPECT_GT(disjoint, 100);
    EXPECT_GT(meeting, 100);
}

// The relaxed intersection is the closure of the cell-wise minimum of the two
// relaxed zones, and is empty exactly when that closure is.
TEST(IntersectionProperty, RelaxedIsTheClosedMinimumOfTheRelaxedZones) {
    std::mt19937 rng(99);
    for (uint32_t dim = 1; dim <= 6; ++dim) {
        for (int t = 0; t < 200; ++t) {
            auto [a, b] = randomPair(rng, dim, 4, false, t);
            Matrix expected = relaxed(a);
            const Matrix rb = relaxed(b);
            for (size_t k = 0; k < expected.size(); ++k) expected[k] = std::min(expected[k], rb[k]);
            const int nonEmpty = dbm_close(expected.data(), dim);
            Matrix dst(dim * dim, 12345);
            ASSERT_EQ(dbm_relaxedIntersection(dst.data(), a.data(), b.data(), dim), nonEmpty);
            if (nonEmpty) {
                ASSERT_EQ(dst, expected) << "dim " << dim << " trial " << t;
            } else {
                ASSERT_TRUE(dbm_isEmpty(dst.data(), dim));
            }
        }
    }
}

// The convex union is closed, contains both zones, and is the smallest DBM
// that does: each cell is the looser of the two.
TEST(IntersectionProperty, ConvexUnionContainsBothAndIsCellwiseMaximum) {
    std::mt19937 rng(7);
    for (uint32_t dim = 2; dim <= 5; ++dim) {
        const int trials = dim == 5 ? 30 : 100;
        for (int t = 0; t < trials; ++t) {
            auto [a, b] = randomPair(rng, dim, 3, false, t);
            Matrix u = a;
            dbm_convexUnion(u.data(), b.data(), dim);
            ASSERT_TRUE(dbm_isClosed(u.data(), dim));
            ASSERT_TRUE(dbm_isSubsetEq(a.data(), u.data(), dim));
            ASSERT_TRUE(dbm_isSubsetEq(b.data(), u.data(), dim));
            for (size_t k = 0; k < u.size(); ++k) ASSERT_EQ(u[k], std::max(a[k], b[k]));
            std::vector<bool> pa = kelvo_test::pointSet(a.data(), dim, dim, 0, 4);
            std::vector<bool> pb = kelvo_test::pointSet(b.data(), dim, dim, 0, 4);
            std::vector<bool> pu = kelvo_test::pointSet(u.data(), dim, dim, 0, 4);
            for (size_t k = 0; k < pu.size(); ++k) ASSERT_TRUE(pu[k] || !(pa[k] || pb[k]));
        }
    }
}

namespace {

// The plain cell-by-cell intersection followed by a full closure.
// Returns: 1 if non-empty, 0 if the closure found it empty, -1 if a copied
// cell contradicted its transposed cell (cells after it are left unwritten).
int referenceIntersection(Matrix& dst, const Matrix& src, uint32_t dim) {
    bool changed = false;
    for (uint32_t i = 0; i < dim; ++i) {
        for (uint32_t j = 0; j < dim; ++j) {
            const int32_t s = src[i * dim + j];
            if (s >= dst[i * dim + j]) continue;
            dst[i * dim + j] = s;
            if (dst[j * dim + i] <= encb_negate(s)) {
                dst[0] = -1;
                return -1;
            }
            changed = true;
        }
    }
    return changed ? dbm_close(dst.data(), dim) : 1;
}

// dbm_intersection against the reference: same answer, and the same matrix
// unless the closure found the zone empty.
void expectLikeReference(const Matrix& dst0, const Matrix& src, uint32_t dim, const char* what, uint32_t at) {
    Matrix dst = dst0, expected = dst0;
    const int ref = referenceIntersection(expected, src, dim);
    const int got = dbm_intersection(dst.data(), src.data(), dim);
    ASSERT_EQ(got, ref == 1) << what << " dim " << dim << " at " << at;
    if (ref != 0) {
        ASSERT_EQ(dst, expected) << what << " dim " << dim << " at " << at;
    } else {
        ASSERT_TRUE(dbm_isEmpty(dst.data(), dim));
    }
}

}  // namespace

// The cells are compared in blocks with a tail, so dimensions 2 to 12 cover
// full blocks, short vectors and an overlapping last vector. One tighter
// cell anywhere must be copied (or, against its transposed cell, stop the
// walk right there), and random pairs agree with the plain cell walk in the
// result and in the cells written before an exit.
TEST(IntersectionProperty, BlockCompareMatchesTheCellWalk) {
    std::mt19937 rng(2024);
    int exits = 0;
    for (uint32_t dim = 2; dim <= 12; ++dim) {
        const uint32_t n = dim * dim;
        const Matrix base = kelvo_test::randomDBM(rng, dim, 20, true, true);
        for (uint32_t p = 0; p < n; ++p) {
            if (p % (dim + 1) == 0) continue;  // diagonal
            for (int32_t by : {2, 60}) {
                Matrix src = base;
                src[p] = base[p] == ENCB_INF ? encb_make(50 - by, false) : base[p] - by;
                Matrix probe = base;
                exits += referenceIntersection(probe, src, dim) == -1;
                expectLikeReference(base, src, dim, "one cell", p);
            }
        }
        for (int t = 0; t < 60; ++t) {
            auto [a, b] = randomPair(rng, dim, 6, false, t);
            Matrix probe = a;
            exits += referenceIntersection(probe, b, dim) == -1;
            expectLikeReference(a, b, dim, "pair", (uint32_t)t);
        }
    }
    EXPECT_GT(exits, 100);
}

// Every length of the union loop: the cells but the two corners take the
// maximum, the corners keep dst's words.
TEST(IntersectionProperty, ConvexUnionIsCellwiseAtEveryLength) {
    std::mt19937 rng(31);
    std::uniform_int_distribution<int32_t> word(-50, 50);
    for (uint32_t dim = 2; dim <= 12; ++dim) {
        const uint32_t n = dim * dim;
        Matrix a(n), b(n);
        for (uint32_t k = 0; k < n; ++k) {
            a[k] = word(rng);
            b[k] = word(rng);
        }
        Matrix u = a;
        dbm_convexUnion(u.data(), b.data(), dim);
        for (uint32_t k = 0; k < n; ++k) {
            const bool corner = k == 0 || k == n - 1;
            ASSERT_EQ(u[k], corner ? a[k] : std::max(a[k], b[k])) << "dim " << dim << " cell " << k;
        }
    }
}
