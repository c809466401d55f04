// dbm_t: time elapse, freeing, updates, relaxation, tightening and swaps.
//
// Every mutator goes through the copy-on-write gate (writeThrough in
// dbm/dbm_t.h): a sole holder runs the raw-matrix function in place; on a
// shared record the mutator first looks for the first cell the function would
// change; with none, the handle is left as it is (same record, interned state
// and minimal-graph cache); otherwise it takes a private copy and writes that
// cell and every later one the function writes.
#include "base/bitstring.h"
#include "dbm/dbm_t.h"
#include "dbm/internal/check.h"
#include "dbm/delay.h"
#include "dbm/relax.h"
#include "dbm/remap.h"
#include "dbm/update.h"

namespace dbm {

// b shifted by v bound units; the infinite bound (and anything above the
// finite range) stays as it is. Wraps instead of overflowing: the range of
// the shifted values is the caller's business.
static inline int32_t shiftBound(int32_t b, int32_t v) {
    // Adding 2 * v leaves the low bit alone, so a strict bound stays strict: an encoded 7 shifted
    // by v = 2 becomes 11. Callers pass -v for the opposite cell of a pair.
    return b > ENCB_INF - 1 ? b : (int32_t)((uint32_t)b + 2u * (uint32_t)v);
}

static inline bool isFinite(int32_t b) { return b < ENCB_INF; }

void dbm_t::ptr_up() {
    KELVO_CHECK_ON_EXIT(*this);
    // Read once up front, because all three lambdas capture it. Column 0 holds the upper bounds,
    // so for dim 4 with x1 already unbounded and x2 <= 5 the search returns 2 and the write
    // touches only rows 2 and 3.
    const uint32_t dim = getDimension();
    writeThrough(
        Cells::COPY, [&](int32_t* m) { dbm_up(m, dim); },
        [&](const int32_t* a) {
            for (uint32_t i = 1; i < dim; ++i)
                if (a[i * dim] != ENCB_INF) return i;
            return NO_CHANGE;
        },
        [&](int32_t* w, uint32_t i) {
            for (; i < dim; ++i) w[i * dim] = ENCB_INF;
        });
}

void dbm_t::ptr_down() {
    KELVO_CHECK_ON_EXIT(*this);
    const uint32_t dim = getDimension();
    // The new lower bound of clock i: the least of 0 and every bound on
    // xj - xi; the shared scan keeps the first one that differs.
    int32_t low = ENCB_LEQ_ZERO;
    // low lives outside the lambdas because the search computes it and the write stores it, which
    // saves scanning the column again.
    writeThrough(
        Cells::COPY, [&](int32_t* m) { dbm_downFrom(m, dim, 1); },
        [&](const int32_t* a) {
            for (uint32_t i = 1; i < dim; ++i) {
                // Such a clock can already reach 0, so letting time run backwards cannot lower it
                // further.
                if (a[i] >= ENCB_LEQ_ZERO) continue;
                // Reset for each clock, or the minimum of the previous column would carry over.
                // For x1 >= 3 with x2 - x1 <= -2, low ends at <= -2: x1 can fall only to 2, where
                // x2 reaches 0.
                low = ENCB_LEQ_ZERO;
                for (uint32_t j = 1; j < dim; ++j)
                    if (a[j * dim + i] < low) low = a[j * dim + i];
                if (low != a[i]) return i;
            }
            return NO_CHANGE;
        },
        [&](int32_t* w, uint32_t i) {
            w[i] = low;
            // Only row 0 is written while the scans read rows 1 and up, so finishing the remaining
            // clocks after this one gives the same result as a full run.
            dbm_downFrom(w, dim, i + 1);
        });
}

void dbm_t::ptr_upStop(const uint32_t* stopped) {
    KELVO_CHECK_ON_EXIT(*this);
    // A null set means that no clock is stopped, which is plain time elapse and can use the search
    // for a first change.
    if (stopped == nullptr) {
        ptr_up();
        return;
    }
    // There is no search on this path: a shared record is copied even if the matrix then stays the
    // same.
    dbm_up_stop(ptr_makeWritable(), getDimension(), stopped);
}

void dbm_t::ptr_downStop(const uint32_t* stopped) {
    KELVO_CHECK_ON_EXIT(*this);
    // As in ptr_upStop, null falls back to the version without stopped clocks, and a set goes
    // straight to a writable record.
    if (stopped == nullptr) {
        ptr_down();
        return;
    }
    dbm_down_stop(ptr_makeWritable(), getDimension(), stopped);
}

void dbm_t::ptr_freeClock(uint32_t k) {
    KELVO_CHECK_ON_EXIT(*this);
    const uint32_t dim = getDimension();
    writeThrough(
        Cells::COPY, [&](int32_t* m) { dbm_freeClock(m, dim, k); },
        [&](const int32_t* a) {
            // One index stands for two cells, (k, i) and (i, k). Since xk is at least 0, the
            // loosest bound on xi - xk is the upper bound of xi: with xi <= 5 the cell (i, k)
            // becomes <= 5.
            for (uint32_t i = 0; i < dim; ++i)
                if (i != k && (a[k * dim + i] != ENCB_INF || a[i * dim + k] != a[i * dim])) return i;
            return NO_CHANGE;
        },
        [&](int32_t* w, uint32_t i) {
            for (; i < dim; ++i) {
                // Skipping k keeps the diagonal from becoming infinite. The source cells (i, 0)
                // lie outside row k and column k, so the writes never disturb them.
                if (i == k) continue;
                w[k * dim + i] = ENCB_INF;
                w[i * dim + k] = w[i * dim];
            }
        });
}

void dbm_t::ptr_freeUp(uint32_t k) {
    KELVO_CHECK_ON_EXIT(*this);
    const uint32_t dim = getDimension();
    writeThrough(
        Cells::COPY, [&](int32_t* m) { dbm_freeUp(m, dim, k); },
        [&](const int32_t* a) {
            // Freeing upwards touches row k only, and the lower bounds in column k stay.
            for (uint32_t i = 0; i < dim; ++i)
                if (i != k && a[k * dim + i] != ENCB_INF) return i;
            return NO_CHANGE;
        },
        [&](int32_t* w, uint32_t i) {
            for (; i < dim; ++i)
                if (i != k) w[k * dim + i] = ENCB_INF;
        });
}

void dbm_t::ptr_freeDown(uint32_t k) {
    KELVO_CHECK_ON_EXIT(*this);
    const uint32_t dim = getDimension();
    writeThrough(
        Cells::COPY, [&](int32_t* m) { dbm_freeDown(m, dim, k); },
        [&](const int32_t* a) {
            // The counterpart for column k. Its sources are in column 0, which this loop never
            // writes because k is at least 1.
            for (uint32_t i = 0; i < dim; ++i)
                if (i != k && a[i * dim + k] != a[i * dim]) return i;
            return NO_CHANGE;
        },
        [&](int32_t* w, uint32_t i) {
            for (; i < dim; ++i)
                if (i != k) w[i * dim + k] = w[i * dim];
        });
}

void dbm_t::ptr_freeAllUp() {
    KELVO_CHECK_ON_EXIT(*this);
    const uint32_t dim = getDimension();
    // Here the search only answers yes or no. The 0 it returns is a placeholder that the write
    // step ignores, since that step redoes the whole matrix.
    writeThrough(
        Cells::COPY, [&](int32_t* m) { dbm_freeAllUp(m, dim); },
        [&](const int32_t* a) { return dbm_isFreedAllUp(a, dim) ? NO_CHANGE : 0; },
        [&](int32_t* w, uint32_t) { dbm_freeAllUp(w, dim); });
}

void dbm_t::ptr_freeAllDown() {
    KELVO_CHECK_ON_EXIT(*this);
    const uint32_t dim = getDimension();
    // dbm_testFreeAllDown packs the first cell to change as (column << 16) | row.
    writeThrough(
        Cells::COPY, [&](int32_t* m) { dbm_freeAllDown(m, dim); },
        [&](const int32_t* a) {
            // A packed value of 0 would mean cell (0, 0), which never has to change, so it is free
            // to mean that nothing does. Column 2 of row 1 comes back as (2 << 16) | 1 = 131073.
            const uint32_t first = dbm_testFreeAllDown(a, dim);
            return first == 0 ? NO_CHANGE : first;
        },
        [&](int32_t* w, uint32_t first) {
            uint32_t j = first >> 16;
            // The first row resumes at the packed column. The step expression then sets j back to
            // 1, so every later row is done from its first clock.
            for (uint32_t i = first & 0xFFFFu; i < dim; ++i, j = 1) {
                for (; j < dim; ++j)
                    if (j != i) w[i * dim + j] = w[i * dim];
            }
        });
}

void dbm_t::ptr_updateValue(uint32_t k, int32_t v) {
    KELVO_CHECK_ON_EXIT(*this);
    assert(k >= 1 && v >= 0);
    const uint32_t dim = getDimension();
    writeThrough(
        Cells::COPY, [&](int32_t* m) { dbm_updateValue(m, dim, k, v); },
        [&](const int32_t* a) {
            for (uint32_t i = 0; i < dim; ++i)
                if (a[k * dim + i] != shiftBound(a[i], v) || a[i * dim + k] != shiftBound(a[i * dim], -v))
                    return i;
            return NO_CHANGE;
        },
        [&](int32_t* w, uint32_t i) {
            // Index k needs no skip. With v = 3, step 0 sets (k, 0) to <= 3 and (0, k) to <= -3,
            // and at i = k both assignments then give <= 0, the right diagonal. This depends on k
            // >= 1, so that step 0 comes first.
            for (; i < dim; ++i) {
                w[k * dim + i] = shiftBound(w[i], v);
                w[i * dim + k] = shiftBound(w[i * dim], -v);
            }
        });
}

void dbm_t::ptr_updateClock(uint32_t k, uint32_t j) {
    KELVO_CHECK_ON_EXIT(*this);
    assert(!isEmpty());
    // Assigning a clock to itself changes nothing, so a shared record is kept without any search.
    if (k == j) return;
    const uint32_t dim = getDimension();
    writeThrough(
        Cells::COPY, [&](int32_t* m) { dbm_updateClock(m, dim, k, j); },
        [&](const int32_t* a) {
            for (uint32_t i = 0; i < dim; ++i)
                if (i != k && (a[k * dim + i] != a[j * dim + i] || a[i * dim + k] != a[i * dim + j])) return i;
            return NO_CHANGE;
        },
        [&](int32_t* w, uint32_t i) {
            for (; i < dim; ++i) {
                // At i == j both cells receive the diagonal of j, <= 0, which is what makes the
                // two clocks equal.
                if (i == k) continue;
                w[k * dim + i] = w[j * dim + i];
                w[i * dim + k] = w[i * dim + j];
            }
        });
}

void dbm_t::ptr_update(uint32_t k, uint32_t j, int32_t v) {
    KELVO_CHECK_ON_EXIT(*this);
    assert(!isEmpty() && dbm_updateKeepsNonNegative(rec()->matrix, getDimension(), j, v));
    // The code below reads row and column j while writing row and column k, so it needs them to be
    // different. An increment takes its own path.
    if (k == j) {
        ptr_updateIncrement(k, v);
        return;
    }
    if (v == 0) {
        ptr_updateClock(k, j);
        return;
    }
    const uint32_t dim = getDimension();
    writeThrough(
        Cells::COPY, [&](int32_t* m) { dbm_update(m, dim, k, j, v); },
        [&](const int32_t* a) {
            for (uint32_t i = 0; i < dim; ++i) {
                if (i == k) continue;
                if (shiftBound(a[j * dim + i], v) != a[k * dim + i] ||
                    shiftBound(a[i * dim + j], -v) != a[i * dim + k])
                    return i;
            }
            return NO_CHANGE;
        },
        [&](int32_t* w, uint32_t i) {
            for (; i < dim; ++i) {
                if (i == k) continue;
                // At i == j the diagonal <= 0 is shifted, so v = 2 gives xk - xj <= 2 and xj - xk
                // <= -2: a difference of exactly 2.
                w[k * dim + i] = shiftBound(w[j * dim + i], v);
                w[i * dim + k] = shiftBound(w[i * dim + j], -v);
            }
        });
}

void dbm_t::ptr_updateIncrement(uint32_t k, int32_t v) {
    KELVO_CHECK_ON_EXIT(*this);
    assert(!isEmpty() && dbm_updateKeepsNonNegative(rec()->matrix, getDimension(), k, v));
    // A zero increment keeps the shared record; any other value goes straight to a writable one
    // without a search.
    if (v != 0) dbm_updateIncrement(ptr_makeWritable(), getDimension(), k, v);
}

void dbm_t::update(uint32_t k, uint32_t j, int32_t v) {
    // Unlike ptr_update, which asserts a non-empty handle, this form accepts an empty one and
    // leaves it empty.
    if (!isEmpty()) ptr_update(k, j, v);
}

// Whether dbm_relaxUpClock makes cell (k, i) non-strict: it is strict and
// finite and no path k -> j -> i, with the row-k term made non-strict, is
// tighter than the relaxed cell.
static bool relaxesUp(const int32_t* a, uint32_t dim, uint32_t k, uint32_t i) {
    int32_t c = a[k * dim + i];
    if (!isFinite(c) || !encb_isStrict(c)) return false;
    int32_t weak = encb_weak(c);
    for (uint32_t j = 0; j < dim; ++j) {
        if (j == k) continue;
        int32_t bji = a[j * dim + i], bkj = a[k * dim + j];
        // Infinite terms are ruled out before the addition. If cell (k, i) is < 5, xk - xj <= 2
        // and xj - xi < 3, the path still gives < 5, tighter than <= 5, so the cell must stay
        // strict. With xk - xj < 2 and xj - xi <= 3 the weakened path gives <= 5 and does not
        // block it.
        if (isFinite(bji) && isFinite(bkj) && encb_add(bji, encb_weak(bkj)) < weak) return false;
    }
    return true;
}

// The mirror image for cell (i, k) and dbm_relaxDownClock.
static bool relaxesDown(const int32_t* a, uint32_t dim, uint32_t k, uint32_t i) {
    int32_t c = a[i * dim + k];
    if (!isFinite(c) || !encb_isStrict(c)) return false;
    int32_t weak = encb_weak(c);
    for (uint32_t j = 0; j < dim; ++j) {
        if (j == k) continue;
        int32_t bij = a[i * dim + j], bjk = a[j * dim + k];
        // Here the column-k term is the weakened one, because it is the one that this operation
        // may itself relax.
        if (isFinite(bij) && isFinite(bjk) && encb_add(bij, encb_weak(bjk)) < weak) return false;
    }
    return true;
}

void dbm_t::ptr_relaxUpClock(uint32_t k) {
    KELVO_CHECK_ON_EXIT(*this);
    const uint32_t dim = getDimension();
    writeThrough(
        Cells::COPY, [&](int32_t* m) { dbm_relaxUpClock(m, dim, k); },
        [&](const int32_t* a) {
            // The diagonal needs no special case: <= 0 is not strict, so relaxesUp refuses it.
            for (uint32_t i = 0; i < dim; ++i)
                if (relaxesUp(a, dim, k, i)) return i;
            return NO_CHANGE;
        },
        // Relaxing only sets low bits of row k, which the test reads in their
        // non-strict form anyway: it can run on the copy.
        [&](int32_t* w, uint32_t i) {
            for (; i < dim; ++i)
                if (relaxesUp(w, dim, k, i)) w[k * dim + i] = encb_weak(w[k * dim + i]);
        });
}

void dbm_t::ptr_relaxDownClock(uint32_t k) {
    KELVO_CHECK_ON_EXIT(*this);
    const uint32_t dim = getDimension();
    writeThrough(
        Cells::COPY, [&](int32_t* m) { dbm_relaxDownClock(m, dim, k); },
        [&](const int32_t* a) {
            for (uint32_t i = 0; i < dim; ++i)
                if (relaxesDown(a, dim, k, i)) return i;
            return NO_CHANGE;
        },
        [&](int32_t* w, uint32_t i) {
            // Testing the partly written copy works for the same reason as in ptr_relaxUpClock,
            // with column k in place of row k.
            for (; i < dim; ++i)
                if (relaxesDown(w, dim, k, i)) w[i * dim + k] = encb_weak(w[i * dim + k]);
        });
}

void dbm_t::ptr_relaxAll() {
    KELVO_CHECK_ON_EXIT(*this);
    const uint32_t dim = getDimension();
    // Cells 0 and last are diagonal corners and are left out. For dim 3 the scan covers cells 1 to
    // 7; for dim 1 it covers none.
    const uint32_t last = dim * dim - 1;
    writeThrough(
        Cells::COPY, [&](int32_t* m) { dbm_relaxAll(m, dim); },
        [&](const int32_t* a) {
            for (uint32_t c = 1; c < last; ++c)
                if (isFinite(a[c]) && encb_isStrict(a[c])) return c;
            return NO_CHANGE;
        },
        [&](int32_t* w, uint32_t c) {
            // Strictness is not tested again, since weakening a non-strict bound changes nothing.
            // Infinite cells must be skipped to stay infinite.
            for (; c < last; ++c)
                if (isFinite(w[c])) w[c] = encb_weak(w[c]);
        });
}

void dbm_t::ptr_tightenUp() {
    KELVO_CHECK_ON_EXIT(*this);
    assert(!isEmpty());
    // Tightening can leave no point at all, for example when 1 < x < 2 is made non-strict at whole
    // numbers. The handle is then emptied, and other holders keep the original because the work
    // was done on a writable record.
    if (!dbm_tightenUp(ptr_makeWritable(), getDimension())) setEmpty();
}

void dbm_t::ptr_tightenDown() {
    KELVO_CHECK_ON_EXIT(*this);
    assert(!isEmpty());
    if (!dbm_tightenDown(ptr_makeWritable(), getDimension())) setEmpty();
}

void dbm_t::ptr_swapClocks(uint32_t x, uint32_t y) {
    KELVO_CHECK_ON_EXIT(*this);
    assert(!isEmpty());
    uint32_t dim = getDimension();
    const int32_t* a = rec()->matrix;
    // Two opposite <= 0 bounds mean the clocks are equal, and in a closed matrix their rows and
    // columns then match, so a swap would do nothing. This also covers x == y, where both reads
    // hit the diagonal.
    if (a[x * dim + y] == ENCB_LEQ_ZERO && a[y * dim + x] == ENCB_LEQ_ZERO) return;
    // The pointer a is not used past this point, because taking a writable record may move the
    // handle to another one.
    dbm_swapClocks(ptr_makeWritable(), dim, x, y);
}

}  // namespace dbm
