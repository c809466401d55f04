#include "dbm/closure.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/bitstring.h"
#include "dbm/test_oracle.h"

using kelvo_test::initDBM;
using kelvo_test::Matrix;
using kelvo_test::notation::INF;
using kelvo_test::notation::le;
using kelvo_test::notation::lt;

namespace {

// Plain Floyd-Warshall on encoded bounds, the reference for closure.
bool referenceClose(Matrix& m, uint32_t dim) {
    for (uint32_t k = 0; k < dim; ++k)
        for (uint32_t i = 0; i < dim; ++i)
            for (uint32_t j = 0; j < dim; ++j) {
                int32_t a = m[i * dim + k], b = m[k * dim + j];
                if (a == INF || b == INF) continue;
                int32_t s = encb_add(a, b);
                if (s < m[i * dim + j]) m[i * dim + j] = s;
            }
    for (uint32_t i = 0; i < dim; ++i)
        if (m[i * dim + i] < ENCB_LEQ_ZERO) return false;
    return true;
}

// A random, usually unclosed matrix: the initial DBM with some cells tightened.
Matrix randomUnclosed(std::mt19937& rng, uint32_t dim, int32_t range) {
    Matrix m = initDBM(dim);
    std::uniform_int_distribution<int32_t> v(-range, range);
    std::uniform_int_distribution<uint32_t> c(0, dim - 1);
    for (uint32_t n = 0; n < 2 * dim; ++n) {
        uint32_t i = c(rng), j = c(rng);
        if (i == j) continue;
        int32_t b = encb_make(j == 0 ? std::abs(v(rng)) : v(rng), (int)(rng() & 1));
        if (b < m[i * dim + j]) m[i * dim + j] = b;
    }
    return m;
}

}  // namespace

TEST(Closure, InitialDBM) {
    Matrix one(1);
    dbm_init(one.data(), 1);
    EXPECT_EQ(one, Matrix{ENCB_LEQ_ZERO});
    EXPECT_EQ(initDBM(3), (Matrix{1, 1, 1, INF, 1, INF, INF, INF, 1}));
    for (uint32_t dim = 1; dim < 6; ++dim) {
        Matrix m = initDBM(dim);
        EXPECT_TRUE(dbm_isClosed(m.data(), dim));
        EXPECT_TRUE(dbm_isValid(m.data(), dim));
    }
}

TEST(Closure, ConstrainMarksEmptinessAndLeavesNoOpBoundsAlone) {
    Matrix m = initDBM(3);
    m[1 * 3 + 0] = le(4);
    ASSERT_TRUE(dbm_close(m.data(), 3));
    Matrix before = m;
    EXPECT_TRUE(dbm_constrain1(m.data(), 3, 1, 0, le(4)));
    EXPECT_EQ(m, before);

    Matrix e = initDBM(3);
    EXPECT_TRUE(dbm_constrain1(e.data(), 3, 1, 2, lt(0)));
    EXPECT_FALSE(dbm_constrain1(e.data(), 3, 2, 1, le(0)));
    EXPECT_EQ(e[0], -1);
    EXPECT_TRUE(dbm_isEmpty(e.data(), 3));

    // dbm_constrain leaves no mark: the contradictory pair is the caller's cue.
    Matrix c = initDBM(3);
    uint32_t touched[1] = {0};
    EXPECT_TRUE(dbm_constrain(c.data(), 3, 1, 0, le(2), touched));
    EXPECT_EQ(touched[0], 0x3u);
    EXPECT_FALSE(dbm_constrain(c.data(), 3, 0, 1, le(-3), touched));
    EXPECT_EQ(c[0], ENCB_LEQ_ZERO);
    EXPECT_EQ(c[1], le(-3));
}

