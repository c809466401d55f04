/*
 * Ranks the set bits in one ascending scan, with a single counter running across words.
 */
#include "base/bitstring.h"

uint32_t base_bits2indexTable(const uint32_t* bits, uint32_t nwords, uint32_t* table) {
    uint32_t counter = 0;
    for (uint32_t w = 0; w < nwords; ++w) {
        uint32_t word = bits[w];
        while (word != 0) {
            uint32_t b = (uint32_t)__builtin_ctz(word);
            table[w * 32 + b] = counter++;
            // Drops the lowest set bit: 12 becomes 8, then 0.
            word &= word - 1;
        }
    }
    return counter;
}
