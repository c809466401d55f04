// Time elapse and the tightenings of the bounds of clock 0.
//
// Why the stopped variants are closed and tight. Let R be the running clocks
// and P the stopped ones together with clock 0. Letting time d >= 0 pass adds
// d to the clocks of R only, so a difference xi - xj is unchanged when i and j
// lie on the same side, grows with d when i is in R and j in P, and shrinks
// when i is in P and j in R. For the future the tightest bound of each pair is
// therefore either the old one or none, and since the matrix of the tightest
// pairwise bounds of any set is closed, dropping those bounds keeps closure.
// For the past, going back by d needs every running clock to stay
// non-negative, d <= xk for k in R, so the growing differences xi - xj
// (i in P, j in R) are bounded by the sum of two paths: one through the wait
// d itself (b_ij + D with D = min over R of b_k0) and one through the lowest
// value of xj (b_i0 + min over R of b_kj, that is b_i0 + b'_0j). Those are the
// only two ways to route the bound through the wait, so the minimum of the
// two is the tightest bound of the pair, and again the matrix is closed.
#include "dbm/delay.h"

#include <alloca.h>

#include "base/bitstring.h"
#include "dbm/closure.h"
#include "dbm/internal/rewrite.h"

namespace {

// encb_add with an infinite term giving ENCB_INF.
inline int32_t addOrInf(int32_t a, int32_t b) {
    return (a == ENCB_INF || b == ENCB_INF) ? ENCB_INF : encb_add(a, b);
}

inline int32_t minBound(int32_t a, int32_t b) { return a < b ? a : b; }

// Whether the past drops the lower bound of a clock, cell (0, j): it is above
// zero or strict. The clock then gets the least cell of column j over the
// rows of the clocks that run (all but row 0 without stopped clocks) and
// ENCB_LEQ_ZERO.
inline bool dropsLowerBound(int32_t lower) { return lower <= 0; }

// Calls f(k) for every clock k from 1 to dim - 1 that is stopped (kStopped)
// or running (!kStopped), in increasing order, a word of the set at a time.
template <bool kStopped, class F>
inline void forEachClock(const uint32_t* stopped, uint32_t dim, F f) {
    const uint32_t words = bits_words(dim);
    for (uint32_t w = 0; w < words; ++w) {
        uint32_t bits = kStopped ? stopped[w] : ~stopped[w];
        if (w == 0) bits &= ~1u;
        if (w == words - 1 && (dim & 31u) != 0) bits &= (1u << (dim & 31u)) - 1;
        for (; bits != 0; bits &= bits - 1) f(w * 32 + (uint32_t)__builtin_ctz(bits));
    }
}

// low[j] = min(low[j], row[j]) for j in [from, dim): the column minima of a
// set of rows, accumulated row by row so that the loop vectorises.
inline void lowerToRow(int32_t* __restrict low, const int32_t* __restrict row, uint32_t from, uint32_t dim) {
    for (uint32_t j = from; j < dim; ++j) low[j] = minBound(low[j], row[j]);
}

}  // namespace

namespace dbm {
namespace internal {

uint32_t Up::firstChange(const int32_t* dbm) const {
    const uint32_t dim = this->dim;
    for (uint32_t i = 1; i < dim; ++i)
        if (dbm[i * dim] != ENCB_INF) return i;
    return NO_CHANGE;
}

void Up::writeFrom(int32_t* dbm, uint32_t from) const {
    const uint32_t dim = this->dim;
    for (uint32_t i = from > 1 ? from : 1; i < dim; ++i) dbm[i * dim] = ENCB_INF;
}

uint32_t Down::firstChange(const int32_t* dbm) const {
    const uint32_t dim = this->dim;
    for (uint32_t j = 1; j < dim; ++j) {
        if (!dropsLowerBound(dbm[j])) continue;
        int32_t least = ENCB_LEQ_ZERO;
        for (uint32_t i = 1; i < dim; ++i) least = minBound(least, dbm[i * dim + j]);
        if (least != dbm[j]) return j;
    }
    return NO_CHANGE;
}

void Down::writeFrom(int32_t* dbm, uint32_t from) const {
    const uint32_t dim = this->dim;
    const uint32_t j0 = from > 1 ? from : 1;
    if (j0 >= dim) return;
    // The least cell of each column, row by row so that the loop vectorises.
    int32_t* least = (int32_t*)alloca(dim * sizeof(int32_t));
    for (uint32_t j = j0; j < dim; ++j) least[j] = ENCB_LEQ_ZERO;
    for (uint32_t i = 1; i < dim; ++i) lowerToRow(least, dbm + i * dim, j0, dim);
    for (uint32_t j = j0; j < dim; ++j)
        if (dropsLowerBound(dbm[j])) dbm[j] = least[j];
}

}  // namespace internal
}  // namespace dbm

