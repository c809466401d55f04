#include "dbm/mingraph_write.h"

#include <alloca.h>

#include "base/bitstring.h"
#include "dbm/mingraph.h"
#include "dbm/shape.h"

namespace {

/* Largest bound magnitude (dbm_getMaxRange) written in 16 bits. */
constexpr int32_t MG_MAX16 = 0x7FFD;
/* ENCB_INF in the 16-bit copy form. */
constexpr uint32_t MG_INF16 = 0x7FFE;
/* Counts from this one on go to their own word. */
constexpr uint32_t MG_BIG_COUNT = 1024;

/* The single word of a DBM whose graph holds only xi >= 0 bounds. */
inline uint32_t mg_unconstrainedHeader(uint32_t dim) {
    return dim | ((uint32_t)MINDBM_FORM_COUPLES32 << 16);
}

/* The magnitude transform of dbm_getMaxRange: b for b >= 0, -b - 1 below. */
inline uint32_t mg_magnitude(int32_t b) { return (uint32_t)(b ^ (b >> 31)); }

/* The allocation for an encoding of size words after offset reserved ones;
 * NULL when the total does not fit a word count or allocate fails. */
int32_t* mg_allocate(const allocator_t& allocator, uint32_t offset, uint64_t size) {
    if (size > (uint64_t)UINT32_MAX - offset) return nullptr;
    return allocator.allocate(offset + (uint32_t)size, allocator.context);
}

/* Appends 16-bit values to an array of words, the first in the low half.
 * Writing a low half clears the high one, so an odd count leaves it 0. */
struct Pack16 {
    int32_t* p;
    bool high = false;

    explicit Pack16(int32_t* at) : p(at) {}
    void push(uint32_t v) {
        v &= 0xFFFFu;
        if (high) {
            *p = (int32_t)((uint32_t)*p | (v << 16));
            ++p;
        } else {
            *p = (int32_t)v;
        }
        high = !high;
    }
};

/* Appends fixed-width fields (4, 8 or 16 bits, so none straddles a word)
 * from the least significant bit on. */
struct BitStream {
    int32_t* p;
    uint32_t width;
    uint32_t acc = 0, used = 0;

