#include "dbm/delay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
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
using kelvo_test::show;
using kelvo_test::notation::INF;
using kelvo_test::notation::le;
using kelvo_test::notation::lt;
using kelvo_test::notation::zone;

namespace {

std::string show(const Point& p, int64_t scale) {
    std::ostringstream s;
    for (size_t k = 1; k < p.size(); ++k) s << ' ' << p[k] << '/' << scale;
    return s.str();
}

// Sets of stopped clocks as one-word bit strings (dims stay below 32 here).
uint32_t stoppedSet(std::initializer_list<uint32_t> clocks) {
    uint32_t bits = 0;
    for (uint32_t k : clocks) bits_set(&bits, k);
    return bits;
}

// The movement of a clock with time: 1 if it runs, 0 if it is stopped.
std::vector<int64_t> rates(uint32_t dim, uint32_t stopped) {
    std::vector<int64_t> r(dim, 0);
    for (uint32_t k = 1; k < dim; ++k) r[k] = bits_get(&stopped, k) ? 0 : 1;
    return r;
}

// Returns: whether p / scale + sign * d * r lies in z for some d >= 0 on the
// grid of step 1 / (2 * scale), d at most maxWait clock units. The feasible
// delays of a grid point form an interval whose ends lie on the grid of step
// 1 / scale, so when it holds a real delay it holds one on the finer grid.
bool reaches(const Matrix& z, uint32_t dim, const Point& p, int64_t scale, int sign,
             const std::vector<int64_t>& r, int64_t maxWait) {
    Point q(dim);
    for (int64_t d = 0; d <= maxWait * 2 * scale; ++d) {
        bool nonNegative = true;
        for (uint32_t k = 0; k < dim; ++k) {
            q[k] = 2 * p[k] + sign * d * r[k];
            nonNegative = nonNegative && q[k] >= 0;
        }
        if (!nonNegative) break;
        if (pointIn(z.data(), dim, q, 2 * scale)) return true;
    }
    return false;
}

struct Sizes {
    uint32_t dim;
    int cases;
    int64_t hi;  // the grid covers [0, hi] for every clock
};

// Dimensions 2 to 5, fewer cases where the grid grows large.
const Sizes kSizes[] = {{2, 60, 5}, {3, 40, 5}, {4, 25, 4}, {5, 6, 3}};
constexpr int32_t kMaxBound = 3;

// The tightest-bound witness test: every finite cell of r must be reached (a
// non-strict bound) or approached within one unit (a strict one) by a point of
// the exact set, given as the grid points found in it.
void expectTight(const Matrix& r, uint32_t dim, const std::vector<Point>& exact, int64_t scale,
                 const std::string& context) {
    for (uint32_t i = 0; i < dim; ++i)
        for (uint32_t j = 0; j < dim; ++j) {
            int32_t b = r[i * dim + j];
            if (i == j || b == INF) continue;
            int64_t v = (int64_t)encb_value(b) * scale;
            bool witnessed = false;
            for (const Point& p : exact) {
                int64_t d = p[i] - p[j];
                if (encb_isStrict(b) ? d > v - scale : d == v) {
                    witnessed = true;
                    break;
                }
            }
            EXPECT_TRUE(witnessed) << "cell (" << i << ", " << j << ") is looser than needed\n" << context;
        }
}

}  // namespace

TEST(Delay, TableCases) {
    // x1 = 5 in dimension 2.
    const Matrix five = zone(2, {{1, 0, le(5)}, {0, 1, le(-5)}});
    Matrix m = five;
    dbm_up(m.data(), 2);
    EXPECT_EQ(m, (Matrix{1, le(-5), INF, 1}));
    m = five;
    dbm_downFrom(m.data(), 2, 1);
    EXPECT_EQ(m, (Matrix{1, ENCB_LEQ_ZERO, le(5), 1}));
    m = five;
    dbm_down(m.data(), 2);
    EXPECT_EQ(m, (Matrix{1, ENCB_LEQ_ZERO, le(5), 1}));

    // The initial zone is its own future and past.
    for (uint32_t dim = 1; dim < 5; ++dim) {
        m = initDBM(dim);
        dbm_up(m.data(), dim);
        EXPECT_EQ(m, initDBM(dim));
        dbm_down(m.data(), dim);
        EXPECT_EQ(m, initDBM(dim));
    }

    // 1 < x1 - x2 < 2 with x2 > 1: the past keeps the difference and lets
    // x2 reach 0, so x1 goes down to above 1.
    m = zone(3, {{1, 2, lt(2)}, {2, 1, lt(-1)}, {0, 2, lt(-1)}});
    dbm_down(m.data(), 3);
    EXPECT_EQ(m[0 * 3 + 1], lt(-1));
    EXPECT_EQ(m[0 * 3 + 2], ENCB_LEQ_ZERO);
    EXPECT_TRUE(dbm_isClosed(m.data(), 3));
}

