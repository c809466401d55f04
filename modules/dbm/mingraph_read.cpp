#include "dbm/mingraph_read.h"

#include <stddef.h>

#include "base/bitstring.h"
#include "dbm/closure.h"
#include "dbm/mingraph_write.h"

namespace {

/* ENCB_INF in the 16-bit copy form. */
constexpr uint32_t MG_INF16 = 0x7FFE;

/* A parsed header. */
struct Header {
    uint32_t dim;
    uint32_t form;          /* MINDBM_FORM_* */
    uint32_t indexWidth;    /* couples: bits per index */
    uint32_t count;         /* graph forms: number of cells */
    bool unconstrained;     /* the one-word form of a graph without cells */
    const int32_t* body;    /* first word after the header and count words */
};

inline uint32_t mg_indexWidthCode(uint32_t dim) { return dim <= 16 ? 0 : dim <= 256 ? 1 : 2; }

inline bool mg_is16(uint32_t form) { return (form & 1u) != 0; }

/* Parses the header at enc, accepting only the headers the encoders write.
 * Returns: false for any other word. */
bool mg_parse(const int32_t* enc, Header& h) {
    uint32_t word = (uint32_t)enc[0];
    uint32_t w = (word >> 19) & 3u, big = (word >> 21) & 1u, low = word >> 22;
    h.dim = word & 0xFFFFu;
    h.form = (word >> 16) & 7u;
    h.indexWidth = 0;
    h.count = 0;
    h.unconstrained = false;
    h.body = enc + 1;
    if (h.dim == 0) return false;
    switch (h.form) {
    case MINDBM_FORM_COPY32:
    case MINDBM_FORM_COPY16:
        return (word >> 19) == 0;
    case MINDBM_FORM_BITMATRIX32:
    case MINDBM_FORM_BITMATRIX16:
        if (w != 0) return false;
        break;
    case MINDBM_FORM_COUPLES32:
    case MINDBM_FORM_COUPLES16:
        if (h.form == MINDBM_FORM_COUPLES32 && (word >> 19) == 0) {
            h.unconstrained = true;
            return true;
        }
        if (w != mg_indexWidthCode(h.dim)) return false;
        h.indexWidth = 4u << w;
        break;
    default:
        return false;
    }
    if (big) {
        if (low != 0) return false;
        h.count = (uint32_t)enc[1];
        if (h.count < 1024) return false;
        h.body = enc + 2;
    } else {
        if (low == 0) return false;
        h.count = low;
    }
    return (uint64_t)h.count <= (uint64_t)h.dim * (h.dim - 1);
}

/* Size of the values of a graph form, in words. */
inline uint64_t mg_valueWords(const Header& h) {
    return mg_is16(h.form) ? ((uint64_t)h.count + 1) / 2 : h.count;
}

/* Reads value k of a graph form. */
inline int32_t mg_graphValue(const Header& h, uint32_t k) {
    if (!mg_is16(h.form)) return h.body[k];
    uint32_t word = (uint32_t)h.body[k / 2];
    return (int32_t)(int16_t)(uint16_t)((k & 1u) ? word >> 16 : word);
}

/* Bound arithmetic adds two encoded bounds in 32 bits (dbm/constraints.h),
 * so every graph value, and every sum a closure forms, must stay strictly
 * within +-MG_RANGE; an encoder never writes anything else. */
constexpr int64_t MG_RANGE = (int64_t)1 << 30;

/* Puts a graph cell into the matrix and keeps the largest magnitude of the
 * values in maxAbs.
 * Returns: false if the cell lies outside the matrix or on its diagonal, or
 * if the value is out of range. */
inline bool mg_putCell(int32_t* dbm, uint32_t dim, uint32_t i, uint32_t j, int32_t value, int64_t& maxAbs) {
    if (i >= dim || j >= dim || i == j) return false;
    int64_t magnitude = value < 0 ? -(int64_t)value : (int64_t)value;
    if (magnitude >= MG_RANGE) return false;
    if (magnitude > maxAbs) maxAbs = magnitude;
    int32_t& cell = dbm[i * dim + j];
    if (value < cell) cell = value;
    return true;
}

/* Closes the matrix with every sum formed in 64 bits, for graphs whose values
 * are large enough that a path could leave the range. While no cycle is
 * negative, each value a pass computes lies between a cell of the closed DBM
 * and a graph value, so the graph of a DBM in range never leaves the range;
 * a damaged one that does is rejected.
 * Returns: false if the zone is empty or a sum leaves the range. */
bool mg_closeChecked(int32_t* dbm, uint32_t dim) {
    for (uint32_t k = 0; k < dim; ++k) {
        const int32_t* pivotRow = dbm + (size_t)k * dim;
        for (uint32_t i = 0; i < dim; ++i) {
            int32_t* row = dbm + (size_t)i * dim;
            const int32_t a = row[k];
            if (a == ENCB_INF || i == k) continue;
            for (uint32_t j = 0; j < dim; ++j) {
                const int32_t b = pivotRow[j];
                if (b == ENCB_INF) continue;
                const int64_t sum = (int64_t)a + b - ((a | b) & 1);
                if (sum < row[j]) {
                    if (sum <= -MG_RANGE) return false;
                    row[j] = (int32_t)sum;
                }
            }
            if (row[i] < ENCB_LEQ_ZERO) return false;
        }
    }
    return true;
}

/* Closes a matrix filled from a graph form whose values are at most maxAbs
 * in magnitude. A closure adds two values that each sum at most dim - 1
 * graph values (paths without a negative cycle, since it stops at the first
 * one), so below that bound the library's closure cannot overflow.
 * Returns: false if the zone is empty or the closure leaves the range. */
bool mg_close(int32_t* dbm, uint32_t dim, int64_t maxAbs) {
    if (2 * (int64_t)(dim - 1) * maxAbs < MG_RANGE) return dbm_close(dbm, dim);
    return mg_closeChecked(dbm, dim);
}

bool mg_readBitMatrix(int32_t* dbm, uint32_t dim, const Header& h, int64_t& maxAbs) {
    const uint32_t* bits = (const uint32_t*)(h.body + mg_valueWords(h));
    uint32_t ncells = dim * dim, nwords = bits_words(ncells);
    if (bits_count(bits, nwords) != h.count) return false;
    if ((ncells & 31u) != 0 && (bits[nwords - 1] >> (ncells & 31u)) != 0) return false;
    uint32_t k = 0;
    for (uint32_t w = 0; w < nwords; ++w) {
        for (uint32_t b = bits[w]; b != 0; b &= b - 1) {
            uint32_t cell = w * 32 + (uint32_t)__builtin_ctz(b);
            if (!mg_putCell(dbm, dim, cell / dim, cell % dim, mg_graphValue(h, k++), maxAbs)) return false;
        }
    }
    return true;
}

bool mg_readCouples(int32_t* dbm, uint32_t dim, const Header& h, int64_t& maxAbs) {
    const uint32_t* stream = (const uint32_t*)(h.body + mg_valueWords(h));
    uint32_t width = h.indexWidth, mask = (1u << width) - 1u, used = 0;
    auto next = [&]() {
        uint32_t v = (*stream >> used) & mask;
        used += width;
        if (used == 32) {
            ++stream;
            used = 0;
        }
        return v;
    };
    for (uint32_t k = 0; k < h.count; ++k) {
        uint32_t i = next();
        uint32_t j = next();
        if (!mg_putCell(dbm, dim, i, j, mg_graphValue(h, k), maxAbs)) return false;
    }
    return true;
}

void mg_readCopy(int32_t* dbm, uint32_t dim, const Header& h) {
    bool use16 = mg_is16(h.form);
    uint32_t k = 0;
    for (uint32_t i = 0; i < dim; ++i) {
        for (uint32_t j = 0; j < dim; ++j) {
            if (i == j) {
                dbm[i * dim + j] = ENCB_LEQ_ZERO;
                continue;
            }
            int32_t b;
            if (use16) {
                uint32_t half = ((uint32_t)h.body[k / 2] >> ((k & 1u) * 16)) & 0xFFFFu;
                b = half == MG_INF16 ? ENCB_INF : (int32_t)(int16_t)(uint16_t)half;
            } else {
                b = h.body[k];
            }
            dbm[i * dim + j] = b;
            ++k;
        }
    }
}

}  // namespace