    BitStream(int32_t* at, uint32_t w) : p(at), width(w) {}
    void push(uint32_t v) {
        acc |= v << used;
        used += width;
        if (used == 32) {
            *p++ = (int32_t)acc;
            acc = 0;
            used = 0;
        }
    }
    void finish() {
        if (used != 0) *p++ = (int32_t)acc;
    }
};

/* Calls f(i, j) for every cell of the bit matrix, in row-major order. */
template <class F>
void mg_forEachCell(const uint32_t* bitMatrix, uint32_t dim, F f) {
    uint32_t nwords = bits_words(dim * dim);
    for (uint32_t w = 0; w < nwords; ++w) {
        for (uint32_t bits = bitMatrix[w]; bits != 0; bits &= bits - 1) {
            uint32_t cell = w * 32 + (uint32_t)__builtin_ctz(bits);
            f(cell / dim, cell % dim);
        }
    }
}

/* Dimensions up to 2, whatever the flags: dim 1 is its header, the zone
 * x1 >= 0 the graph-less word, any other zone a copy (in 16 bits when both
 * bounds fit). */
int32_t* mingraph_writeMinDBMDim2(const int32_t* dbm, uint32_t dim, const allocator_t& allocator,
                                  uint32_t offset) {
    int32_t* out;
    if (dim <= 1) {
        if ((out = mg_allocate(allocator, offset, 1)) != nullptr) out[offset] = (int32_t)dim;
        return out;
    }
    int32_t b01 = dbm[1], b10 = dbm[2];
    if (b01 == ENCB_LEQ_ZERO && b10 == ENCB_INF) {
        if ((out = mg_allocate(allocator, offset, 1)) != nullptr)
            out[offset] = (int32_t)mg_unconstrainedHeader(2);
        return out;
    }
    uint32_t range = (b01 == ENCB_INF ? 0 : mg_magnitude(b01)) | (b10 == ENCB_INF ? 0 : mg_magnitude(b10));
    if (range > (uint32_t)MG_MAX16) {
        if ((out = mg_allocate(allocator, offset, 3)) != nullptr) {
            out[offset] = 2;
            out[offset + 1] = b01;
            out[offset + 2] = b10;
        }
        return out;
    }
    if ((out = mg_allocate(allocator, offset, 2)) != nullptr) {
        out[offset] = 2 | ((int32_t)MINDBM_FORM_COPY16 << 16);
        uint32_t lo = b01 == ENCB_INF ? MG_INF16 : (uint32_t)b01 & 0xFFFFu;
        uint32_t hi = b10 == ENCB_INF ? MG_INF16 : (uint32_t)b10 & 0xFFFFu;
        out[offset + 1] = (int32_t)(lo | (hi << 16));
    }
    return out;
}

/* The writers fill an allocation of exactly the size the form selection
 * computed, from its first word (the header) on. */
void mingraph_writeCopy32(int32_t* p, const int32_t* dbm, uint32_t dim) {
    *p++ = (int32_t)dim;
    for (uint32_t i = 0; i < dim; ++i)
        for (uint32_t j = 0; j < dim; ++j)
            if (i != j) *p++ = dbm[i * dim + j];
}

void mingraph_writeCopy16(int32_t* p, const int32_t* dbm, uint32_t dim) {
    *p++ = (int32_t)(dim | ((uint32_t)MINDBM_FORM_COPY16 << 16));
    Pack16 values(p);
    for (uint32_t i = 0; i < dim; ++i) {
        for (uint32_t j = 0; j < dim; ++j) {
            int32_t b = dbm[i * dim + j];
            if (i != j) values.push(b == ENCB_INF ? MG_INF16 : (uint32_t)b);
        }
    }
}

/* Writes the header of a graph form (and the count word when needed).
 * Returns: the first word of the body. */
int32_t* mg_writeGraphHeader(int32_t* p, uint32_t dim, uint32_t form, uint32_t w, uint32_t count) {
    uint32_t header = dim | (form << 16) | (w << 19);
    if (count >= MG_BIG_COUNT) {
        p[0] = (int32_t)(header | (1u << 21));
        p[1] = (int32_t)count;
        return p + 2;
    }
    p[0] = (int32_t)(header | (count << 22));
    return p + 1;
}

void mingraph_writeMinBitMatrix32(int32_t* p, const int32_t* dbm, uint32_t dim, const uint32_t* bitMatrix,
                                  uint32_t count) {
    int32_t* values = mg_writeGraphHeader(p, dim, MINDBM_FORM_BITMATRIX32, 0, count);
    uint32_t nwords = bits_words(dim * dim);
    for (uint32_t w = 0; w < nwords; ++w) values[count + w] = (int32_t)bitMatrix[w];
    mg_forEachCell(bitMatrix, dim, [&](uint32_t i, uint32_t j) { *values++ = dbm[i * dim + j]; });
}

void mingraph_writeMinBitMatrix16(int32_t* p, const int32_t* dbm, uint32_t dim, const uint32_t* bitMatrix,
                                  uint32_t count) {
    int32_t* body = mg_writeGraphHeader(p, dim, MINDBM_FORM_BITMATRIX16, 0, count);
    uint32_t nwords = bits_words(dim * dim);
    int32_t* matrix = body + (count + 1) / 2;
    for (uint32_t w = 0; w < nwords; ++w) matrix[w] = (int32_t)bitMatrix[w];
    Pack16 values(body);
    mg_forEachCell(bitMatrix, dim, [&](uint32_t i, uint32_t j) { values.push((uint32_t)dbm[i * dim + j]); });
}

/* Returns: the index width code for dim. */
inline uint32_t mg_indexWidthCode(uint32_t dim) { return dim <= 16 ? 0 : dim <= 256 ? 1 : 2; }

void mingraph_writeMinCouplesij32(int32_t* p, const int32_t* dbm, uint32_t dim, const uint32_t* bitMatrix,
                                  uint32_t count) {
    uint32_t w = mg_indexWidthCode(dim);
    int32_t* values = mg_writeGraphHeader(p, dim, MINDBM_FORM_COUPLES32, w, count);
    BitStream indices(values + count, 4u << w);
    mg_forEachCell(bitMatrix, dim, [&](uint32_t i, uint32_t j) {
        *values++ = dbm[i * dim + j];
        indices.push(i);
        indices.push(j);
    });
    indices.finish();
}

void mingraph_writeMinCouplesij16(int32_t* p, const int32_t* dbm, uint32_t dim, const uint32_t* bitMatrix,
                                  uint32_t count) {
    uint32_t w = mg_indexWidthCode(dim);
    int32_t* body = mg_writeGraphHeader(p, dim, MINDBM_FORM_COUPLES16, w, count);
    Pack16 values(body);
    BitStream indices(body + (count + 1) / 2, 4u << w);
    mg_forEachCell(bitMatrix, dim, [&](uint32_t i, uint32_t j) {
        values.push((uint32_t)dbm[i * dim + j]);
        indices.push(i);
        indices.push(j);
    });
    indices.finish();
}

/* Writes the copy form. */
int32_t* mg_writeCopy(const int32_t* dbm, uint32_t dim, bool use16, const allocator_t& allocator,
                      uint32_t offset) {
    uint64_t cells = (uint64_t)dim * (dim - 1);
    int32_t* out = mg_allocate(allocator, offset, 1 + (use16 ? cells / 2 : cells));
    if (out == nullptr) return nullptr;
    if (use16)
        mingraph_writeCopy16(out + offset, dbm, dim);
    else
        mingraph_writeCopy32(out + offset, dbm, dim);
    return out;
}

/* Form selection and writing for count >= 1 graph cells and dim >= 3. */
int32_t* mingraph_encode(const int32_t* dbm, uint32_t dim, const uint32_t* bitMatrix, uint32_t count,
                         bool use16, const allocator_t& allocator, uint32_t offset) {
    uint64_t cells = (uint64_t)dim * (dim - 1);
    uint64_t head = 1 + (count >= MG_BIG_COUNT ? 1 : 0);
    uint64_t values = use16 ? ((uint64_t)count + 1) / 2 : count;
    uint64_t copySize = 1 + (use16 ? cells / 2 : cells);
    uint64_t matrixSize = head + values + bits_words(dim * dim);
    uint32_t w = mg_indexWidthCode(dim);
    uint64_t indexWords = w == 2 ? count : ((uint64_t)(8u << w) * count + 31) / 32;
    uint64_t couplesSize = head + values + indexWords;

    enum { COPY, MATRIX, COUPLES } form;
    if (copySize <= matrixSize)
        form = copySize <= couplesSize ? COPY : COUPLES;
    else
        form = couplesSize < matrixSize ? COUPLES : MATRIX;

    if (form == COPY) return mg_writeCopy(dbm, dim, use16, allocator, offset);
    int32_t* out = mg_allocate(allocator, offset, form == MATRIX ? matrixSize : couplesSize);
    if (out == nullptr) return nullptr;
    int32_t* p = out + offset;
    if (form == MATRIX) {
        if (use16)
            mingraph_writeMinBitMatrix16(p, dbm, dim, bitMatrix, count);
        else
            mingraph_writeMinBitMatrix32(p, dbm, dim, bitMatrix, count);
    } else {
        if (use16)
            mingraph_writeMinCouplesij16(p, dbm, dim, bitMatrix, count);
        else
            mingraph_writeMinCouplesij32(p, dbm, dim, bitMatrix, count);
    }
    return out;
}

int32_t* mg_writeUnconstrained(uint32_t dim, const allocator_t& allocator, uint32_t offset) {
    int32_t* out = mg_allocate(allocator, offset, 1);
    if (out != nullptr) out[offset] = (int32_t)mg_unconstrainedHeader(dim);
    return out;
}

/* The graph forms leave out every lower bound looser than xi >= 0, which
 * reading puts back as xi >= 0: right for valid DBMs only. A zone that lets
 * some clock be negative is therefore copied, which keeps every bound. */
bool mg_admitsNegativeClock(const int32_t* dbm, uint32_t dim) {
    for (uint32_t i = 1; i < dim; ++i)
        if (dbm[i] > ENCB_LEQ_ZERO) return true;
    return false;
}

inline bool mg_fits16(const int32_t* dbm, uint32_t dim, int try16) {
    return try16 && dbm_getMaxRange(dbm, dim) <= MG_MAX16;
}

}  // namespace

