// dbm_t: time elapse, freeing, updates, relaxation, tightening and swaps.
//
// Every mutator goes through the copy-on-write gate (writeThrough in
// dbm/dbm_t.h). Those with a rewrite kernel (dbm/internal/rewrite.h) run it
// through rewrite: a sole holder runs the whole operation in place; on a
// shared record the kernel first finds the first position it would change;
// with none, the handle is left as it is (same record, interned state and
// minimal-graph cache); otherwise the handle takes a private copy and the
// kernel writes it from that position on.
#include "base/bitstring.h"
#include "dbm/dbm_t.h"
#include "dbm/internal/check.h"
#include "dbm/internal/rewrite.h"
#include "dbm/delay.h"
#include "dbm/relax.h"
#include "dbm/remap.h"
#include "dbm/update.h"

namespace dbm {

using namespace internal;

template <class Kernel>
void dbm_t::rewrite(const Kernel& kernel) {
    KELVO_CHECK_ON_EXIT(*this);
    static_assert(NO_CHANGE == internal::NO_CHANGE, "one mark for no change");
    writeThrough(
        Cells::COPY, [&](int32_t* m) { kernel.writeFrom(m, 0); },
        [&](const int32_t* a) { return kernel.firstChange(a); },
        [&](int32_t* w, uint32_t from) { kernel.writeFrom(w, from); });
}

void dbm_t::ptr_up() { rewrite(Up{getDimension()}); }

void dbm_t::ptr_down() { rewrite(Down{getDimension()}); }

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

void dbm_t::ptr_freeClock(uint32_t k) { rewrite(FreeClock{getDimension(), k, 0, 0}); }

void dbm_t::ptr_freeUp(uint32_t k) { rewrite(FreeUp{getDimension(), k, 0, 0}); }

void dbm_t::ptr_freeDown(uint32_t k) { rewrite(FreeDown{getDimension(), k, 0, 0}); }

void dbm_t::ptr_freeAllUp() { rewrite(FreeAllUp{getDimension()}); }

void dbm_t::ptr_freeAllDown() { rewrite(FreeAllDown{getDimension()}); }

void dbm_t::ptr_updateValue(uint32_t k, int32_t v) {
    assert(k >= 1 && v >= 0);
    rewrite(ShiftClock{getDimension(), k, 0, v});
}

void dbm_t::ptr_updateClock(uint32_t k, uint32_t j) {
    assert(!isEmpty());
    if (k != j) rewrite(CopyClock{getDimension(), k, j, 0});
}

void dbm_t::ptr_update(uint32_t k, uint32_t j, int32_t v) {
    assert(!isEmpty() && dbm_updateKeepsNonNegative(rec()->matrix, getDimension(), j, v));
    if (v == 0)
        ptr_updateClock(k, j);
    else
        rewrite(ShiftClock{getDimension(), k, j, v});
}

void dbm_t::ptr_updateIncrement(uint32_t k, int32_t v) {
    assert(!isEmpty() && dbm_updateKeepsNonNegative(rec()->matrix, getDimension(), k, v));
    if (v != 0) rewrite(ShiftClock{getDimension(), k, k, v});
}

void dbm_t::update(uint32_t k, uint32_t j, int32_t v) {
    // Unlike ptr_update, which asserts a non-empty handle, this form accepts an empty one and
    // leaves it empty.
    if (!isEmpty()) ptr_update(k, j, v);
}

void dbm_t::ptr_relaxUpClock(uint32_t k) { rewrite(RelaxUp{getDimension(), k}); }

void dbm_t::ptr_relaxDownClock(uint32_t k) { rewrite(RelaxDown{getDimension(), k}); }

void dbm_t::ptr_relaxAll() { rewrite(RelaxAll{getDimension()}); }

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
