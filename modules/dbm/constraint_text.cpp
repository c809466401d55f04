// The walker over the constraints of a DBM's text.
#include "dbm/constraint_text.h"

#include "base/bitstring.h"
#include "dbm/constraints.h"
#include "dbm/mingraph.h"

namespace dbm {

namespace {

// Appends pieces without checking room; the longest form, xi-xj<=c, fills all five slots, and
// count must be reset before the first append.
struct writer_t {
    constraint_text_t* t;
    void clock(uint32_t k) { t->pieces[t->count++] = {constraint_text_t::CLOCK, (int32_t)k, nullptr}; }
    void number(int32_t v) { t->pieces[t->count++] = {constraint_text_t::NUMBER, v, nullptr}; }
    void symbol(const char* s) { t->pieces[t->count++] = {constraint_text_t::SYMBOL, 0, s}; }
};

}  // namespace

uint32_t textConstraints(const int32_t* dbm, uint32_t dim, uint32_t* bits) {
    const uint32_t n = dbm_analyzeForMinDBM(dbm, dim, bits);
    return dbm_cleanBitMatrix(dbm, dim, bits, n);
}

bool nextTextConstraint(const int32_t* dbm, uint32_t dim, uint32_t* bits, uint32_t* cell,
                        constraint_text_t* text) {
    const uint32_t cells = dim * dim;
    uint32_t k = *cell;
    while (k < cells && !bits_get(bits, k)) ++k;
    if (k >= cells) {
        *cell = cells;
        return false;
    }
    *cell = k + 1;
    const uint32_t i = k / dim, j = k % dim;
    const encbound_t b = dbm[k], opposite = dbm[j * dim + i];
    const int32_t v = encb_value(b);
    const char* op = encb_isStrict(b) ? "<" : "<=";
    // The infinity test comes first because encb_add needs finite terms. For example, <=3 (7) and
    // <=-3 (-5) give 7 - 5 - 1 = 1, an equality, while <3 (6) gives 0.
    const bool equality = opposite != ENCB_INF && encb_add(b, opposite) == ENCB_LEQ_ZERO;
    // Cells are visited in row-major order, so clearing the opposite bit keeps a later call from
    // writing the same equality again.
    if (equality) bits_reset(bits, j * dim + i);

    text->count = 0;
    writer_t w{text};
    // Row 0 bounds -xj, so the value is negated: a cell of -5 has value -3 and reads 3<=xj.
    if (i == 0) {
        if (equality) {
            w.clock(j);
            w.symbol("==");
            w.number(-v);
        } else {
            w.number(-v);
            w.symbol(op);
            w.clock(j);
        }
    } else if (j == 0) {
        w.clock(i);
        w.symbol(equality ? "==" : op);
        // Zero differences compare the two clocks directly, in three pieces instead of five.
        w.number(v);
    } else if (v == 0) {  // an equality is non-strict: xi==xj
        w.clock(i);
        w.symbol(equality ? "==" : op);
        w.clock(j);
    } else {
        w.clock(i);
        w.symbol("-");
        w.clock(j);
        w.symbol(equality ? "==" : op);
        w.number(v);
    }
    return true;
}

}  // namespace dbm