int32_t* dbm_writeToMinDBMWithOffset(const int32_t* dbm, uint32_t dim, int minimize, int try16,
                                     allocator_t allocator, uint32_t offset) {
    if (dim <= 2) return mingraph_writeMinDBMDim2(dbm, dim, allocator, offset);
    if (!minimize || mg_admitsNegativeClock(dbm, dim))
        return mg_writeCopy(dbm, dim, mg_fits16(dbm, dim, try16), allocator, offset);

    uint32_t* bitMatrix = (uint32_t*)alloca(bits_words(dim * dim) * sizeof(uint32_t));
    uint32_t count = dbm_analyzeForMinDBM(dbm, dim, bitMatrix);
    count = dbm_cleanBitMatrix(dbm, dim, bitMatrix, count);
    if (count == 0) return mg_writeUnconstrained(dim, allocator, offset);
    return mingraph_encode(dbm, dim, bitMatrix, count, mg_fits16(dbm, dim, try16), allocator, offset);
}

int32_t* dbm_writeAnalyzedDBM(const int32_t* dbm, uint32_t dim, uint32_t* bitMatrix, uint32_t count,
                              int try16, allocator_t allocator, uint32_t offset) {
    if (dim > 1) count = dbm_cleanBitMatrix(dbm, dim, bitMatrix, count);
    if (mg_admitsNegativeClock(dbm, dim)) {
        if (dim <= 2) return mingraph_writeMinDBMDim2(dbm, dim, allocator, offset);
        return mg_writeCopy(dbm, dim, mg_fits16(dbm, dim, try16), allocator, offset);
    }
    if (count == 0) return mg_writeUnconstrained(dim, allocator, offset);
    if (dim <= 2) return mingraph_writeMinDBMDim2(dbm, dim, allocator, offset);
    return mingraph_encode(dbm, dim, bitMatrix, count, mg_fits16(dbm, dim, try16), allocator, offset);
}
