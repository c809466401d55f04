// Word-array primitives. The loops handle n mod 8 leading words first and then
// blocks of eight, which the compiler turns into straight vector code.
#include "base/intutils.h"

void base_fill(int32_t* dst, uint32_t n, int32_t value) {
    for (uint32_t k = 0; k < n; ++k) dst[k] = value;
}

void base_copySmall(int32_t* dst, const int32_t* src, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k) dst[k] = src[k];
}

int32_t base_diff(const int32_t* p, uint32_t n, int32_t value) {
    uint32_t lead = n & 7u;
    uint32_t acc = 0;
    for (uint32_t k = 0; k < lead; ++k) acc |= (uint32_t)(p[k] ^ value);
    if (acc != 0) return (int32_t)acc;
    // No early exit inside the blocks: a branch-free OR over all of them is
    // faster than testing each block on the short arrays this is used for.
    for (uint32_t k = lead; k < n; k += 8) {
        uint32_t block = 0;
        for (uint32_t b = 0; b < 8; ++b) block |= (uint32_t)(p[k + b] ^ value);
        acc |= block;
    }
    return (int32_t)acc;
}

int base_areEqual(const int32_t* a, const int32_t* b, uint32_t n) {
    if (a == b) return 1;
    if (a == nullptr || b == nullptr) return 0;
    uint32_t lead = n & 7u;
    for (uint32_t k = 0; k < lead; ++k) {
        if (a[k] != b[k]) return 0;
    }
    for (uint32_t k = lead; k < n; k += 8) {
        uint32_t block = 0;
        for (uint32_t d = 0; d < 8; ++d) block |= (uint32_t)(a[k + d] ^ b[k + d]);
        if (block != 0) return 0;
    }
    return 1;
}

// Quicksort over the inclusive range [first, last], recursing on the left part
// and looping on the right one. Signed indices let j step below first.
static void sortRange(uint32_t* p, int64_t first, int64_t last) {
    while (last - first > 1) {
        uint32_t pivot = p[first + (last - first) / 2];
        int64_t i = first;
        int64_t j = last;
        do {
            while (p[i] < pivot) ++i;
            while (p[j] > pivot) --j;
            if (i <= j) {
                uint32_t t = p[i];
                p[i] = p[j];
                p[j] = t;
                ++i;
                --j;
            }
        } while (i <= j);
        if (first < j) sortRange(p, first, j);
        if (i >= last) return;
        first = i;
    }
    if (last - first == 1 && p[first] > p[last]) {
        uint32_t t = p[first];
        p[first] = p[last];
        p[last] = t;
    }
}

void base_sort(uint32_t* p, uint32_t n) {
    if (n < 2) return;
    sortRange(p, 0, (int64_t)n - 1);
}
