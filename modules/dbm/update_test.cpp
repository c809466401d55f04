#include "dbm/update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dbm/closure.h"
#include "dbm/test_oracle.h"

using kelvo_test::forEachPoint;
using kelvo_test::initDBM;
using kelvo_test::Matrix;
using kelvo_test::Point;
using kelvo_test::pointIn;
using kelvo_test::randomDBM;
using kelvo_test::show;
using kelvo_test::notation::INF;
using kelvo_test::notation::le;

namespace {

// One end of an interval of clock values, in grid units.
struct End {
    bool bounded;
    int64_t value;
    bool strict;
};

// Returns: whether z holds p / scale with clock k moved to some value in
// [from, to] (either end may be open or absent). Solved exactly: the cells
// without k must hold at p, and the cells of row and column k give the
// interval of values k may take.
bool someValueOfClock(const Matrix& z, uint32_t dim, const Point& p, int64_t scale, uint32_t k, End from,
                      End to) {
    End lo = from, hi = to;
    auto tightenLo = [&](int64_t v, bool strict) {
        if (!lo.bounded || v > lo.value || (v == lo.value && strict)) lo = {true, v, strict};
    };
    auto tightenHi = [&](int64_t v, bool strict) {
        if (!hi.bounded || v < hi.value || (v == hi.value && strict)) hi = {true, v, strict};
    };
    for (uint32_t i = 0; i < dim; ++i)
        for (uint32_t j = 0; j < dim; ++j) {
            int32_t b = z[i * dim + j];
            if (i == j || b == INF) continue;
            int64_t c = (int64_t)encb_value(b) * scale;
            bool strict = encb_isStrict(b);
            if (i == k) {
                tightenHi(c + p[j], strict);  // xk - pj <= c
            } else if (j == k) {
                tightenLo(p[i] - c, strict);  // pi - xk <= c
            } else {
                int64_t d = p[i] - p[j];
                if (strict ? !(d < c) : !(d <= c)) return false;
            }
        }
    if (!lo.bounded || !hi.bounded) return true;
    return lo.value < hi.value || (lo.value == hi.value && !lo.strict && !hi.strict);
}

const End kOpen = {false, 0, false};

struct Sizes {
    uint32_t dim;
    int cases;
    int64_t hi;
};
const Sizes kSizes[] = {{2, 60, 5}, {3, 40, 5}, {4, 25, 4}, {5, 8, 3}};
constexpr int32_t kMaxBound = 3;

}  // namespace

TEST(Update, TableCases) {
    // x1 = 5 in dimension 2.
    Matrix five = initDBM(2);
    ASSERT_TRUE(dbm_constrainClock(five.data(), 2, 1, 5));
    EXPECT_EQ(dbm_testFreeAllDown(five.data(), 2), 0u | (1u << 16));
    Matrix m = five;
    dbm_freeAllDown(m.data(), 2);
    EXPECT_EQ(dbm_testFreeAllDown(m.data(), 2), 0u);
    EXPECT_EQ(m, (Matrix{1, 1, le(5), 1}));
    EXPECT_FALSE(dbm_isFreedAllUp(five.data(), 2));

    // Resetting to 0 on the initial zone: every clock is at least xk.
    for (uint32_t k = 1; k < 4; ++k) {
        m = initDBM(4);
        dbm_updateValue(m.data(), 4, k, 0);
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(m[k * 4 + i], ENCB_LEQ_ZERO);
        EXPECT_EQ(m[k], ENCB_LEQ_ZERO);
        EXPECT_TRUE(dbm_isClosed(m.data(), 4));
    }

    // The initial zone already has no upper bounds; dim 1 only needs (0, 0).
    EXPECT_TRUE(dbm_isFreedAllUp(initDBM(4).data(), 4));
    EXPECT_TRUE(dbm_isFreedAllUp(initDBM(1).data(), 1));
    m = initDBM(3);
    m[0] = -1;
    EXPECT_FALSE(dbm_isFreedAllUp(m.data(), 3));
    EXPECT_EQ(dbm_testFreeAllDown(initDBM(3).data(), 3), 0u);

    // No-op forms leave the matrix untouched.
    std::mt19937 rng(3);
    const Matrix z = randomDBM(rng, 4, 5);
    m = z;
    dbm_updateIncrement(m.data(), 4, 2, 0);
    dbm_updateClock(m.data(), 4, 3, 3);
    dbm_update(m.data(), 4, 1, 1, 0);
    EXPECT_EQ(m, z);
}

