#include "dbm/relax.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "dbm/closure.h"
#include "dbm/test_oracle.h"

using kelvo_test::initDBM;
using kelvo_test::Matrix;
using kelvo_test::randomDBM;
using kelvo_test::notation::INF;
using kelvo_test::notation::le;
using kelvo_test::notation::lt;

namespace {

// x1 < 2 and 1 < x2 <= 5, closed: x1 - x2 < 1 follows from x1 < 2 and x2 > 1.
Matrix strictZone() {
    Matrix m = initDBM(3);
    const constraint_t cs[] = {{1, 0, lt(2)}, {0, 2, lt(-1)}, {2, 0, le(5)}};
    EXPECT_TRUE(dbm_constrainN(m.data(), 3, cs, 3));
    return m;
}

}  // namespace

TEST(Relax, TableCases) {
    Matrix m = strictZone();
    ASSERT_EQ(m[1 * 3 + 2], lt(1));
    // x1 <= 2 is allowed, but x1 - x2 < 1 still follows from x2 > 1.
    dbm_relaxUpClock(m.data(), 3, 1);
    EXPECT_EQ(m[1 * 3 + 0], le(2));
    EXPECT_EQ(m[1 * 3 + 2], lt(1));
    EXPECT_TRUE(dbm_isClosed(m.data(), 3));

    // The mirror image: x2 >= 1 is allowed, x1 - x2 < 1 follows from x1 < 2.
    m = strictZone();
    dbm_relaxDownClock(m.data(), 3, 2);
    EXPECT_EQ(m[0 * 3 + 2], le(-1));
    EXPECT_EQ(m[1 * 3 + 2], lt(1));
    EXPECT_TRUE(dbm_isClosed(m.data(), 3));

    // Everything at once: x1 <= 2, x2 >= 1, x1 - x2 <= 1.
    m = strictZone();
    dbm_relaxAll(m.data(), 3);
    EXPECT_EQ(m, (Matrix{1, 1, le(-1), le(2), 1, le(1), le(5), le(5), 1}));

    // relaxAll leaves infinity and cell (0, 0) alone and turns < 0 into <= 0.
    Matrix raw = {ENCB_LT_ZERO, ENCB_LT_ZERO, INF, lt(-3)};
    dbm_relaxAll(raw.data(), 2);
    EXPECT_EQ(raw, (Matrix{ENCB_LT_ZERO, ENCB_LEQ_ZERO, INF, le(-3)}));
}

// Relaxation only weakens strict cells of its row (column), keeps closure,
// and weakens every cell that closure lets it weaken.
TEST(Relax, WeakensAsMuchAsClosureAllows) {
    std::mt19937 rng(17);
    for (uint32_t dim = 1; dim <= 6; ++dim)
        for (int c = 0; c < 40; ++c) {
            const Matrix z = randomDBM(rng, dim, 4);
            for (uint32_t k = 0; k < dim; ++k)
                for (bool up : {true, false}) {
                    Matrix m = z;
                    if (up)
                        dbm_relaxUpClock(m.data(), dim, k);
                    else
                        dbm_relaxDownClock(m.data(), dim, k);
                    ASSERT_TRUE(dbm_isClosed(m.data(), dim));
                    for (uint32_t i = 0; i < dim; ++i)
                        for (uint32_t j = 0; j < dim; ++j) {
                            const uint32_t n = i * dim + j;
                            const bool inLine = up ? i == k : j == k;
                            if (!inLine || m[n] == z[n]) {
                                EXPECT_EQ(m[n], z[n]);
                            } else {
                                EXPECT_EQ(m[n], encb_weak(z[n]));
                            }
                            if (inLine && m[n] != INF && encb_isStrict(m[n])) {
                                Matrix w = m;
                                w[n] = encb_weak(w[n]);
                                EXPECT_FALSE(dbm_isClosed(w.data(), dim)) << "cell (" << i << ", " << j << ")";
                            }
                        }
                }
            Matrix m = z;
            dbm_relaxAll(m.data(), dim);
            ASSERT_TRUE(dbm_isClosed(m.data(), dim));
            for (uint32_t n = 1; n < dim * dim; ++n) EXPECT_EQ(m[n], z[n] == INF ? INF : encb_weak(z[n]));
        }
}
