#include "hash/compute.h"

namespace {

const uint32_t GOLDEN = 0x9E3779B9u;

// The lookup2 mix, with logical shifts (all words unsigned).
inline void mix(uint32_t& a, uint32_t& b, uint32_t& c) {
    a -= b; a -= c; a ^= c >> 13;
    b -= c; b -= a; b ^= a << 8;
    c -= a; c -= b; c ^= b >> 13;
    a -= b; a -= c; a ^= c >> 12;
    b -= c; b -= a; b ^= a << 16;
    c -= a; c -= b; c ^= b >> 5;
    a -= b; a -= c; a ^= c >> 3;
    b -= c; b -= a; b ^= a << 10;
    c -= a; c -= b; c ^= b >> 15;
}

// Little-endian reads, independent of the host's byte order and alignment.
inline uint32_t u16At(const uint8_t* p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8); }
inline uint32_t u32At(const uint8_t* p) { return u16At(p) | (u16At(p + 2) << 16); }
inline uint32_t pairAt(const uint16_t* p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 16); }

}  // namespace

uint32_t hash_computeU32(const uint32_t* k, uint32_t n, uint32_t init) {
    uint32_t a = GOLDEN, b = GOLDEN + n, c = init;
    while (n > 8) {
        a += k[0]; b += k[1]; c += k[2]; mix(a, b, c);
        a += k[3]; b += k[4]; c += k[5]; mix(a, b, c);
        a += k[6]; b += k[7]; c += k[8]; mix(a, b, c);
        k += 9;
        n -= 9;
    }
    // The 0 to 8 words left form up to three triples, consumed from the last
    // (possibly short) one back to the first.
    for (uint32_t t = (n + 2) / 3; t-- > 0;) {
        const uint32_t first = 3 * t, count = n - first;
        a += k[first];
        if (count > 1) b += k[first + 1];
        if (count > 2) c += k[first + 2];
        mix(a, b, c);
    }
    return c;
}

uint32_t hash_computeU16(const uint16_t* k, uint32_t n, uint32_t init) {
    uint32_t a = GOLDEN, b = GOLDEN + n, c = init;
    while (n > 5) {
        a += pairAt(k); b += pairAt(k + 2); c += pairAt(k + 4);
        mix(a, b, c);
        k += 6;
        n -= 6;
    }
    switch (n) {
    case 5: c += k[4]; /* fall through */
    case 4: b += pairAt(k + 2); a += pairAt(k); break;
    case 3: b += k[2]; /* fall through */
    case 2: a += pairAt(k); break;
    case 1: a += k[0]; break;
    default: return c;
    }
    mix(a, b, c);
    return c;
}

uint32_t hash_computeU8(const uint8_t* k, uint32_t n, uint32_t init) {
    uint32_t a = GOLDEN, b = GOLDEN + n, c = init;
    while (n > 11) {
        a += u32At(k); b += u32At(k + 4); c += u32At(k + 8);
        mix(a, b, c);
        k += 12;
        n -= 12;
    }
    // A lone trailing byte goes into the lane after the last halfword or
    // word; eleven bytes leave no free lane, so byte 10 gets a mix of its own.
    if (n == 11) {
        a += k[10];
        mix(a, b, c);
        n = 10;
    }
    switch (n) {
    case 10: c += u16At(k + 8); b += u32At(k + 4); a += u32At(k); break;
    case 9: c += k[8]; /* fall through */
    case 8: b += u32At(k + 4); a += u32At(k); break;
    case 7: c += k[6]; /* fall through */
    case 6: b += u16At(k + 4); a += u32At(k); break;
    case 5: b += k[4]; /* fall through */
    case 4: a += u32At(k); break;
    case 3: b += k[2]; /* fall through */
    case 2: a += u16At(k); break;
    case 1: a += k[0]; break;
    default: return c;
    }
    mix(a, b, c);
    return c;
}