TEST(Update, AllVariantsEqualTheClockByClockOnes) {
    std::mt19937 rng(5);
    for (uint32_t dim = 1; dim <= 7; ++dim)
        for (int c = 0; c < 30; ++c) {
            const Matrix z = randomDBM(rng, dim, 5);
            Matrix all = z, each = z;
            dbm_freeAllUp(all.data(), dim);
            for (uint32_t k = 1; k < dim; ++k) dbm_freeUp(each.data(), dim, k);
            EXPECT_EQ(all, each);
            EXPECT_TRUE(dbm_isFreedAllUp(all.data(), dim));
            EXPECT_EQ(dbm_isFreedAllUp(z.data(), dim), z == all);

            all = z;
            each = z;
            dbm_freeAllDown(all.data(), dim);
            for (uint32_t k = 1; k < dim; ++k) dbm_freeDown(each.data(), dim, k);
            EXPECT_EQ(all, each);
            EXPECT_TRUE(dbm_isClosed(all.data(), dim));

            // The first changed cell, or 0 when nothing changes.
            uint32_t first = 0;
            for (uint32_t n = 0; n < dim * dim && first == 0; ++n)
                if (z[n] != all[n]) first = (n / dim) | ((n % dim) << 16);
            EXPECT_EQ(dbm_testFreeAllDown(z.data(), dim), first);
            EXPECT_EQ(dbm_testFreeAllDown(all.data(), dim), 0u);
        }
}