uint32_t dbm_getDimOfMinDBM(const int32_t* encoded, uint32_t offset) {
    return (uint32_t)encoded[offset] & 0xFFFFu;
}

uint32_t dbm_getSizeOfMinDBM(const int32_t* encoded, uint32_t offset) {
    Header h;
    if (!mg_parse(encoded + offset, h)) return 0;
    uint64_t size;
    if (h.form == MINDBM_FORM_COPY32 || h.form == MINDBM_FORM_COPY16) {
        uint64_t cells = (uint64_t)h.dim * (h.dim - 1);
        size = 1 + (mg_is16(h.form) ? cells / 2 : cells);
    } else if (h.unconstrained) {
        size = 1;
    } else {
        uint64_t index;
        if (h.form == MINDBM_FORM_BITMATRIX32 || h.form == MINDBM_FORM_BITMATRIX16)
            index = bits_words(h.dim * h.dim);
        else
            index = ((uint64_t)2 * h.indexWidth * h.count + 31) / 32;
        size = (uint64_t)(h.body - (encoded + offset)) + mg_valueWords(h) + index;
    }
    return size > UINT32_MAX ? 0 : (uint32_t)size;
}

int dbm_readFromMinDBM(int32_t* dbm, uint32_t dim, const int32_t* encoded, uint32_t offset) {
    Header h;
    if (!mg_parse(encoded + offset, h) || h.dim != dim) return 0;
    if (h.form == MINDBM_FORM_COPY32 || h.form == MINDBM_FORM_COPY16) {
        mg_readCopy(dbm, dim, h);
        return 1;
    }
    dbm_init(dbm, dim);
    if (h.unconstrained) return 1;
    int64_t maxAbs = 0;
    bool ok = (h.form == MINDBM_FORM_BITMATRIX32 || h.form == MINDBM_FORM_BITMATRIX16)
                  ? mg_readBitMatrix(dbm, dim, h, maxAbs)
                  : mg_readCouples(dbm, dim, h, maxAbs);
    return ok && mg_close(dbm, dim, maxAbs);
}
