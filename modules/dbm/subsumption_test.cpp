// Inclusion in the LU abstraction, against the definition.
//
// The oracle writes aLU(Z') out as a federation: for each choice, per clock,
// of how the simulating valuation v' may differ from v (equal, smaller above
// the lower bound, larger once v is past the upper bound), the valuations v
// reached from Z' form a zone: the projection onto v of a zone over (v, v')
// of twice the clocks. Z is included in aLU(Z') exactly when Z minus the
// union of those zones is empty. A second, slower oracle tests grid points
// of Z one by one against the definition, and must agree with the first.
#include "dbm/subsumption.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "dbm/closure.h"
#include "dbm/extrapolation.h"
#include "dbm/fed/fed.h"
#include "dbm/gen.h"
#include "dbm/relation.h"
#include "dbm/test_oracle.h"

namespace {

using kelvo_test::Matrix;
using kelvo_test::Point;
using kelvo_test::show;
using namespace kelvo_test::notation;

constexpr int32_t NONE = BOUND_NONE;

// True when "bound < t" holds for every clock value t >= 0.
bool noBound(int32_t b) { return b < 0; }

// Returns: aLU(Zp) as a federation of dimension dim.
dbm::fed_t abstraction(const Matrix& Zp, uint32_t dim, const std::vector<int32_t>& L,
                       const std::vector<int32_t>& U) {
    const uint32_t n = dim - 1, wide = 2 * n + 1;
    // Clock k of Zp is clock n + k of the wide matrix; 1 .. n are v.
    auto primed = [n](uint32_t k) { return k == 0 ? 0 : n + k; };
    dbm::fed_t result(dim);
    uint32_t choices = 1;
    for (uint32_t k = 0; k < n; ++k) choices *= 3;
    for (uint32_t c = 0; c < choices; ++c) {
        Matrix w = kelvo_test::initDBM(wide);
        auto tighten = [&](uint32_t i, uint32_t j, int32_t b) {
            int32_t& cell = w[i * wide + j];
            if (b < cell) cell = b;
        };
        for (uint32_t i = 0; i < dim; ++i)
            for (uint32_t j = 0; j < dim; ++j)
                if (i != j) tighten(primed(i), primed(j), Zp[i * dim + j]);
        uint32_t code = c;
        for (uint32_t x = 1; x <= n; ++x, code /= 3) {
            const uint32_t v = x, vp = n + x;
            switch (code % 3) {
            case 0:  // v'(x) = v(x)
                tighten(vp, v, le(0));
                tighten(v, vp, le(0));
                break;
            case 1:  // lower[x] < v'(x) < v(x)
                tighten(vp, v, lt(0));
                if (!noBound(L[x])) tighten(0, vp, lt(-L[x]));
                break;
            default:  // upper[x] < v(x) < v'(x)
                tighten(v, vp, lt(0));
                if (!noBound(U[x])) tighten(0, v, lt(-U[x]));
                break;
            }
        }
        if (!dbm_close(w.data(), wide)) continue;
        Matrix projected(dim * dim);
        for (uint32_t i = 0; i < dim; ++i)
            for (uint32_t j = 0; j < dim; ++j) projected[i * dim + j] = w[i * wide + j];
        result |= projected.data();
    }
    return result;
}

bool oracle(const Matrix& Z, const Matrix& Zp, uint32_t dim, const std::vector<int32_t>& L,
            const std::vector<int32_t>& U) {
    dbm::fed_t rest(Z.data(), dim);
    rest -= abstraction(Zp, dim, L, U);
    return rest.isEmpty();
}

// Returns: whether the valuation p / scale is in aLU(Zp): Zp meets the box of
// the valuations v' that simulate it.
bool pointCovered(const Point& p, int64_t scale, const Matrix& Zp, uint32_t dim,
                  const std::vector<int32_t>& L, const std::vector<int32_t>& U) {
    Matrix m(Zp);
    for (int32_t& b : m)
        if (b != ENCB_INF) b = encb_make(encb_value(b) * (int32_t)scale, encb_isStrict(b));
    for (uint32_t x = 1; x < dim; ++x) {
        const int32_t v = (int32_t)p[x];
        if (noBound(L[x]) || L[x] * scale < v) {
            if (!noBound(L[x]) && !dbm_constrain1(m.data(), dim, 0, x, lt(-L[x] * (int32_t)scale)))
                return false;
        } else if (!dbm_constrain1(m.data(), dim, 0, x, le(-v))) {
            return false;
        }
        if (noBound(U[x]) || U[x] * scale < v) continue;
        if (!dbm_constrain1(m.data(), dim, x, 0, le(v))) return false;
    }
    return true;
}

// Returns: whether every grid point of step 1/dim with clocks up to hi in Z
// is in aLU(Zp).
bool pointOracle(const Matrix& Z, const Matrix& Zp, uint32_t dim, const std::vector<int32_t>& L,
                 const std::vector<int32_t>& U, int64_t hi) {
    bool all = true;
    kelvo_test::forEachPoint(dim, dim, 0, hi, [&](const Point& p) {
        if (all && kelvo_test::pointIn(Z.data(), dim, p, dim)) all = pointCovered(p, dim, Zp, dim, L, U);
    });
    return all;
}

// The refuting pair written out cell by cell, in values and strictness,
// for the dimensions the oracle cannot reach.
bool refutingPairExists(const Matrix& Z, const Matrix& Zp, uint32_t dim, const std::vector<int32_t>& L,
                        const std::vector<int32_t>& U) {
    for (uint32_t x = 0; x < dim; ++x) {
        const int64_t ux = x == 0 ? 0 : U[x];
        const int32_t z0x = Z[x];
        // Z(0,x) >= (<=, -U(x))
        if (ux < 0 || encb_value(z0x) < -ux || (encb_value(z0x) == -ux && encb_isStrict(z0x))) continue;
        for (uint32_t y = 0; y < dim; ++y) {
            const int64_t ly = y == 0 ? 0 : L[y];
            const int32_t zyx = Z[y * dim + x], zpyx = Zp[y * dim + x];
            if (y == x || ly < 0 || zpyx == ENCB_INF || !(zpyx < zyx)) continue;
            // (<, value(Z'(y,x)) - L(y)) below Z(0,x)
            const int64_t v = (int64_t)encb_value(zpyx) - ly;
            if (v < encb_value(z0x) || (v == encb_value(z0x) && !encb_isStrict(z0x))) return true;
        }
    }
    return false;
}

struct Case {
    uint32_t dim;
    Matrix Z, Zp;
    std::vector<int32_t> L, U;
};

std::vector<int32_t> randomBounds(std::mt19937& rng, uint32_t dim, int32_t maxBound) {
    std::uniform_int_distribution<int32_t> pick(-2, maxBound);
    std::vector<int32_t> b(dim, 0);
    for (uint32_t k = 1; k < dim; ++k) {
        const int32_t v = pick(rng);
        b[k] = v == -2 ? NONE : v;
    }
    return b;
}

// Random cases whose zones are related often enough that both answers come
// up: Z is drawn apart from Zp, inside a loosened copy of it, or inside it.
Case randomCase(std::mt19937& rng, uint32_t dim, int32_t maxBound) {
    Case c{dim, {}, kelvo_test::randomDBM(rng, dim, maxBound), randomBounds(rng, dim, maxBound), {}};
    c.U = std::bernoulli_distribution(0.2)(rng) ? c.L : randomBounds(rng, dim, maxBound);
    switch (std::uniform_int_distribution<int>(0, 2)(rng)) {
    case 0: c.Z = kelvo_test::randomDBM(rng, dim, maxBound); break;
    case 1:
        c.Z.resize(dim * dim);
        dbm_generateSuperset(c.Z.data(), c.Zp.data(), dim);
        dbm_generateSubset(c.Z.data(), c.Z.data(), dim);
        break;
    default:
        c.Z.resize(dim * dim);
        dbm_generateSubset(c.Z.data(), c.Zp.data(), dim);
        break;
    }
    return c;
}

std::string describe(const Case& c) {
    std::string s = "Z:\n" + show(c.Z, c.dim) + "Z':\n" + show(c.Zp, c.dim) + "L U:";
    for (uint32_t k = 0; k < c.dim; ++k)
        s += " " + std::to_string(c.L[k]) + "/" + std::to_string(c.U[k]);
    return s;
}

TEST(SubsumptionALU, AgreesWithTheDefinitionOnRandomZones) {
    std::mt19937 rng(1701);
    std::srand(1701);
    const uint32_t counts[] = {0, 0, 60, 300, 250, 60};  // cases per dimension
    for (uint32_t dim = 2; dim <= 5; ++dim) {
        uint32_t included = 0;
        for (uint32_t t = 0; t < counts[dim]; ++t) {
            const Case c = randomCase(rng, dim, 4);
            const bool want = oracle(c.Z, c.Zp, dim, c.L, c.U);
            included += want;
            ASSERT_EQ(dbm_isSubsetEqALU(c.Z.data(), c.Zp.data(), dim, c.L.data(), c.U.data()), want ? 1 : 0)
                << describe(c);
            ASSERT_EQ(refutingPairExists(c.Z, c.Zp, dim, c.L, c.U), !want) << describe(c);
            const bool wantM = oracle(c.Z, c.Zp, dim, c.L, c.L);
            ASSERT_EQ(dbm_isSubsetEqAM(c.Z.data(), c.Zp.data(), dim, c.L.data()), wantM ? 1 : 0)
                << "max bounds L\n" << describe(c);
        }
        // Neither answer may be rare, or the agreement says little.
        EXPECT_GT(included, counts[dim] / 5) << "dim " << dim;
        EXPECT_LT(included, counts[dim] - counts[dim] / 5) << "dim " << dim;
    }
}

TEST(SubsumptionALU, TheTwoOraclesAgree) {
    std::mt19937 rng(4242);
    std::srand(4242);
    for (uint32_t dim = 2; dim <= 3; ++dim) {
        for (uint32_t t = 0; t < 80; ++t) {
            const Case c = randomCase(rng, dim, 3);
            // Clocks up to 3 * 3 + 2 reach every region that meets Z.
            ASSERT_EQ(oracle(c.Z, c.Zp, dim, c.L, c.U), pointOracle(c.Z, c.Zp, dim, c.L, c.U, 11))
                << describe(c);
        }
    }
}

// Large dimensions, where the loops work in blocks of columns. Z' is a zone
// whose every difference bound is in its minimal graph, and Z is Z' with one
// such bound loosened, so that a refuting pair, if any, sits at one place,
// which moves over the column positions of the blocks.
TEST(SubsumptionALU, AgreesWithTheRefutingPairOnLargeDimensions) {
    std::mt19937 rng(7);
    const uint32_t dims[] = {8, 9, 15, 16, 17, 20, 31, 32, 33, 40, 63, 64, 65, 70};
    for (uint32_t dim : dims) {
        uint32_t refuted = 0;
        std::uniform_int_distribution<uint32_t> clock(1, dim - 1);
        std::uniform_int_distribution<int32_t> bound(-2, 30);
        for (uint32_t t = 0; t < 60; ++t) {
            const Matrix Zp = kelvo_test::tightDBM(rng, dim, (dim - 1) * (dim - 2), 10);
            std::vector<int32_t> L(dim, 0), U(dim, 0);
            for (uint32_t k = 1; k < dim; ++k) {
                L[k] = bound(rng) < 0 ? NONE : bound(rng);
                U[k] = bound(rng) < 0 ? NONE : bound(rng);
            }
            Matrix Z = Zp;
            const uint32_t y = clock(rng), x = clock(rng);
            if (x != y && Z[y * dim + x] != ENCB_INF) {
                Z[y * dim + x] += std::uniform_int_distribution<int32_t>(1, 8)(rng);
                ASSERT_TRUE(dbm_close(Z.data(), dim));
            }
            const bool want = !refutingPairExists(Z, Zp, dim, L, U);
            refuted += !want;
            ASSERT_EQ(dbm_isSubsetEqALU(Z.data(), Zp.data(), dim, L.data(), U.data()), want ? 1 : 0)
                << "dim " << dim << " loosened (" << y << ", " << x << ")";
        }
        EXPECT_GT(refuted, 5u) << "dim " << dim;
        EXPECT_LT(refuted, 55u) << "dim " << dim;
    }
}

TEST(SubsumptionALU, InclusionAndExtrapolationImplyIt) {
    std::mt19937 rng(99);
    std::srand(99);
    uint32_t extrapolatedOnly = 0;
    for (uint32_t t = 0; t < 400; ++t) {
        const uint32_t dim = 2 + t % 6;
        const Matrix Zp = kelvo_test::randomDBM(rng, dim, 6);
        const std::vector<int32_t> L = randomBounds(rng, dim, 5), U = randomBounds(rng, dim, 5);
        Matrix sub(dim * dim);
        dbm_generateSubset(sub.data(), Zp.data(), dim);
        EXPECT_TRUE(dbm_isSubsetEqALU(sub.data(), Zp.data(), dim, L.data(), U.data())) << show(sub, dim);
        EXPECT_TRUE(dbm_isSubsetEqALU(Zp.data(), Zp.data(), dim, L.data(), U.data()));

        Matrix extra = Zp;
        dbm_diagonalExtrapolateLUBounds(extra.data(), dim, L.data(), U.data());
        const Matrix Z = kelvo_test::randomDBM(rng, dim, 6);
        if (dbm_isSubsetEq(Z.data(), extra.data(), dim)) {
            EXPECT_TRUE(dbm_isSubsetEqALU(Z.data(), Zp.data(), dim, L.data(), U.data())) << show(Z, dim);
            extrapolatedOnly += !dbm_isSubsetEq(Z.data(), Zp.data(), dim);
        }
    }
    EXPECT_GT(extrapolatedOnly, 10u);
}

// Clocks x = 1, y = 2. Z: x >= 5, y <= x. Z': x >= 5, y <= x - 2.
// With lower[y] = 3 the point x = y = 5 of Z is not simulated: v'(y) <= 3
// cannot lie above lower[y], and x can neither grow (5 is not above
// upper[x] = 10) nor shrink (x >= 5 in Z').
struct Fixture {
    const char* what;
    std::vector<constraint_t> z, zp;
    std::vector<int32_t> L, U;
    bool included;
};

TEST(SubsumptionALU, EachConditionOfTheRefutingPairMatters) {
    const std::vector<constraint_t> z{le(0, 1, -5), le(2, 1, 0)}, zp{le(0, 1, -5), le(2, 1, -2)};
    const Fixture table[] = {
        {"refuted by (x, y)", z, zp, {0, 10, 3}, {0, 10, 10}, false},
        {"x's lower bound in Z above upper[x]: x may grow", z, zp, {0, 10, 3}, {0, 4, 10}, true},
        {"x has no upper bound", z, zp, {0, 10, 3}, {0, NONE, 10}, true},
        {"Z'(y,x) not below Z(y,x)", z, {le(0, 1, -5), le(2, 1, 0)}, {0, 10, 3}, {0, 10, 10}, true},
        {"Z'(y,x) - lower[y] not below Z(0,x)", z, zp, {0, 10, 2}, {0, 10, 10}, true},
        {"y has no lower bound", z, zp, {0, 10, NONE}, {0, 10, 10}, true},
        {"strict Z'(y,x) still refutes", z, {le(0, 1, -5), lt(2, 1, -2)}, {0, 10, 3}, {0, 10, 10}, false},
        {"strict Z(0,x) is not reached", {lt(0, 1, -5), le(2, 1, 0)}, zp, {0, 10, 3}, {0, 10, 10}, true},
        // The reference clock as y: Z' has a higher lower bound of x, which
        // only an upper bound of x below Z's lower bound can forgive.
        {"y = 0 refutes", {le(0, 1, -1)}, {le(0, 1, -2)}, {0, 0, 0}, {0, 5, 5}, false},
        {"y = 0, x past upper[x]", {le(0, 1, -1)}, {le(0, 1, -2)}, {0, 0, 0}, {0, 0, 0}, true},
        // The reference clock as x: Z' has an upper bound of y at most
        // lower[y], below Z's.
        {"x = 0 refutes", {le(2, 0, 4)}, {le(2, 0, 3)}, {0, 0, 3}, {0, 0, 0}, false},
        {"x = 0, Z' bound above lower[y]", {le(2, 0, 4)}, {le(2, 0, 3)}, {0, 0, 2}, {0, 0, 0}, true},
    };
    for (const Fixture& f : table) {
        const Matrix Z = zone(3, f.z), Zp = zone(3, f.zp);
        EXPECT_EQ(oracle(Z, Zp, 3, f.L, f.U), f.included) << f.what;
        EXPECT_EQ(dbm_isSubsetEqALU(Z.data(), Zp.data(), 3, f.L.data(), f.U.data()), f.included ? 1 : 0)
            << f.what;
    }
}

TEST(SubsumptionALU, CoarserThanExtrapolation) {
    // The first row of the table above with lower[y] = 2: covered by aLU, yet
    // the extrapolation keeps y <= x - 2, which Z breaks.
    const Matrix Z = zone(3, {le(0, 1, -5), le(2, 1, 0)});
    Matrix Zp = zone(3, {le(0, 1, -5), le(2, 1, -2)});
    const std::vector<int32_t> L{0, 10, 2}, U{0, 10, 10};
    EXPECT_TRUE(dbm_isSubsetEqALU(Z.data(), Zp.data(), 3, L.data(), U.data()));
    dbm_diagonalExtrapolateLUBounds(Zp.data(), 3, L.data(), U.data());
    EXPECT_FALSE(dbm_isSubsetEq(Z.data(), Zp.data(), 3)) << show(Zp, 3);
}

TEST(SubsumptionALU, EntryZeroIsNotRead) {
    const Matrix Z = zone(2, {le(0, 1, -1)}), Zp = zone(2, {le(0, 1, -2)});
    const std::vector<int32_t> bounds{NONE, 5}, zero{0, 5};
    EXPECT_EQ(dbm_isSubsetEqALU(Z.data(), Zp.data(), 2, bounds.data(), bounds.data()),
              dbm_isSubsetEqALU(Z.data(), Zp.data(), 2, zero.data(), zero.data()));
    EXPECT_EQ(dbm_isSubsetEqAM(Z.data(), Zp.data(), 2, zero.data()), 0);
}

}  // namespace