TEST(Closure, ConstrainNStopsAtTheFirstContradiction) {
    Matrix m = initDBM(3);
    EXPECT_TRUE(dbm_constrainN(m.data(), 3, nullptr, 0));
    EXPECT_EQ(m, initDBM(3));
    constraint_t cs[] = {constraint_make(1, 0, le(2)), constraint_make(0, 1, le(-3)),
                         constraint_make(2, 0, le(1))};
    EXPECT_FALSE(dbm_constrainN(m.data(), 3, cs, 3));
    EXPECT_EQ(m[0], -1);
    EXPECT_EQ(m[2 * 3 + 0], INF);  // the third record was not applied
}

TEST(Closure, ConstrainNWithOneEffectiveRecordMatchesFullClosure) {
    Matrix m = initDBM(4);
    ASSERT_TRUE(dbm_constrain1(m.data(), 4, 1, 0, le(5)));
    ASSERT_TRUE(dbm_constrain1(m.data(), 4, 2, 0, le(7)));
    Matrix expect = m;
    constraint_t cs[] = {constraint_make(1, 0, le(9)), constraint_make(2, 1, lt(1)),
                         constraint_make(2, 0, le(8))};
    ASSERT_TRUE(dbm_constrainN(m.data(), 4, cs, 3));
    expect[2 * 4 + 1] = lt(1);
    ASSERT_TRUE(dbm_close(expect.data(), 4));
    EXPECT_EQ(m, expect);

    // The indexed form translates clock indices first.
    Matrix n = initDBM(4);
    const uint32_t table[] = {0, 3, 1};
    constraint_t ics[] = {constraint_make(1, 0, le(2)), constraint_make(2, 1, lt(1))};
    ASSERT_TRUE(dbm_constrainIndexedN(n.data(), 4, table, ics, 2));
    EXPECT_EQ(n[3 * 4 + 0], le(2));
    EXPECT_EQ(n[1 * 4 + 3], lt(1));
    EXPECT_EQ(n[1 * 4 + 0], lt(3));
}

TEST(Closure, ConstrainClock) {
    Matrix m = initDBM(3);
    ASSERT_TRUE(dbm_constrainClock(m.data(), 3, 1, 5));
    EXPECT_EQ(m[1 * 3 + 0], 11);
    EXPECT_EQ(m[0 * 3 + 1], -9);
    EXPECT_EQ(m[2 * 3 + 1], INF);
    EXPECT_EQ(m[1 * 3 + 2], 11);
    EXPECT_TRUE(dbm_isValid(m.data(), 3));
    EXPECT_TRUE(dbm_constrainClock(m.data(), 3, 1, 5));  // no change

    Matrix n = initDBM(3);
    EXPECT_FALSE(dbm_constrainClock(n.data(), 3, 2, -1));
    EXPECT_EQ(n[0], -1);
    EXPECT_EQ(n[2 * 3 + 2], -1);
}

TEST(Closure, ClosexReportsEmptinessThroughTheDiagonal) {
    // x1 <= 1 and x1 - x2 <= -2 with x2 <= 0: a negative cycle 0 -> 1 -> 2 -> 0.
    Matrix m = initDBM(3);
    m[1 * 3 + 0] = le(1);
    m[1 * 3 + 2] = le(-2);
    m[2 * 3 + 0] = le(0);
    m[0 * 3 + 1] = le(-2);
    uint32_t touched[1] = {0x6u};
    EXPECT_FALSE(dbm_closex(m.data(), 3, touched));
    EXPECT_TRUE(dbm_isEmpty(m.data(), 3));
    uint32_t none[1] = {0};
    Matrix one = {-5};
    EXPECT_TRUE(dbm_closex(one.data(), 1, none));
}

// With one clock no pass tests a row, so the diagonal went unchecked and an
// empty matrix was reported closed and non-empty.
TEST(Closure, CloseOfDimensionOneSeesANegativeDiagonal) {
    Matrix single = {ENCB_LT_ZERO};
    EXPECT_FALSE(dbm_close(single.data(), 1));
    EXPECT_EQ(single[0], -1);
    Matrix fine = {ENCB_LEQ_ZERO};
    EXPECT_TRUE(dbm_close(fine.data(), 1));
    EXPECT_EQ(fine[0], ENCB_LEQ_ZERO);
}

