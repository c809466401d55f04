// Local-time zones against their definitions, point by point.
//
// A point is a valuation of all the variables, reference clocks included,
// on a grid of step 1/scale, with x0 = 0 (only differences matter). Each
// operation's result is compared, at every grid point of a window, with the
// set its definition describes: "some valuation of Z equals this one on some
// variables and is above it on others" is decided by constraining a copy of
// Z, scaled to the grid, to exactly that and asking whether it stays
// non-empty. Sync-subsumption is checked against the LU simulation of the
// ordinary valuations it talks about, and against the ordinary aLU test on
// zones built by the other operations.
#include "dbm/localtime.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "dbm/closure.h"
#include "dbm/dbm_t.h"
#include "dbm/delay.h"
#include "dbm/subsumption.h"
#include "dbm/test_oracle.h"

namespace {

using kelvo_test::Matrix;
using kelvo_test::Point;
using kelvo_test::show;
using namespace kelvo_test::notation;

constexpr int32_t NONE = BOUND_NONE;

// A random valid local-time zone: each offset gets a random reference clock
// (owner), is non-negative against it, and a few random constraints of
// values in [-maxBound, maxBound] follow (one that would empty it is left out).
struct LocalZone {
    uint32_t dim, refs;
    std::vector<uint32_t> owner;  // by index; a reference clock owns itself
    Matrix m;
};

Matrix universe(uint32_t dim) {
    Matrix m(dim * dim, ENCB_INF);
    for (uint32_t i = 0; i < dim; ++i) m[i * dim + i] = ENCB_LEQ_ZERO;
    return m;
}

void addRandom(std::mt19937& rng, LocalZone& z, uint32_t n, int32_t maxBound) {
    std::uniform_int_distribution<uint32_t> var(0, z.dim - 1);
    std::uniform_int_distribution<int32_t> value(-maxBound, maxBound);
    std::bernoulli_distribution strict(0.4);
    for (uint32_t c = 0; c < n; ++c) {
        const uint32_t i = var(rng), j = var(rng);
        if (i != j) kelvo_test::constrainUnlessEmptied(z.m, z.dim, i, j, encb_make(value(rng), strict(rng)));
    }
}

LocalZone randomLocalZone(std::mt19937& rng, uint32_t dim, uint32_t refs, int32_t maxBound) {
    LocalZone z{dim, refs, std::vector<uint32_t>(dim), universe(dim)};
    std::uniform_int_distribution<uint32_t> ref(0, refs - 1);
    for (uint32_t k = 0; k < dim; ++k) {
        z.owner[k] = k < refs ? k : ref(rng);
        if (k >= refs) z.m[z.owner[k] * dim + k] = ENCB_LEQ_ZERO;
    }
    addRandom(rng, z, dim + 1, maxBound);
    return z;
}

// The zone's cells scaled to the grid of step 1/scale.
Matrix scaled(const Matrix& m, int64_t scale) {
    Matrix s(m);
    for (int32_t& b : s)
        if (b != ENCB_INF) b = encb_make(encb_value(b) * (int32_t)scale, encb_isStrict(b));
    return s;
}

// Constrains the scaled matrix s with xi - xj <= v (strict when asked).
// Returns: false when it became empty.
bool add(Matrix& s, uint32_t dim, uint32_t i, uint32_t j, int64_t v, bool strict = false) {
    return dbm_constrain1(s.data(), dim, i, j, encb_make((int32_t)v, strict));
}
bool equal(Matrix& s, uint32_t dim, uint32_t i, uint32_t j, int64_t v) {
    return add(s, dim, i, j, v) && add(s, dim, j, i, -v);
}

// Calls f for every grid point with x0 = 0 and the other variables in
// [lo, hi].
void forEachPoint(uint32_t dim, int64_t scale, int64_t lo, int64_t hi, const std::function<void(const Point&)>& f) {
    kelvo_test::forEachPoint(dim, scale, lo, hi, f);
}

TEST(LocalTime, SynchronisableExactlyWhenSomeValuationHasTheReferencesEqual) {
    std::mt19937 rng(11);
    uint32_t yes = 0, total = 0;
    for (uint32_t t = 0; t < 150; ++t, ++total) {
        const uint32_t dim = 3 + t % 3, refs = 1 + t % (dim - 1);
        const LocalZone z = randomLocalZone(rng, dim, refs, 3);
        // Exact: Z with the references equal is non-empty.
        Matrix s = z.m;
        bool want = true;
        for (uint32_t r = 1; r < refs && want; ++r) want = equal(s, dim, 0, r, 0);
        yes += want;
        ASSERT_EQ(dbm_isSynchronisable(z.m.data(), dim, refs), want ? 1 : 0) << show(z.m, dim);
        // A grid point with the references at 0 exists exactly then.
        if (dim - refs <= 2) {
            bool found = false;
            Point p(dim, 0);
            kelvo_test::forEachPoint(dim - refs + 1, dim, -9, 9, [&](const Point& o) {
                for (uint32_t k = 1; k < o.size(); ++k) p[refs + k - 1] = o[k];
                found = found || kelvo_test::pointIn(z.m.data(), dim, p, dim);
            });
            ASSERT_EQ(found, want) << show(z.m, dim);
        }
    }
    EXPECT_GT(yes, total / 5);
    EXPECT_LT(yes, total - total / 5);
}

TEST(LocalTime, SynchroniseKeepsThePointsWithTheClocksEqual) {
    std::mt19937 rng(12);
    for (uint32_t t = 0; t < 60; ++t) {
        const uint32_t dim = 3 + t % 2, refs = dim - 1;
        const LocalZone z = randomLocalZone(rng, dim, refs, 3);
        std::vector<uint32_t> which;
        for (uint32_t r = 0; r < refs; ++r)
            if (std::bernoulli_distribution(0.7)(rng)) which.push_back(r);
        Matrix got = z.m;
        const bool nonEmpty = dbm_synchronise(got.data(), dim, which.data(), (uint32_t)which.size());
        bool any = false;
        forEachPoint(dim, dim, -6, 6, [&](const Point& p) {
            bool want = kelvo_test::pointIn(z.m.data(), dim, p, dim);
            for (uint32_t r : which) want = want && p[r] == p[which[0]];
            any = any || want;
            if (nonEmpty) {
                ASSERT_EQ(kelvo_test::pointIn(got.data(), dim, p, dim), want) << show(z.m, dim);
            }
        });
        ASSERT_EQ(nonEmpty, any) << show(z.m, dim);
        if (nonEmpty) {
            EXPECT_TRUE(dbm_isClosed(got.data(), dim));
        } else {
            EXPECT_LT(got[0], ENCB_LEQ_ZERO);
        }
    }
}

TEST(LocalTime, LocalUpMovesEachChosenReferenceDownOnItsOwn) {
    std::mt19937 rng(13);
    for (uint32_t t = 0; t < 60; ++t) {
        const uint32_t dim = 3 + t % 2, refs = dim - 1;
        const LocalZone z = randomLocalZone(rng, dim, refs, 3);
        std::vector<uint32_t> which;
        for (uint32_t r = 0; r < refs; ++r)
            if (std::bernoulli_distribution(0.6)(rng)) which.push_back(r);
        Matrix got = z.m;
        dbm_localUp(got.data(), dim, which.data(), (uint32_t)which.size());
        ASSERT_TRUE(dbm_isClosed(got.data(), dim)) << show(got, dim);
        std::vector<bool> moves(dim, false);
        for (uint32_t r : which) moves[r] = true;
        const uint32_t pivot = dim - 1;  // an offset: never moves
        const Matrix s0 = scaled(z.m, dim);
        forEachPoint(dim, dim, -6, 6, [&](const Point& p) {
            // Some q of Z equals p on the variables that stay and is above
            // it on those that move.
            Matrix s = s0;
            bool want = true;
            for (uint32_t k = 0; k < dim && want; ++k) {
                if (k == pivot) continue;
                want = moves[k] ? add(s, dim, pivot, k, p[pivot] - p[k]) : equal(s, dim, k, pivot, p[k] - p[pivot]);
            }
            ASSERT_EQ(kelvo_test::pointIn(got.data(), dim, p, dim), want) << show(z.m, dim);
        });
    }
}

TEST(LocalTime, LocalUpdateAssignsWithoutASignCondition) {
    std::mt19937 rng(14);
    for (uint32_t t = 0; t < 60; ++t) {
        const uint32_t dim = 3 + t % 2, refs = 1 + t % (dim - 1);
        const LocalZone z = randomLocalZone(rng, dim, refs, 3);
        std::uniform_int_distribution<uint32_t> var(0, dim - 1);
        // One case in four shifts a variable (src = k).
        const uint32_t k = var(rng), src = t % 4 == 0 ? k : (k + 1 + var(rng) % (dim - 1)) % dim;
        const int32_t inc = std::uniform_int_distribution<int32_t>(-3, 3)(rng);
        Matrix got = z.m;
        dbm_localUpdate(got.data(), dim, k, src, inc);
        ASSERT_TRUE(dbm_isClosed(got.data(), dim)) << show(got, dim);
        const uint32_t pivot = k == 0 ? 1 : 0;
        const Matrix s0 = scaled(z.m, dim);
        forEachPoint(dim, dim, -6, 6, [&](const Point& p) {
            if (src == k) {
                Point q = p;
                q[k] -= inc * (int64_t)dim;
                ASSERT_EQ(kelvo_test::pointIn(got.data(), dim, p, dim), kelvo_test::pointIn(z.m.data(), dim, q, dim))
                    << "x" << k << " += " << inc << "\n" << show(z.m, dim);
                return;
            }
            // p[k] is p[src] + inc, and Z holds p with some other value of xk.
            bool want = p[k] == p[src] + inc * (int64_t)dim;
            Matrix s = s0;
            for (uint32_t j = 0; j < dim && want; ++j)
                if (j != k && j != pivot) want = equal(s, dim, j, pivot, p[j] - p[pivot]);
            ASSERT_EQ(kelvo_test::pointIn(got.data(), dim, p, dim), want)
                << "x" << k << " := x" << src << " + " << inc << "\n" << show(z.m, dim);
        });
    }
}

TEST(LocalTime, SynchronisedZoneHoldsTheOffsetsOfTheSynchronisedPoints) {
    std::mt19937 rng(15);
    uint32_t synchronised = 0;
    for (uint32_t t = 0; t < 80; ++t) {
        const uint32_t dim = 4 + t % 2, refs = 2 + t % 2;
        LocalZone z = randomLocalZone(rng, dim, refs, 3);
        std::vector<uint32_t> all;
        for (uint32_t r = 0; r < refs; ++r) all.push_back(r);
        if (!dbm_synchronise(z.m.data(), dim, all.data(), refs)) continue;
        ++synchronised;
        const uint32_t odim = dim - refs + 1;
        Matrix got(odim * odim);
        dbm_synchronisedZone(z.m.data(), dim, refs, got.data());
        ASSERT_TRUE(dbm_isClosed(got.data(), odim));
        Point p(dim, 0);
        kelvo_test::forEachPoint(odim, odim, 0, 9, [&](const Point& o) {
            for (uint32_t k = 1; k < odim; ++k) p[refs + k - 1] = o[k];
            ASSERT_EQ(kelvo_test::pointIn(got.data(), odim, o, odim), kelvo_test::pointIn(z.m.data(), dim, p, odim))
                << show(z.m, dim);
        });
    }
    EXPECT_GT(synchronised, 20u);
}

// ---- Sync-subsumption ------------------------------------------------------

struct SubsumptionCase {
    LocalZone z, zp;
    std::vector<int32_t> L, U;
};

std::vector<int32_t> randomBounds(std::mt19937& rng, uint32_t dim, int32_t maxBound) {
    std::uniform_int_distribution<int32_t> pick(-1, maxBound);
    std::vector<int32_t> b(dim, 0);
    for (uint32_t k = 0; k < dim; ++k) {
        const int32_t v = pick(rng);
        b[k] = v < 0 ? NONE : v;
    }
    return b;
}

// Z and Z' over the same owners, related often enough that both answers
// come up: apart, Z inside Z', or Z' inside Z. Both are then delayed locally
// by some processes, as the zones of a search are.
SubsumptionCase randomSubsumptionCase(std::mt19937& rng, uint32_t dim, uint32_t refs, int32_t maxBound) {
    SubsumptionCase c{randomLocalZone(rng, dim, refs, maxBound), {}, randomBounds(rng, dim, maxBound), {}};
    c.U = randomBounds(rng, dim, maxBound);
    c.zp = c.z;
    c.zp.m = universe(dim);
    for (uint32_t k = refs; k < dim; ++k) c.zp.m[c.zp.owner[k] * dim + k] = ENCB_LEQ_ZERO;
    switch (std::uniform_int_distribution<int>(0, 2)(rng)) {
    case 0: addRandom(rng, c.zp, 2 * dim + 2, maxBound); break;
    case 1: c.zp.m = c.z.m; addRandom(rng, c.z, 2, maxBound); break;
    default: c.zp.m = c.z.m; addRandom(rng, c.zp, 4, maxBound); break;
    }
    for (LocalZone* z : {&c.z, &c.zp}) {
        std::vector<uint32_t> which;
        for (uint32_t r = 0; r < refs; ++r)
            if (std::bernoulli_distribution(0.5)(rng)) which.push_back(r);
        dbm_localUp(z->m.data(), dim, which.data(), (uint32_t)which.size());
    }
    return c;
}

// Returns: the ordinary zone S(Z) of the synchronised valuations that Z
// reaches by local delays, built from the other operations.
Matrix synchronisedFuture(const LocalZone& z) {
    Matrix m = z.m;
    std::vector<uint32_t> all;
    for (uint32_t r = 0; r < z.refs; ++r) all.push_back(r);
    dbm_localUp(m.data(), z.dim, all.data(), z.refs);
    EXPECT_TRUE(dbm_synchronise(m.data(), z.dim, all.data(), z.refs));
    const uint32_t odim = z.dim - z.refs + 1;
    Matrix out(odim * odim);
    dbm_synchronisedZone(m.data(), z.dim, z.refs, out.data());
    return out;
}

// The ordinary bounds of S(Z): entry 1 + i is that of offset refs + i.
std::vector<int32_t> ordinaryBounds(const std::vector<int32_t>& b, uint32_t refs) {
    std::vector<int32_t> o(1, 0);
    o.insert(o.end(), b.begin() + refs, b.end());
    return o;
}

// Returns: whether the ordinary valuation v / scale (v[0] = 0) is that of a
// synchronised valuation that Z reaches by local delays: some q in Z has the
// offsets' differences of v and every reference clock at or above the common
// time T = q(X) - v(x), for any offset X.
bool inSynchronisedFuture(const LocalZone& z, const Point& v, int64_t scale) {
    const uint32_t dim = z.dim, refs = z.refs;
    Matrix s = scaled(z.m, scale);
    for (uint32_t k = refs + 1; k < dim; ++k)
        if (!equal(s, dim, k, refs, v[k - refs + 1] - v[1])) return false;
    for (uint32_t t = 0; t < refs; ++t)
        if (!add(s, dim, refs, t, v[1])) return false;
    return true;
}

// Returns: whether v / scale is LU-simulated by a synchronised valuation v'
// that Zp reaches by local delays. The matrix of Zp gets one more variable,
// the common time T' at or below every reference clock; v'(x) = X - T'.
bool simulated(const LocalZone& zp, const Point& v, int64_t scale, const std::vector<int32_t>& L,
               const std::vector<int32_t>& U) {
    const uint32_t dim = zp.dim, refs = zp.refs, wide = dim + 1, T = dim;
    const Matrix s0 = scaled(zp.m, scale);
    Matrix s = universe(wide);
    for (uint32_t i = 0; i < dim; ++i)
        for (uint32_t j = 0; j < dim; ++j) s[i * wide + j] = s0[i * dim + j];
    if (!dbm_close(s.data(), wide)) return false;
    for (uint32_t t = 0; t < refs; ++t)
        if (!add(s, wide, T, t, 0)) return false;
    for (uint32_t X = refs; X < dim; ++X) {
        const int64_t vx = v[X - refs + 1], l = L[X], u = U[X];
        // v'(x) = v(x), or l < v'(x) < v(x), or u < v(x) < v'(x).
        // A negative bound is no bound: every value lies above it.
        if (l < 0) {
        } else if (l * scale < vx) {
            if (!add(s, wide, T, X, -l * scale, true)) return false;
        } else if (!add(s, wide, T, X, -vx)) {
            return false;
        }
        if (u < 0 || u * scale < vx) continue;
        if (!add(s, wide, X, T, vx)) return false;
    }
    return true;
}

std::string describe(const SubsumptionCase& c) {
    std::string s = "Z:\n" + show(c.z.m, c.z.dim) + "Z':\n" + show(c.zp.m, c.z.dim) + "L U:";
    for (uint32_t k = c.z.refs; k < c.z.dim; ++k) s += " " + std::to_string(c.L[k]) + "/" + std::to_string(c.U[k]);
    return s;
}

TEST(LocalTimeSubsumption, AgreesWithTheSimulationOfSynchronisedPoints) {
    std::mt19937 rng(21);
    uint32_t covered = 0, total = 0;
    for (uint32_t t = 0; t < 120; ++t, ++total) {
        const uint32_t dim = 4, refs = 2;
        const SubsumptionCase c = randomSubsumptionCase(rng, dim, refs, 3);
        bool want = true;
        // Clocks up to 3 * 3 + 2 reach every region S(Z) meets.
        kelvo_test::forEachPoint(dim - refs + 1, dim, 0, 11, [&](const Point& v) {
            if (want && inSynchronisedFuture(c.z, v, dim)) want = simulated(c.zp, v, dim, c.L, c.U);
        });
        covered += want;
        ASSERT_EQ(dbm_isSyncSubsetEqALU(c.z.m.data(), c.zp.m.data(), dim, refs, c.L.data(), c.U.data()),
                  want ? 1 : 0)
            << describe(c);
    }
    EXPECT_GT(covered, total / 5);
    EXPECT_LT(covered, total - total / 5);
}

TEST(LocalTimeSubsumption, IsTheOrdinaryTestOnTheSynchronisedFutures) {
    std::mt19937 rng(22);
    uint32_t covered = 0, total = 0;
    for (uint32_t t = 0; t < 600; ++t, ++total) {
        const uint32_t dim = 3 + t % 6, refs = 1 + t % (dim - 1);
        const SubsumptionCase c = randomSubsumptionCase(rng, dim, refs, 4);
        const Matrix s = synchronisedFuture(c.z), sp = synchronisedFuture(c.zp);
        const std::vector<int32_t> L = ordinaryBounds(c.L, refs), U = ordinaryBounds(c.U, refs);
        const uint32_t odim = dim - refs + 1;
        const int want = dbm_isSubsetEqALU(s.data(), sp.data(), odim, L.data(), U.data());
        covered += want;
        ASSERT_EQ(dbm_isSyncSubsetEqALU(c.z.m.data(), c.zp.m.data(), dim, refs, c.L.data(), c.U.data()), want)
            << describe(c);
    }
    EXPECT_GT(covered, total / 5);
    EXPECT_LT(covered, total - total / 5);
}

TEST(LocalTimeSubsumption, OneReferenceClockIsTheOrdinaryTestOfTheFuture) {
    std::mt19937 rng(23);
    for (uint32_t t = 0; t < 200; ++t) {
        const uint32_t dim = 2 + t % 5;
        Matrix z = kelvo_test::randomDBM(rng, dim, 4), zp = kelvo_test::randomDBM(rng, dim, 4);
        dbm_up(z.data(), dim);
        dbm_up(zp.data(), dim);
        const std::vector<int32_t> L = randomBounds(rng, dim, 4), U = randomBounds(rng, dim, 4);
        EXPECT_EQ(dbm_isSyncSubsetEqALU(z.data(), zp.data(), dim, 1, L.data(), U.data()),
                  dbm_isSubsetEqALU(z.data(), zp.data(), dim, L.data(), U.data()))
            << show(z, dim) << show(zp, dim);
    }
}

// Two processes, one clock each: x (offset 2) of process 0, y (offset 3) of
// process 1. In Z process 1 has run 5 ahead of x's reset (y - x >= 5 once
// synchronised); Z' asks less. Coverage then turns on whether the bounds
// look at y's lower value.
TEST(LocalTimeSubsumption, LocalBoundsDecide) {
    Matrix z = universe(4), zp = universe(4);
    for (Matrix* m : {&z, &zp}) {
        (*m)[0 * 4 + 2] = le(0);
        (*m)[1 * 4 + 3] = le(0);
    }
    z[2 * 4 + 3] = le(-5);   // x - y <= -5
    zp[2 * 4 + 3] = le(-2);  // x - y <= -2
    ASSERT_TRUE(dbm_close(z.data(), 4));
    ASSERT_TRUE(dbm_close(zp.data(), 4));
    const struct {
        const char* what;
        std::vector<int32_t> L, U;
        bool zInZp, zpInZ;
    } table[] = {
        {"no bounds", {0, 0, NONE, NONE}, {0, 0, NONE, NONE}, true, true},
        {"y's lower bound 10 tells them apart", {0, 0, NONE, 10}, {0, 0, NONE, 10}, true, false},
        {"x's upper bound too", {0, 0, 10, 10}, {0, 0, 10, 10}, true, false},
        {"y's lower bound 1 is passed in both", {0, 0, 1, 1}, {0, 0, 1, 1}, true, true},
    };
    for (const auto& row : table) {
        EXPECT_EQ(dbm_isSyncSubsetEqALU(z.data(), zp.data(), 4, 2, row.L.data(), row.U.data()), row.zInZp ? 1 : 0)
            << row.what;
        EXPECT_EQ(dbm_isSyncSubsetEqALU(zp.data(), z.data(), 4, 2, row.L.data(), row.U.data()), row.zpInZ ? 1 : 0)
            << row.what;
    }
}

// ---- The class layer ---------------------------------------------------------

TEST(LocalTimeDbmT, MutatorsMatchTheFunctionsAndCopyOnlyOnChange) {
    std::mt19937 rng(31);
    const uint32_t zero[] = {0}, both[] = {0, 1};
    for (uint32_t t = 0; t < 40; ++t) {
        const uint32_t dim = 4, refs = 2;
        const LocalZone z = randomLocalZone(rng, dim, refs, 3);
        const dbm::dbm_t original(z.m.data(), dim);
        dbm::dbm_t d = original;

        Matrix m = z.m;
        const bool ok = dbm_synchronise(m.data(), dim, both, 2);
        EXPECT_EQ(d.synchronise(both, 2), ok);
        EXPECT_EQ(d.isEmpty(), !ok);
        if (ok) {
            EXPECT_EQ(Matrix(d.getDBM(), d.getDBM() + dim * dim), m);
        }
        EXPECT_EQ(Matrix(original.getDBM(), original.getDBM() + dim * dim), z.m) << "the other holder changed";
        EXPECT_EQ(d.isSynchronisable(refs), ok);
        EXPECT_TRUE(d.OK());

        dbm::dbm_t e = original;
        m = z.m;
        dbm_localUp(m.data(), dim, zero, 1);
        e.localUp(zero, 1);
        EXPECT_EQ(Matrix(e.getDBM(), e.getDBM() + dim * dim), m);
        dbm::dbm_t f = e;
        f.localUp(zero, 1);  // no cell changes: the record stays shared
        EXPECT_EQ(f.getDBM(), e.getDBM());

        dbm::dbm_t g = original;
        m = z.m;
        dbm_localUpdate(m.data(), dim, 2, 1, 2);
        g.localUpdate(2, 1, 2);
        EXPECT_EQ(Matrix(g.getDBM(), g.getDBM() + dim * dim), m);
        dbm::dbm_t h = g;
        h.localUpdate(2, 1, 2);
        EXPECT_EQ(h.getDBM(), g.getDBM());
        EXPECT_EQ(Matrix(original.getDBM(), original.getDBM() + dim * dim), z.m) << "the other holder changed";

        const dbm::dbm_t s = original.synchronisedZone(refs);
        EXPECT_EQ(s.getDimension(), dim - refs + 1);
        EXPECT_EQ(s.isEmpty(), !ok);
        if (ok) {
            Matrix want((dim - refs + 1) * (dim - refs + 1));
            m = z.m;
            ASSERT_TRUE(dbm_synchronise(m.data(), dim, both, 2));
            dbm_synchronisedZone(m.data(), dim, refs, want.data());
            EXPECT_EQ(Matrix(s.getDBM(), s.getDBM() + want.size()), want);
        }
    }
}

TEST(LocalTimeDbmT, SubsumptionHandlesEmptyAndSameHandles) {
    const int32_t L[] = {0, 0, 3}, U[] = {0, 0, 3};
    Matrix m = universe(3);
    m[1 * 3 + 2] = le(0);
    m[0 * 3 + 2] = le(-1);
    ASSERT_TRUE(dbm_close(m.data(), 3));
    const dbm::dbm_t z(m.data(), 3), empty(3);
    EXPECT_TRUE(z.isSyncSubsetEqALU(z, 2, L, U));
    EXPECT_TRUE(empty.isSyncSubsetEqALU(z, 2, L, U));
    EXPECT_FALSE(z.isSyncSubsetEqALU(empty, 2, L, U));
    EXPECT_FALSE(empty.isSynchronisable(2));
    EXPECT_TRUE(empty.synchronisedZone(2).isEmpty());
}

}  // namespace