// Every operation against its definition on the points of a grid of step
// 1/dim: a point is in the result iff it is the image of a point of the zone.
TEST(Update, FreesAndUpdatesMatchThePointSemantics) {
    std::mt19937 rng(2027);
    for (const Sizes& s : kSizes) {
        const uint32_t dim = s.dim;
        const int64_t S = dim;
        std::uniform_int_distribution<uint32_t> clock(1, dim - 1);
        std::uniform_int_distribution<int32_t> value(0, kMaxBound);
        std::uniform_int_distribution<int32_t> increment(-2, 2);
        for (int c = 0; c < s.cases; ++c) {
            const Matrix z = randomDBM(rng, dim, kMaxBound);
            const uint32_t k = clock(rng), src = clock(rng);
            // Negative increments only as far as both clocks' lower bounds
            // allow: below that the result is no valid DBM.
            const int32_t val = value(rng),
                          inc = std::max({increment(rng), encb_value(z[k]), encb_value(z[src])});
            struct Op {
                const char* name;
                void (*apply)(int32_t*, uint32_t, uint32_t, uint32_t, int32_t, int32_t);
                std::function<bool(const Point&)> image;
            };
            const Op ops[] = {
                {"freeClock", [](int32_t* d, uint32_t n, uint32_t k, uint32_t, int32_t, int32_t) { dbm_freeClock(d, n, k); },
                 [&](const Point& p) { return p[k] >= 0 && someValueOfClock(z, dim, p, S, k, kOpen, kOpen); }},
                {"freeUp", [](int32_t* d, uint32_t n, uint32_t k, uint32_t, int32_t, int32_t) { dbm_freeUp(d, n, k); },
                 [&](const Point& p) { return someValueOfClock(z, dim, p, S, k, kOpen, {true, p[k], false}); }},
                {"freeDown", [](int32_t* d, uint32_t n, uint32_t k, uint32_t, int32_t, int32_t) { dbm_freeDown(d, n, k); },
                 [&](const Point& p) { return p[k] >= 0 && someValueOfClock(z, dim, p, S, k, {true, p[k], false}, kOpen); }},
                {"updateValue", [](int32_t* d, uint32_t n, uint32_t k, uint32_t, int32_t v, int32_t) { dbm_updateValue(d, n, k, v); },
                 [&](const Point& p) { return p[k] == val * S && someValueOfClock(z, dim, p, S, k, kOpen, kOpen); }},
                {"updateClock", [](int32_t* d, uint32_t n, uint32_t k, uint32_t src, int32_t, int32_t) { dbm_updateClock(d, n, k, src); },
                 [&](const Point& p) {
                     if (k == src) return pointIn(z.data(), dim, p, S);
                     return p[k] == p[src] && someValueOfClock(z, dim, p, S, k, kOpen, kOpen);
                 }},
                {"updateIncrement", [](int32_t* d, uint32_t n, uint32_t k, uint32_t, int32_t, int32_t i) { dbm_updateIncrement(d, n, k, i); },
                 [&](const Point& p) {
                     Point q = p;
                     q[k] -= inc * S;
                     return pointIn(z.data(), dim, q, S);
                 }},
                {"update", [](int32_t* d, uint32_t n, uint32_t k, uint32_t src, int32_t, int32_t i) { dbm_update(d, n, k, src, i); },
                 [&](const Point& p) {
                     if (k != src) return p[k] == p[src] + inc * S && someValueOfClock(z, dim, p, S, k, kOpen, kOpen);
                     Point q = p;
                     q[k] -= inc * S;
                     return pointIn(z.data(), dim, q, S);
                 }},
            };
            for (const Op& op : ops) {
                Matrix m = z;
                op.apply(m.data(), dim, k, src, val, inc);
                const std::string context = std::string(op.name) + " k=" + std::to_string(k) + " src=" +
                                            std::to_string(src) + " value=" + std::to_string(val) +
                                            " inc=" + std::to_string(inc) + " of\n" + show(z, dim) +
                                            "gives\n" + show(m, dim);
                ASSERT_TRUE(dbm_isClosed(m.data(), dim)) << context;
                ASSERT_FALSE(dbm_isEmpty(m.data(), dim)) << context;
                // Negative increments reach below zero.
                forEachPoint(dim, S, -2, s.hi, [&](const Point& p) {
                    ASSERT_EQ(pointIn(m.data(), dim, p, S), op.image(p)) << context;
                });
            }
        }
    }
}

// The precondition of the resets: xk := x_src + inc keeps every clock
// non-negative exactly when no point of the zone has x_src + inc < 0. Strict
// lower bounds count as non-strict ones: x > 2 with inc = -3 reaches -0.5.
TEST(Update, KeepsNonNegativeIffNoPointGoesBelowZero) {
    std::mt19937 rng(2031);
    for (const Sizes& s : kSizes) {
        const uint32_t dim = s.dim;
        const int64_t S = dim;
        for (int c = 0; c < s.cases; ++c) {
            const Matrix z = randomDBM(rng, dim, kMaxBound);
            for (uint32_t src = 0; src < dim; ++src) {
                for (int32_t inc = -kMaxBound - 1; inc <= 1; ++inc) {
                    bool below = false;
                    forEachPoint(dim, S, 0, s.hi + kMaxBound, [&](const Point& p) {
                        if (!below && p[src] + inc * S < 0 && pointIn(z.data(), dim, p, S)) below = true;
                    });
                    EXPECT_EQ(dbm_updateKeepsNonNegative(z.data(), dim, src, inc) != 0, !below)
                        << "src " << src << " inc " << inc << " of\n" << show(z, dim);
                }
            }
        }
    }
}
