// Minimal constraint graphs: the worked zones, and on random closed DBMs the
// defining properties (the graph's cells close back to the DBM, and none of
// them can be left out).
#include "dbm/mingraph.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

#include "base/bitstring.h"
#include "dbm/closure.h"
#include "dbm/test_oracle.h"

namespace {

using kelvo_test::Matrix;
using kelvo_test::notation::le;
using kelvo_test::notation::zone;
using Cells = std::set<std::pair<uint32_t, uint32_t>>;

Cells cellsOf(const std::vector<uint32_t>& bits, uint32_t dim) {
    Cells cells;
    for (uint32_t i = 0; i < dim; ++i)
        for (uint32_t j = 0; j < dim; ++j)
            if (bits_get(bits.data(), i * dim + j)) cells.insert({i, j});
    return cells;
}

// Returns: the graph of m, checking the count against the bits set and that
// no bit at or above dim * dim is set. The words start dirty: the analysis
// must clear them.
std::vector<uint32_t> analyze(const Matrix& m, uint32_t dim, uint32_t* count) {
    uint32_t nwords = bits_words(dim * dim);
    std::vector<uint32_t> bits(nwords + 1, 0xFFFFFFFFu);
    *count = dbm_analyzeForMinDBM(m.data(), dim, bits.data());
    EXPECT_EQ(bits[nwords], 0xFFFFFFFFu) << "wrote past the bit matrix";
    bits.resize(nwords);
    EXPECT_EQ(*count, bits_count(bits.data(), nwords));
    if (dim * dim % 32 != 0 && nwords > 0) {
        EXPECT_EQ(bits[nwords - 1] >> (dim * dim % 32), 0u);
    }
    return bits;
}

// Returns: the closure of the matrix that keeps only the given cells of m
// and its diagonal; every other cell is ENCB_INF, or ENCB_LEQ_ZERO in row 0
// when nonNegative is set.
Matrix closeCells(const Matrix& m, uint32_t dim, const Cells& cells, bool nonNegative) {
    Matrix r(dim * dim, ENCB_INF);
    for (uint32_t k = 0; k < dim; ++k) r[k * dim + k] = ENCB_LEQ_ZERO;
    if (nonNegative)
        for (uint32_t k = 0; k < dim; ++k) r[k] = ENCB_LEQ_ZERO;
    for (auto [i, j] : cells) r[i * dim + j] = std::min(r[i * dim + j], m[i * dim + j]);
    EXPECT_TRUE(dbm_close(r.data(), dim));
    return r;
}

struct Case {
    const char* name;
    uint32_t dim;
    std::vector<constraint_t> constraints;
    Cells graph;
    Cells cleaned;  // the graph after dbm_cleanBitMatrix
};

TEST(MinGraph, WorkedZones) {
    const std::vector<Case> cases = {
        {"dim 1", 1, {}, {}, {}},
        {"dim 2, x1 >= 0", 2, {}, {{0, 1}}, {}},
        {"dim 2, x1 <= 4", 2, {le(1, 0, 4)}, {{0, 1}, {1, 0}}, {{1, 0}}},
        {"dim 2, x1 = 5", 2, {le(1, 0, 5), le(0, 1, -5)}, {{0, 1}, {1, 0}}, {{0, 1}, {1, 0}}},
        {"initial dim 3", 3, {}, {{0, 1}, {0, 2}}, {}},
        {"x1 = x2 = 5: one class", 3, {le(1, 0, 5), le(0, 1, -5), le(2, 0, 5), le(0, 2, -5)},
         {{0, 1}, {1, 2}, {2, 0}}, {{0, 1}, {1, 2}, {2, 0}}},
        {"x1 = 5, x2 free", 3, {le(1, 0, 5), le(0, 1, -5)}, {{0, 1}, {1, 0}, {0, 2}}, {{0, 1}, {1, 0}}},
        {"1 <= x1 <= 3, x2 <= x1", 3, {le(0, 1, -1), le(1, 0, 3), le(2, 1, 0)},
         {{0, 1}, {1, 0}, {2, 1}, {0, 2}}, {{0, 1}, {1, 0}, {2, 1}}},
        // Class {1, 3} (x3 = x1 + 2) beside clock 2: only the leader 1 meets
        // the other classes; member 3 appears in the cycle 1 -> 3 -> 1 only.
        {"class of two clocks without clock 0", 4, {le(3, 1, 2), le(1, 3, -2), le(1, 0, 4), le(2, 1, 1)},
         {{0, 1}, {1, 0}, {0, 2}, {2, 1}, {1, 3}, {3, 1}}, {{1, 0}, {2, 1}, {1, 3}, {3, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Matrix m = zone(c.dim, c.constraints);
        uint32_t count;
        std::vector<uint32_t> bits = analyze(m, c.dim, &count);
        EXPECT_EQ(cellsOf(bits, c.dim), c.graph);
        EXPECT_EQ(count, c.graph.size());
        EXPECT_EQ(dbm_cleanBitMatrix(m.data(), c.dim, bits.data(), count), c.cleaned.size());
        EXPECT_EQ(cellsOf(bits, c.dim), c.cleaned);
    }
}

TEST(MinGraph, DimensionTwoWords) {
    uint32_t word = 0xFFFFFFFFu;
    Matrix m = kelvo_test::initDBM(2);
    EXPECT_EQ(dbm_analyzeForMinDBM(m.data(), 2, &word), 1u);
    EXPECT_EQ(word, 2u);
    m[2] = encb_make(7, 1);
    EXPECT_EQ(dbm_analyzeForMinDBM(m.data(), 2, &word), 2u);
    EXPECT_EQ(word, 6u);
    word = 0xFFFFFFFFu;
    EXPECT_EQ(dbm_analyzeForMinDBM(m.data(), 1, &word), 0u);
    EXPECT_EQ(word, 0u);
}

// Adds up to n random equalities xi - xj = v, giving the zero-cycle classes
// that random constraints almost never produce.
void addEqualities(std::mt19937& rng, Matrix& m, uint32_t dim, uint32_t n) {
    if (dim < 2) return;
    std::uniform_int_distribution<uint32_t> clock(0, dim - 1);
    std::uniform_int_distribution<int32_t> value(-3, 3);
    for (uint32_t c = 0; c < n; ++c) {
        uint32_t i = clock(rng), j = clock(rng);
        if (i == j) continue;
        int32_t v = value(rng);
        if (j == 0 && v < 0) v = -v;
        if (i == 0 && v > 0) v = -v;
        Matrix t = m;
        if (dbm_constrain1(t.data(), dim, i, j, encb_make(v, 0)) &&
            dbm_constrain1(t.data(), dim, j, i, encb_make(-v, 0)))
            m = t;
    }
}

// The defining properties on random valid DBMs, with and without fixed
// differences: closing the graph's cells alone gives back the DBM; leaving
// out any one of them gives another DBM; after removing the trivial lower
// bounds, the cells together with xi >= 0 still give back the DBM.
TEST(MinGraph, RandomDBMsCloseBackAndNoCellIsRedundant) {
    std::mt19937 rng(1234);
    uint32_t withClasses = 0;
    for (uint32_t dim = 1; dim <= 9; ++dim) {
        for (int round = 0; round < 60; ++round) {
            Matrix m = kelvo_test::randomDBM(rng, dim, 1 + round % 10, round % 3 != 0, round % 4 == 0);
            if (round % 2 == 1) addEqualities(rng, m, dim, 1 + round % 4);
            ASSERT_TRUE(dbm_isValid(m.data(), dim));
            SCOPED_TRACE(testing::Message() << "dim " << dim << " round " << round);

            uint32_t count;
            std::vector<uint32_t> bits = analyze(m, dim, &count);
            Cells graph = cellsOf(bits, dim);
            for (auto [i, j] : graph) {
                ASSERT_NE(i, j);
                ASSERT_NE(m[i * dim + j], ENCB_INF);
            }
            ASSERT_EQ(closeCells(m, dim, graph, false), m);
            for (auto cell : graph) {
                Cells fewer = graph;
                fewer.erase(cell);
                EXPECT_NE(closeCells(m, dim, fewer, false), m)
                    << "cell (" << cell.first << ", " << cell.second << ") is redundant";
            }
            for (uint32_t i = 1; i < dim; ++i)
                for (uint32_t j = i + 1; j < dim; ++j)
                    if (encb_value(m[i * dim + j]) + encb_value(m[j * dim + i]) == 0) ++withClasses;

            uint32_t cleaned = dbm_cleanBitMatrix(m.data(), dim, bits.data(), count);
            Cells rest = cellsOf(bits, dim);
            EXPECT_EQ(cleaned, rest.size());
            for (uint32_t k = 1; k < dim; ++k)
                EXPECT_EQ(rest.count({0, k}), graph.count({0, k}) && m[k] != ENCB_LEQ_ZERO ? 1u : 0u);
            EXPECT_EQ(closeCells(m, dim, rest, true), m);
        }
    }
    EXPECT_GT(withClasses, 100u) << "too few zero cycles among the test DBMs";
}

}  // namespace
