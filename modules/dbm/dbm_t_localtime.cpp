// dbm_t: local-time zones (dbm/localtime.h).
#include <vector>

#include "dbm/dbm_t.h"
#include "dbm/internal/check.h"
#include "dbm/localtime.h"

namespace dbm {

// Operations on zones whose first refCount clocks are reference clocks, built on the dbm_ matrix
// routines. The mutators read the matrix first and ask for a writable one only if a cell would
// change. synchronisedZone chains the test, the synchronisation and the reduction.
bool dbm_t::isSynchronisable(uint32_t refCount) const noexcept {
    return !isEmpty() && dbm_isSynchronisable(getDBM(), getDimension(), refCount);
}

bool dbm_t::synchronise(const uint32_t* clocks, uint32_t n) {
    KELVO_CHECK_ON_EXIT(*this);
    if (isEmpty()) return false;
    const uint32_t dim = getDimension();
    const int32_t* m = getDBM();
    bool change = false;
    // Comparing with clocks[0] is enough: in a closed matrix, clocks equal to a third equal each
    // other.
    for (uint32_t k = 1; k < n && !change; ++k)
        change = m[clocks[0] * dim + clocks[k]] != ENCB_LEQ_ZERO || m[clocks[k] * dim + clocks[0]] != ENCB_LEQ_ZERO;
    if (!change) return true;
    if (!dbm_synchronise(ptr_makeWritable(), dim, clocks, n)) {
        setEmpty();
        return false;
    }
    return true;
}

dbm_t& dbm_t::localUp(const uint32_t* clocks, uint32_t n) {
    KELVO_CHECK_ON_EXIT(*this);
    if (isEmpty()) return *this;
    const uint32_t dim = getDimension();
    const int32_t* m = getDBM();
    for (uint32_t k = 0; k < n; ++k)
        for (uint32_t i = 0; i < dim; ++i)
            if (i != clocks[k] && m[i * dim + clocks[k]] != ENCB_INF) {
                // One finite cell triggers the call for the whole list; m may be stale afterwards,
                // hence the immediate return.
                dbm_localUp(ptr_makeWritable(), dim, clocks, n);
                return *this;
            }
    return *this;
}

void dbm_t::localUpdate(uint32_t k, uint32_t src, int32_t inc) {
    KELVO_CHECK_ON_EXIT(*this);
    if (isEmpty()) return;
    const uint32_t dim = getDimension();
    const int32_t* m = getDBM();
    // Encoded bounds hold twice the value plus a strictness bit, so inc = 3 adds 6 to finite cells
    // of row k and takes 6 from those of column k.
    const int32_t up = 2 * inc;
    for (uint32_t j = 0; j < dim; ++j) {
        if (j == k) continue;
        const int32_t r = m[src * dim + j], c = m[j * dim + src];
        if (m[k * dim + j] != (r == ENCB_INF ? ENCB_INF : r + up) ||
            m[j * dim + k] != (c == ENCB_INF ? ENCB_INF : c - up)) {
            dbm_localUpdate(ptr_makeWritable(), dim, k, src, inc);
            return;
        }
    }
}

dbm_t dbm_t::synchronisedZone(uint32_t refCount) const {
    // The reference clocks merge into one: dim 5 with refCount 3 gives 3.
    const uint32_t dim = getDimension(), odim = dim - refCount + 1;
    dbm_t result(odim);
    if (!isSynchronisable(refCount)) return result;
    std::vector<uint32_t> all(refCount);
    for (uint32_t t = 0; t < refCount; ++t) all[t] = t;
    // synchronise modifies its zone, so it runs on a copy.
    dbm_t copy(*this);
    if (!copy.synchronise(all.data(), refCount)) return result;
    dbm_synchronisedZone(copy.getDBM(), dim, refCount, result.setNew(odim));
    return result;
}

bool dbm_t::isSyncSubsetEqALU(const dbm_t& other, uint32_t refCount, const int32_t* lower,
                              const int32_t* upper) const noexcept {
    // An empty zone is included in any other, so this precedes the dimension test.
    if (idbmPtr == other.idbmPtr || isEmpty()) return true;
    const uint32_t dim = getDimension();
    if (other.isEmpty() || other.getDimension() != dim) return false;
    return dbm_isSyncSubsetEqALU(getDBM(), other.getDBM(), dim, refCount, lower, upper);
}

}  // namespace dbm