void dbm_up(int32_t* dbm, uint32_t dim) { dbm::internal::Up{dim}.writeFrom(dbm, 0); }

void dbm_up_stop(int32_t* dbm, uint32_t dim, const uint32_t* stopped) {
    // Row by row: a running clock j loses its bounds above clock 0 and above
    // every stopped clock, which is the same as the stopped clocks' columns
    // losing the bounds of running rows.
    forEachClock<false>(stopped, dim, [&](uint32_t j) {
        int32_t* row = dbm + j * dim;
        row[0] = ENCB_INF;
        forEachClock<true>(stopped, dim, [&](uint32_t i) { row[i] = ENCB_INF; });
    });
}

void dbm_downFrom(int32_t* dbm, uint32_t dim, uint32_t j0) { dbm::internal::Down{dim}.writeFrom(dbm, j0); }

void dbm_down(int32_t* dbm, uint32_t dim) { dbm_downFrom(dbm, dim, 1); }

void dbm_down_stop(int32_t* dbm, uint32_t dim, const uint32_t* stopped) {
    // The longest wait back: every running clock stays non-negative.
    int32_t wait = ENCB_INF;
    bool anyRunning = false;
    forEachClock<false>(stopped, dim, [&](uint32_t k) {
        anyRunning = true;
        wait = minBound(wait, dbm[k * dim]);
    });
    if (!anyRunning) return;

    // New lower bounds of the running clocks, from the running rows only: the
    // bound of a stopped clock on a running one does not hold in the past.
    int32_t* low = (int32_t*)alloca(dim * sizeof(int32_t));
    for (uint32_t j = 1; j < dim; ++j) low[j] = ENCB_LEQ_ZERO;
    forEachClock<false>(stopped, dim, [&](uint32_t k) { lowerToRow(low, dbm + k * dim, 1, dim); });
    forEachClock<false>(stopped, dim, [&](uint32_t j) {
        if (dropsLowerBound(dbm[j])) dbm[j] = low[j];
    });

    // Rows of the stopped clocks against the running ones. Every running
    // column is rewritten, whether or not its lower bound moved: the row of a
    // stopped clock may bound it more tightly than the past allows.
    forEachClock<true>(stopped, dim, [&](uint32_t i) {
        int32_t* row = dbm + i * dim;
        const int32_t upper = row[0];
        forEachClock<false>(stopped, dim, [&](uint32_t j) {
            row[j] = minBound(addOrInf(row[j], wait), addOrInf(upper, dbm[j]));
        });
    });
}

namespace {

// Makes the non-strict cells (0, k) (lower bounds) or (k, 0) (upper bounds)
// strict and closes the result.
int tightenAgainstZero(int32_t* dbm, uint32_t dim, bool lower) {
    if (dim <= 1) return 1;
    const uint32_t words = bits_words(dim);
    uint32_t* touched = (uint32_t*)alloca(words * sizeof(uint32_t));
    bits_clear(touched, words);
    uint32_t changes = 0, last = 0;
    for (uint32_t k = 1; k < dim; ++k) {
        int32_t* cell = lower ? &dbm[k] : &dbm[k * dim];
        const int32_t opposite = lower ? dbm[k * dim] : dbm[k];
        if (encb_isStrict(*cell)) continue;
        *cell = encb_strict(*cell);
        if (opposite <= encb_negate(*cell)) {
            dbm[0] = -1;
            return 0;
        }
        ++changes;
        last = k;
        bits_set(touched, k);
    }
    if (changes == 0) return 1;
    if (changes == 1) {
        if (lower)
            dbm_closeij(dbm, dim, 0, last);
        else
            dbm_closeij(dbm, dim, last, 0);
        return 1;
    }
    bits_set(touched, 0);
    return dbm_closex(dbm, dim, touched);
}

}  // namespace

int dbm_tightenUp(int32_t* dbm, uint32_t dim) { return tightenAgainstZero(dbm, dim, false); }

int dbm_tightenDown(int32_t* dbm, uint32_t dim) { return tightenAgainstZero(dbm, dim, true); }