TEST(Closure, ShapeTests) {
    Matrix m = initDBM(3);
    m[0 * 3 + 1] = 3;  // -x1 <= 1
    EXPECT_FALSE(dbm_isValid(m.data(), 3));

    Matrix open = initDBM(3);
    open[1 * 3 + 0] = le(2);
    open[0 * 3 + 2] = le(-1);
    EXPECT_FALSE(dbm_isClosed(open.data(), 3));  // b_12 stays infinite
    EXPECT_TRUE(dbm_isDiagonalOK(open.data(), 3));
    EXPECT_FALSE(dbm_isEmpty(open.data(), 3));
    open[8] = 0;
    EXPECT_TRUE(dbm_isDiagonalOK(open.data(), 3));
    EXPECT_TRUE(dbm_isEmpty(open.data(), 3));
    open[4] = 3;
    EXPECT_FALSE(dbm_isDiagonalOK(open.data(), 3));
}

// On random matrices of dimensions 1 to 12, every way of closing agrees with
// Floyd-Warshall, and the closed result passes dbm_isClosed.
TEST(ClosureProperty, AllClosingPathsAgreeWithFloydWarshall) {
    std::mt19937 rng(20261222);
    int nonEmpty = 0;
    for (int round = 0; round < 3000; ++round) {
        uint32_t dim = 1 + round % 12;
        Matrix m = randomUnclosed(rng, dim, 6);
        Matrix ref = m;
        bool refOk = referenceClose(ref, dim);
        Matrix full = m;
        ASSERT_EQ((bool)dbm_close(full.data(), dim), refOk) << round;
        if (!refOk) {
            EXPECT_EQ(full[0], -1);
            continue;
        }
        ++nonEmpty;
        ASSERT_EQ(full, ref) << round;
        ASSERT_TRUE(dbm_isClosed(full.data(), dim));

        // Pivoting only the clocks whose rows or columns differ from the
        // initial DBM gives the same closure.
        Matrix part = m;
        uint32_t touched[1] = {0};
        Matrix init = initDBM(dim);
        for (uint32_t i = 0; i < dim; ++i)
            for (uint32_t j = 0; j < dim; ++j)
                if (m[i * dim + j] != init[i * dim + j]) {
                    bits_set(touched, i);
                    bits_set(touched, j);
                }
        ASSERT_TRUE(dbm_closex(part.data(), dim, touched));
        ASSERT_EQ(part, ref) << round;

        // Adding random constraints one at a time, or all at once, equals
        // applying them to the raw matrix and closing it.
        std::uniform_int_distribution<uint32_t> c(0, dim - 1);
        std::vector<constraint_t> cs;
        for (int n = 0; n < 3 && dim > 1; ++n) {
            uint32_t i = c(rng), j = c(rng);
            if (i == j) continue;
            cs.push_back(constraint_make(i, j, encb_make((int32_t)(rng() % 9) - 4, (int)(rng() & 1))));
        }
        Matrix raw = ref;
        for (auto& k : cs)
            if (k.bound < raw[k.i * dim + k.j]) raw[k.i * dim + k.j] = k.bound;
        bool rawOk = referenceClose(raw, dim);
        Matrix batch = ref;
        ASSERT_EQ((bool)dbm_constrainN(batch.data(), dim, cs.data(), (uint32_t)cs.size()), rawOk);
        Matrix single = ref;
        bool singleOk = true;
        for (auto& k : cs) singleOk = singleOk && dbm_constrain1(single.data(), dim, k.i, k.j, k.bound);
        ASSERT_EQ(singleOk, rawOk);
        if (rawOk) {
            ASSERT_EQ(batch, raw) << round;
            ASSERT_EQ(single, raw) << round;
        }
    }
    EXPECT_GT(nonEmpty, 1000);
}