TEST(Delay, StopVariantsAtTheExtremes) {
    std::mt19937 rng(11);
    for (uint32_t dim = 2; dim <= 6; ++dim)
        for (int c = 0; c < 20; ++c) {
            const Matrix z = randomDBM(rng, dim, 4);
            const uint32_t none = 0, all = ((1u << dim) - 1) & ~1u;
            Matrix a = z, b = z;
            dbm_up(a.data(), dim);
            dbm_up_stop(b.data(), dim, &none);
            EXPECT_EQ(a, b);
            b = z;
            dbm_up_stop(b.data(), dim, &all);
            EXPECT_EQ(b, z);
            a = z;
            b = z;
            dbm_down(a.data(), dim);
            dbm_down_stop(b.data(), dim, &none);
            EXPECT_EQ(a, b);
            b = z;
            dbm_down_stop(b.data(), dim, &all);
            EXPECT_EQ(b, z);
            // Bit 0 of the stopped set is not read.
            const uint32_t withZero = 1;
            b = z;
            dbm_down_stop(b.data(), dim, &withZero);
            EXPECT_EQ(a, b);
        }
}

TEST(Delay, DownFromTheFirstMovableClockIsTheFullPast) {
    std::mt19937 rng(12);
    for (uint32_t dim = 2; dim <= 6; ++dim)
        for (int c = 0; c < 30; ++c) {
            const Matrix z = randomDBM(rng, dim, 4);
            uint32_t j0 = 1;
            while (j0 < dim && z[j0] > 0) ++j0;
            Matrix a = z, b = z;
            dbm_down(a.data(), dim);
            dbm_downFrom(b.data(), dim, j0);
            EXPECT_EQ(a, b);
        }
}

// A point is in the future (past) iff it is a delay (a past) of a point of
// the zone; the past stays non-negative.
TEST(Delay, UpAndDownMatchThePointSemantics) {
    std::mt19937 rng(2026);
    for (const Sizes& s : kSizes) {
        const uint32_t dim = s.dim;
        const int64_t scale = dim;
        const std::vector<int64_t> all = rates(dim, 0);
        for (int c = 0; c < s.cases; ++c) {
            const Matrix z = randomDBM(rng, dim, kMaxBound);
            Matrix up = z, down = z;
            dbm_up(up.data(), dim);
            dbm_down(down.data(), dim);
            ASSERT_TRUE(dbm_isClosed(up.data(), dim));
            ASSERT_TRUE(dbm_isValid(down.data(), dim));
            forEachPoint(dim, scale, 0, s.hi, [&](const Point& p) {
                ASSERT_EQ(pointIn(up.data(), dim, p, scale), reaches(z, dim, p, scale, -1, all, s.hi))
                    << "up at" << show(p, scale) << " of\n" << show(z, dim);
                ASSERT_EQ(pointIn(down.data(), dim, p, scale), reaches(z, dim, p, scale, +1, all, 2 * (kMaxBound + s.hi)))
                    << "down at" << show(p, scale) << " of\n" << show(z, dim);
            });
        }
    }
}

