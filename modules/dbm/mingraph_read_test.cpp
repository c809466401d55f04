// Reading encodings back: the round trip through every form on random DBMs
// of dimensions 1 to 40, and damaged encodings that must be refused without
// writing outside the matrix.
#include "dbm/mingraph_read.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "base/bitstring.h"
#include "dbm/closure.h"
#include "dbm/mingraph.h"
#include "dbm/mingraph_write.h"
#include "dbm/test_oracle.h"

namespace {

using kelvo_test::Matrix;
using kelvo_test::RecordingAllocator;
using kelvo_test::notation::le;
using kelvo_test::notation::zone;

// The encoding's form, with the graph-less word told apart from couples.
enum { kUnconstrained = 8 };
int formOf(const int32_t* enc) {
    uint32_t h = (uint32_t)enc[0];
    int form = (h >> 16) & 7;
    return form == MINDBM_FORM_COUPLES32 && (h >> 19) == 0 ? kUnconstrained : form;
}

// Returns: the DBM read back from enc (offset words in), checking the
// dimension and size functions on the way.
Matrix readBack(const int32_t* enc, uint32_t offset, uint32_t dim, uint32_t allocated) {
    EXPECT_EQ(dbm_getDimOfMinDBM(enc, offset), dim);
    EXPECT_EQ(dbm_getSizeOfMinDBM(enc, offset), allocated - offset);
    // One guard word after the matrix catches a write past its end.
    Matrix back(dim * dim + 1, 0x12345);
    EXPECT_TRUE(dbm_readFromMinDBM(back.data(), dim, enc, offset));
    EXPECT_EQ(back[dim * dim], 0x12345);
    back.pop_back();
    return back;
}

// Random DBMs of every dimension from 1 to 40, of small bounds (16-bit
// values) and large ones (32-bit), general ones, ones with a chosen graph
// size and ones where clocks can be negative, through both writers with
// every flag: reading back gives the DBM.
TEST(MinGraphRead, RoundTripThroughEveryForm) {
    std::mt19937 rng(2024);
    std::map<int, int> forms;
    std::map<uint32_t, int> indexWidths;
    int nonValid = 0;
    for (uint32_t dim = 1; dim <= 40; ++dim) {
        for (int round = 0; round < 12; ++round) {
            SCOPED_TRACE(testing::Message() << "dim " << dim << " round " << round);
            int32_t maxBound = round % 2 ? 100000 : 20;
            Matrix m;
            if (round < 6 || dim < 3) {
                uint32_t n = std::uniform_int_distribution<uint32_t>(0, 3 * dim)(rng);
                m = kelvo_test::randomClosedDBM(rng, dim, n, maxBound, round == 4);
            } else {
                uint32_t most = (dim - 1) * (dim - 2);
                uint32_t pairs = std::uniform_int_distribution<uint32_t>(0, most)(rng) >> (round % 3);
                m = kelvo_test::tightDBM(rng, dim, pairs, maxBound);
            }
            ASSERT_TRUE(dbm_isClosed(m.data(), dim) && !dbm_isEmpty(m.data(), dim));
            nonValid += !dbm_isValid(m.data(), dim);

            std::vector<uint32_t> bits(bits_words(dim * dim));
            uint32_t count = dbm_analyzeForMinDBM(m.data(), dim, bits.data());
            for (int variant = 0; variant < 6; ++variant) {
                bool minimize = variant & 1, try16 = variant & 2, analyzed = variant >= 4;
                uint32_t offset = (uint32_t)(round + variant) % 4;
                RecordingAllocator alloc;
                int32_t* enc;
                if (analyzed) {
                    std::vector<uint32_t> graph = bits;
                    enc = dbm_writeAnalyzedDBM(m.data(), dim, graph.data(), count, try16, alloc.get(), offset);
                } else {
                    enc = dbm_writeToMinDBMWithOffset(m.data(), dim, minimize, try16, alloc.get(), offset);
                }
                ASSERT_NE(enc, nullptr);
                ASSERT_EQ(alloc.sizes.size(), 1u);
                ++forms[formOf(enc + offset)];
                uint32_t h = (uint32_t)enc[offset];
                if ((h >> 16 & 7) >= 6 && (h >> 19) != 0) ++indexWidths[(h >> 19) & 3];
                EXPECT_EQ(readBack(enc, offset, dim, alloc.sizes[0]), m) << "variant " << variant;
            }
        }
    }
    for (int form : {0, 1, 4, 5, 6, 7, (int)kUnconstrained}) EXPECT_GT(forms[form], 20) << "form " << form;
    EXPECT_GT(nonValid, 30);
    EXPECT_GT(indexWidths[0], 20);
    EXPECT_GT(indexWidths[1], 20);
}

std::vector<int32_t> encodeWords(const Matrix& m, uint32_t dim, bool try16) {
    RecordingAllocator alloc;
    int32_t* enc = dbm_writeToMinDBMWithOffset(m.data(), dim, 1, try16, alloc.get(), 0);
    return std::vector<int32_t>(enc, enc + alloc.sizes[0]);
}

// Damaged encodings are refused; the guard word after the matrix shows that
// nothing was written past it.
TEST(MinGraphRead, RefusesDamagedEncodings) {
    // dim 10, x1 = 5, x2 <= 3: couples; dim 3 x1 = 5: bit matrix.
    const Matrix couples = zone(10, {le(1, 0, 5), le(0, 1, -5), le(2, 0, 3)});
    const Matrix matrix = zone(3, {le(1, 0, 5), le(0, 1, -5)});
    std::vector<int32_t> c32 = encodeWords(couples, 10, false);  // header, -9, 11, 7, indices
    std::vector<int32_t> m32 = encodeWords(matrix, 3, false);    // header, -9, 11, bits
    ASSERT_EQ(c32.size(), 5u);
    ASSERT_EQ(m32.size(), 4u);

    struct Damage {
        const char* name;
        std::vector<int32_t> words;
        uint32_t dim;
    };
    auto with = [](std::vector<int32_t> w, size_t k, uint32_t v) {
        w[k] = (int32_t)v;
        return w;
    };
    const std::vector<Damage> damages = {
        {"dimension other than the caller's", c32, 9},
        {"dimension 0", {0}, 0},
        {"form 2", {(int32_t)(3u | 2u << 16)}, 3},
        {"form 3", {(int32_t)(3u | 3u << 16)}, 3},
        {"copy form with a count", {(int32_t)(2u | 1u << 22), 1, 3}, 2},
        {"16-bit couples without cells", {(int32_t)(3u | 7u << 16)}, 3},
        {"couples index width not of the dimension", with(c32, 0, (uint32_t)c32[0] | 1u << 19), 10},
        {"bit matrix with an index width", with(m32, 0, (uint32_t)m32[0] | 1u << 19), 3},
        {"count word below 1024", with(with(c32, 0, ((uint32_t)c32[0] & 0x3FFFFFu) | 1u << 21), 1, 3), 10},
        {"count beyond the off-diagonal cells", {(int32_t)(2u | 6u << 16 | 3u << 22), 1, 1, 1, 0}, 2},
        {"couple row outside the matrix", with(c32, 4, (uint32_t)c32[4] | 0xB), 10},
        {"couple on the diagonal", with(c32, 4, ((uint32_t)c32[4] & ~0xFu) | 0x1), 10},
        {"bit matrix with a diagonal bit", with(m32, 3, (uint32_t)m32[3] ^ 0x2 ^ 0x1), 3},
        {"bit matrix with a bit beyond the cells", with(m32, 3, (uint32_t)m32[3] ^ 0x2 ^ 0x400), 3},
        {"bit matrix disagreeing with its count", with(m32, 3, (uint32_t)m32[3] | 0x20), 3},
        {"contradicting cells", with(c32, 1, (uint32_t)-23), 10},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        Matrix out(d.dim * d.dim + 1, 0x777);
        EXPECT_FALSE(dbm_readFromMinDBM(out.data(), d.dim, d.words.data(), 0));
        EXPECT_EQ(out.back(), 0x777);
    }
    // The undamaged encodings read back, so the damage is what was refused.
    Matrix back(100);
    EXPECT_TRUE(dbm_readFromMinDBM(back.data(), 10, c32.data(), 0));
    EXPECT_EQ(back, couples);
    back.resize(9);
    EXPECT_TRUE(dbm_readFromMinDBM(back.data(), 3, m32.data(), 0));
    EXPECT_EQ(back, matrix);
}

// A damaged 32-bit graph form with values near the end of the range made the
// closure overflow: on a processor with AVX2 the sums wrapped and the reader
// returned a zone that was not closed; without it the overflow was undefined.
// Values out of range, and graphs whose closure leaves the range, are now
// refused, while in-range graphs with large values still read back.
TEST(MinGraphRead, RefusesGraphsWhoseClosureOverflows) {
    const uint32_t couples32 = (uint32_t)MINDBM_FORM_COUPLES32 << 16;
    const int32_t nearEnd = encb_make(-((1 << 29) - 2), 0);  // in range on its own
    // dim 5, x1 - x2, x2 - x3, x3 - x4 each <= nearEnd: x1 - x4 is three times it.
    const uint32_t chainIndices = 1u | 2u << 4 | 2u << 8 | 3u << 12 | 3u << 16 | 4u << 20;
    struct Damage {
        const char* name;
        std::vector<int32_t> words;
    };
    const std::vector<Damage> damages = {
        {"a value at the end of the encoding",
         {(int32_t)(5u | couples32 | 1u << 22), INT32_MIN, (int32_t)(1u | 2u << 4)}},
        {"a value just out of range",
         {(int32_t)(5u | couples32 | 1u << 22), -(1 << 30), (int32_t)(1u | 2u << 4)}},
        {"a chain whose sum leaves the range",
         {(int32_t)(5u | couples32 | 3u << 22), nearEnd, nearEnd, nearEnd, (int32_t)chainIndices}},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        ASSERT_EQ(dbm_getSizeOfMinDBM(d.words.data(), 0), d.words.size());
        Matrix out(26, 0x777);
        EXPECT_FALSE(dbm_readFromMinDBM(out.data(), 5, d.words.data(), 0));
        EXPECT_EQ(out.back(), 0x777);
    }
    // Large values whose closure stays in range take the checked closure and
    // read back.
    const int32_t large = 1 << 27;
    const Matrix m = zone(5, {le(1, 2, -large), le(2, 3, -large), le(3, 4, -large), le(4, 0, 3 * large)});
    std::vector<int32_t> enc = encodeWords(m, 5, true);
    const int form = formOf(enc.data());
    ASSERT_TRUE(form == MINDBM_FORM_BITMATRIX32 || form == MINDBM_FORM_COUPLES32) << form;
    Matrix back(25);
    EXPECT_TRUE(dbm_readFromMinDBM(back.data(), 5, enc.data(), 0));
    EXPECT_EQ(back, m);
}

}  // namespace