// Bounds near the top of the value range: their sums used to wrap around
// into tight bounds (a zone with x1 - x2 <= 1e9 and x2 <= 1e9 came out empty)
// or into loose ones (a negative cycle of such bounds went unseen).
// Floyd-Warshall on encoded bounds in 64 bits, where no sum overflows.
// Returns: whether the zone is non-empty, with the closed cells in m.
bool referenceClose64(Matrix& m, uint32_t dim) {
    std::vector<int64_t> w(m.begin(), m.end());
    for (uint32_t k = 0; k < dim; ++k)
        for (uint32_t i = 0; i < dim; ++i)
            for (uint32_t j = 0; j < dim; ++j) {
                const int64_t a = w[i * dim + k], b = w[k * dim + j];
                if (a == INF || b == INF) continue;
                const int64_t s = a + b - ((a | b) & 1);
                if (s < w[i * dim + j]) w[i * dim + j] = s;
            }
    for (uint32_t i = 0; i < dim; ++i)
        if (w[i * dim + i] < ENCB_LEQ_ZERO) return false;
    for (size_t c = 0; c < w.size(); ++c) m[c] = (int32_t)w[c];
    return true;
}

// The full closure takes a row kernel chosen by dim % 8: every remainder
// after at least one block of eight cells, with bounds of everyday size and
// with bounds large enough that the sums must be clamped.
TEST(ClosureProperty, EveryRowRemainderAgreesWithFloydWarshall) {
    std::mt19937 rng(8);
    for (uint32_t dim = 8; dim <= 23; ++dim) {
        for (int round = 0; round < 40; ++round) {
            // Twice the largest encoded bound times dim passes 2^31, so the
            // closure clamps; closed values (paths of dim - 1 edges) fit.
            const int32_t range = round % 2 == 0 ? 50 : (int32_t)(0x7FFFFFFF / (3 * dim));
            Matrix m = randomUnclosed(rng, dim, range);
            Matrix ref = m;
            const bool refOk = referenceClose64(ref, dim);
            ASSERT_EQ((bool)dbm_close(m.data(), dim), refOk) << "dim " << dim << " round " << round;
            if (refOk) {
                ASSERT_EQ(m, ref) << "dim " << dim << " round " << round;
            }
        }
    }
}

TEST(Closure, LargeBoundsSaturateInsteadOfWrapping) {
    const int32_t big = 1000000000;
    for (int path = 0; path < 3; ++path) {
        SCOPED_TRACE(path);
        Matrix m = initDBM(3);
        const constraint_t open[] = {constraint_make(1, 2, le(big)), constraint_make(2, 0, le(big))};
        bool ok;
        if (path == 0) {
            m[1 * 3 + 2] = le(big);
            m[2 * 3 + 0] = le(big);
            ok = dbm_close(m.data(), 3);
        } else if (path == 1) {
            ok = dbm_constrainN(m.data(), 3, open, 2);
        } else {
            ok = dbm_constrain1(m.data(), 3, 1, 2, le(big)) && dbm_constrain1(m.data(), 3, 2, 0, le(big));
        }
        ASSERT_TRUE(ok);
        EXPECT_EQ(m[1 * 3 + 0], INF);  // x1 <= 2e9 is beyond every finite bound
        EXPECT_EQ(m[1 * 3 + 2], le(big));
        EXPECT_TRUE(dbm_isClosed(m.data(), 3));

        // x2 >= 1e9, x1 - x2 >= 1e9 and x1 <= 5 admit no valuation.
        Matrix e = initDBM(3);
        const constraint_t cycle[] = {constraint_make(0, 2, le(-big)), constraint_make(2, 1, le(-big)),
                                      constraint_make(1, 0, le(5))};
        if (path == 0) {
            e[0 * 3 + 2] = le(-big);
            e[2 * 3 + 1] = le(-big);
            e[1 * 3 + 0] = le(5);
            EXPECT_FALSE(dbm_close(e.data(), 3));
        } else if (path == 1) {
            EXPECT_FALSE(dbm_constrainN(e.data(), 3, cycle, 3));
        } else {
            bool all = true;
            for (const constraint_t& c : cycle) all = all && dbm_constrain1(e.data(), 3, c.i, c.j, c.bound);
            EXPECT_FALSE(all);
        }
    }
}