// With stopped clocks the exact set of delays (pasts) need not be a zone: the
// result must hold all of it, be closed, and have no cell looser than the set.
TEST(Delay, StopVariantsAreSoundClosedAndTight) {
    std::mt19937 rng(7);
    for (const Sizes& s : kSizes) {
        const uint32_t dim = s.dim;
        const int64_t scale = dim;
        for (int c = 0; c < s.cases; ++c) {
            // Bounded zones keep every witness of a tight bound inside the grid.
            const Matrix z = randomDBM(rng, dim, kMaxBound, true, (c & 1) != 0);
            const uint32_t stopped = (uint32_t)rng() & ((1u << dim) - 1) & ~1u;
            const std::vector<int64_t> r = rates(dim, stopped);
            for (int sign : {-1, +1}) {
                Matrix m = z;
                if (sign < 0)
                    dbm_up_stop(m.data(), dim, &stopped);
                else
                    dbm_down_stop(m.data(), dim, &stopped);
                const std::string context = std::string(sign < 0 ? "up_stop" : "down_stop") + " stopped " +
                                            std::to_string(stopped) + " of\n" + show(z, dim) + "gives\n" +
                                            show(m, dim);
                ASSERT_TRUE(dbm_isClosed(m.data(), dim)) << context;
                ASSERT_TRUE(dbm_isValid(m.data(), dim)) << context;
                std::vector<Point> exact;
                forEachPoint(dim, scale, 0, s.hi, [&](const Point& p) {
                    if (!reaches(z, dim, p, scale, sign, r, sign < 0 ? s.hi : 2 * (kMaxBound + s.hi))) return;
                    exact.push_back(p);
                    ASSERT_TRUE(pointIn(m.data(), dim, p, scale)) << "lost" << show(p, scale) << ", " << context;
                });
                if (c & 1) expectTight(m, dim, exact, scale, context);
            }
        }
    }
}

// x1 <= 2, x2 - x1 <= 1, x2 <= 3 with x2 stopped: x1 = 0, x2 = 3 reaches the
// zone after 2 time units, although the bound x2 - x1 <= 1 of the zone and a
// lower bound of x1 that is already zero would keep it out.
TEST(Delay, DownStopKeepsPointsWhoseRunningClockIsAlreadyAtZero) {
    Matrix m = zone(3, {{1, 0, le(2)}, {2, 1, le(1)}, {2, 0, le(3)}});
    const uint32_t stopped = stoppedSet({2});
    dbm_down_stop(m.data(), 3, &stopped);
    EXPECT_TRUE(pointIn(m.data(), 3, Point{0, 0, 3}, 1));
    EXPECT_EQ(m, (Matrix{1, 1, 1, le(2), 1, le(2), le(3), le(3), 1}));
}

// x1 <= x2 <= 10 and x3 <= 1 with x1 stopped: going back is limited to one
// time unit by x3, so x1 - x2 grows to at most 1, not to x1's upper bound 10.
TEST(Delay, DownStopBoundsStoppedRowsByTheLongestWait) {
    Matrix m = zone(4, {{1, 2, le(0)}, {2, 0, le(10)}, {3, 0, le(1)}});
    const uint32_t stopped = stoppedSet({1});
    dbm_down_stop(m.data(), 4, &stopped);
    EXPECT_EQ(m[1 * 4 + 2], le(1));
    EXPECT_EQ(m[1 * 4 + 3], le(10));
    EXPECT_TRUE(pointIn(m.data(), 4, Point{0, 5, 4, 0}, 1));
    EXPECT_FALSE(pointIn(m.data(), 4, Point{0, 5, 3, 0}, 1));
    EXPECT_TRUE(dbm_isClosed(m.data(), 4));
}

TEST(Delay, TightenTableCases) {
    Matrix m = initDBM(3);
    EXPECT_TRUE(dbm_tightenDown(m.data(), 3));
    EXPECT_EQ(m, (Matrix{1, 0, 0, INF, 1, INF, INF, INF, 1}));

    // x1 = 5: making x1 < 5 empties it.
    m = zone(2, {{1, 0, le(5)}, {0, 1, le(-5)}});
    EXPECT_FALSE(dbm_tightenUp(m.data(), 2));
    EXPECT_EQ(m[0], -1);

    // The initial zone has no finite upper bound, nothing to tighten.
    m = initDBM(3);
    EXPECT_TRUE(dbm_tightenUp(m.data(), 3));
    EXPECT_EQ(m, initDBM(3));

    Matrix one = initDBM(1);
    EXPECT_TRUE(dbm_tightenDown(one.data(), 1));
    EXPECT_TRUE(dbm_tightenUp(one.data(), 1));
    EXPECT_EQ(one, initDBM(1));
}

