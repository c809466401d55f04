/*
 * Checks the bit sets kept in 32-bit words: numbering the set elements in ascending order, and
 * setting, resetting and counting bits in several words.
 */
#include "base/bitstring.h"

#include <gtest/gtest.h>

TEST(BitString, IndexTableNumbersTheSetElements) {
    uint32_t bits[1] = {0xBu};  // elements 0, 1, 3
    uint32_t table[32];
    for (auto& t : table) t = 99;
    EXPECT_EQ(base_bits2indexTable(bits, 1, table), 3u);
    EXPECT_EQ(table[0], 0u);
    EXPECT_EQ(table[1], 1u);
    // Element 2 is not in the set, so its entry must keep the 99 written beforehand.
    EXPECT_EQ(table[2], 99u);
    EXPECT_EQ(table[3], 2u);

    uint32_t two[2] = {0, 1};
    uint32_t table2[64];
    EXPECT_EQ(base_bits2indexTable(two, 2, table2), 1u);
    EXPECT_EQ(table2[32], 0u);
    EXPECT_EQ(base_bits2indexTable(two, 0, table2), 0u);
}

TEST(BitString, SetResetGetCount) {
    uint32_t bits[3];
    bits_clear(bits, 3);
    bits_set(bits, 0);
    bits_set(bits, 33);
    bits_set(bits, 95);
    EXPECT_EQ(bits_count(bits, 3), 3u);
    EXPECT_TRUE(bits_get(bits, 33));
    bits_reset(bits, 33);
    EXPECT_FALSE(bits_get(bits, 33));
    // 95 = 2 * 32 + 31, the top bit of the last word.
    EXPECT_EQ(bits[2], 0x80000000u);
    EXPECT_EQ(bits_words(0), 0u);
    EXPECT_EQ(bits_words(32), 1u);
    EXPECT_EQ(bits_words(33), 2u);
}