// Tightening removes exactly the points on the non-strict bounds of clock 0.
TEST(Delay, TightenMatchesThePointSemantics) {
    std::mt19937 rng(99);
    for (const Sizes& s : kSizes) {
        const uint32_t dim = s.dim;
        const int64_t scale = dim;
        for (int c = 0; c < s.cases; ++c) {
            const Matrix z = randomDBM(rng, dim, kMaxBound, true, (c & 1) != 0);
            for (bool lower : {false, true}) {
                Matrix m = z, expected = z;
                for (uint32_t k = 1; k < dim; ++k) {
                    int32_t& b = lower ? expected[k] : expected[k * dim];
                    b = encb_strict(b);
                }
                const int ok = lower ? dbm_tightenDown(m.data(), dim) : dbm_tightenUp(m.data(), dim);
                if (ok) {
                    ASSERT_TRUE(dbm_isClosed(m.data(), dim)) << show(z, dim);
                }
                ASSERT_EQ(!ok, (bool)dbm_isEmpty(m.data(), dim));
                forEachPoint(dim, scale, 0, s.hi, [&](const Point& p) {
                    bool want = pointIn(expected.data(), dim, p, scale);
                    ASSERT_EQ(ok && pointIn(m.data(), dim, p, scale), want)
                        << (lower ? "down" : "up") << " at" << show(p, scale) << " of\n" << show(z, dim);
                });
            }
        }
    }
}

namespace {

// A closed random zone of a large dimension: constraints that would empty it
// are skipped.
Matrix largeZone(std::mt19937& rng, uint32_t dim) {
    Matrix m = initDBM(dim);
    for (uint32_t k = 1; k < dim; k += 2) dbm_constrain1(m.data(), dim, k, 0, encb_make(20 + (int)(rng() % 20), 0));
    for (uint32_t c = 0; c < 3 * dim; ++c) {
        Matrix t = m;
        uint32_t i = (uint32_t)rng() % dim, j = (uint32_t)rng() % dim;
        if (i != j && dbm_constrain1(t.data(), dim, i, j, encb_make((int)(rng() % 30) - 15, (int)(rng() & 1)))) m = t;
    }
    return m;
}

}  // namespace

// Stopped sets of more than one word, with clocks on both sides of the word
// boundary, against the cell-by-cell definitions.
TEST(Delay, StopVariantsWithSeveralWordsOfClocks) {
    std::mt19937 rng(41);
    for (uint32_t dim : {33u, 40u, 64u, 65u}) {
        const Matrix z = largeZone(rng, dim);
        uint32_t stopped[3] = {0, 0, 0};
        for (uint32_t k = 1; k < dim; ++k)
            if (rng() % 3 == 0 || k == 31 || k == 32 || k == dim - 1) bits_set(stopped, k);
        auto isStopped = [&](uint32_t k) { return k == 0 || bits_get(stopped, k); };

        Matrix up = z;
        dbm_up_stop(up.data(), dim, stopped);
        for (uint32_t i = 0; i < dim; ++i)
            for (uint32_t j = 0; j < dim; ++j)
                ASSERT_EQ(up[i * dim + j], !isStopped(i) && isStopped(j) ? INF : z[i * dim + j]) << i << ", " << j;

        Matrix down = z;
        dbm_down_stop(down.data(), dim, stopped);
        int32_t wait = INF;
        for (uint32_t k = 1; k < dim; ++k)
            if (!isStopped(k)) wait = std::min(wait, z[k * dim]);
        Matrix expected = z;
        for (uint32_t j = 1; j < dim; ++j) {
            if (isStopped(j) || z[j] > 0) continue;
            int32_t m = ENCB_LEQ_ZERO;
            for (uint32_t k = 1; k < dim; ++k)
                if (!isStopped(k)) m = std::min(m, z[k * dim + j]);
            expected[j] = m;
        }
        for (uint32_t i = 1; i < dim; ++i)
            for (uint32_t j = 1; j < dim; ++j) {
                if (!isStopped(i) || isStopped(j)) continue;
                const int32_t b = z[i * dim + j], u = z[i * dim];
                const int32_t viaWait = (b == INF || wait == INF) ? INF : encb_add(b, wait);
                const int32_t viaLowest = u == INF ? INF : encb_add(u, expected[j]);
                expected[i * dim + j] = std::min(viaWait, viaLowest);
            }
        EXPECT_EQ(down, expected);
        EXPECT_TRUE(dbm_isClosed(down.data(), dim));
    }
}
