// dbm_t: point inclusion, overlap, delays, valuations, cost bound, the axis
// restriction and drift widening.
#include <cmath>
#include <memory>
#include <stdexcept>

#include "base/bitstring.h"
#include "base/doubles.h"
#include "dbm/closure.h"
#include "dbm/dbm_t.h"
#include "dbm/internal/check.h"
#include "dbm/internal/scratch.h"
#include "dbm/intersection.h"
#include "dbm/point.h"
#include "dbm/shape.h"

namespace dbm {

using internal::Scratch;

// The epsilon that steps a delay past a strict bound, and the finer one that
// probes whether the stepped point is inside.
static const double DELAY_EPSILON = 2e-6;
static const double PROBE_EPSILON = 2e-12;

// An empty handle holds no matrix, so emptiness is tested before anything is read through rec(). A
// dimension mismatch then answers false before the raw check can walk the point and the matrix
// with different lengths.
bool dbm_t::contains(const int32_t* p, uint32_t dim) const noexcept {
    return !isEmpty() && dim == getDimension() && dbm_isPointIncluded(p, rec()->matrix, dim);
}

bool dbm_t::contains(const double* p, uint32_t dim) const noexcept {
    return !isEmpty() && dim == getDimension() && dbm_isRealPointIncluded(p, rec()->matrix, dim);
}

// Both handles must be non-empty before either matrix is read. Zones of different dimension count
// as disjoint rather than as an error.
bool dbm_t::intersects(const dbm_t& o) const noexcept {
    if (isEmpty() || o.isEmpty()) return false;
    uint32_t dim = getDimension();
    return dim == o.getDimension() && dbm_haveIntersection(rec()->matrix, o.rec()->matrix, dim);
}

bool dbm_t::intersects(const int32_t* m, uint32_t dim) const noexcept {
    return !isEmpty() && dim == getDimension() && dbm_haveIntersection(rec()->matrix, m, dim);
}

bool dbm_t::hasZero() const noexcept { return !isEmpty() && dbm_hasZero(rec()->matrix, getDimension()); }

// Encoded bounds order by tightness, so a plain integer comparison suffices. A bound equal to the
// current cell does not constrain: against x1 <= 5, the same bound gives false and the next
// smaller encoding gives true. An empty handle gives false whatever b is.
bool dbm_t::isConstrainedBy(uint32_t i, uint32_t j, encbound_t b) const noexcept {
    return !isEmpty() && b < (*this)(i, j);
}

// For each clock with a finite upper bound this takes that bound minus the bound on its difference
// to the cost clock, and keeps the largest. With x1 <= 5, x2 <= 3, x1 - x2 <= 4 and cost 2, clock
// 1 gives 5 - 4 = 1 and clock 2 gives 3 - 0 = 3, so the result is 3. With no finite upper bound
// the result is plus infinity, and for an empty zone minus infinity.
int32_t dbm_t::getUpperMinimumCost(int32_t cost) const noexcept {
    if (isEmpty()) return -BOUND_VALUE_INF;
    uint32_t dim = getDimension();
    const int32_t* a = rec()->matrix;
    int64_t r = -BOUND_VALUE_INF;
    for (uint32_t i = 1; i < dim; ++i) {
        int32_t up = a[i * dim];
        if (up == ENCB_INF) continue;
        // The subtraction is done in 64 bits because the difference of two bound values need not
        // fit in 32.
        int64_t c = (int64_t)encb_value(up) - encb_value(a[i * dim + (uint32_t)cost]);
        if (c > r) r = c;
    }
    return r == -BOUND_VALUE_INF ? BOUND_VALUE_INF : (int32_t)r;
}

bool dbm_t::getMinDelay(const double* point, uint32_t dim, double* minDelay, double* minVal,
                        bool* minStrict, const uint32_t* stopped) const noexcept {
    // The value and strictness outputs are written as a pair, so passing just one of them has the
    // same effect as passing neither.
    bool pair = minVal != nullptr && minStrict != nullptr;
    if (isEmpty()) {
        *minDelay = HUGE_VAL;
        if (pair) {
            *minStrict = true;
            *minVal = HUGE_VAL;
        }
        return false;
    }
    const int32_t* a = rec()->matrix;
    // A point already inside needs no waiting, and the strictness is false because the delay 0 is
    // itself attained.
    if (dbm_isRealPointIncluded(point, a, dim)) {
        *minDelay = 0;
        if (pair) {
            *minVal = 0;
            *minStrict = false;
        }
        return true;
    }
    *minDelay = HUGE_VAL;
    std::unique_ptr<double[]> probe;
    try {
        probe.reset(new double[dim]);
    } catch (...) {
        return false;  // out of memory: no delay found
    }
    double* q = probe.get();
    // Whether the point delayed by shift (stopped clocks left) is inside.
    auto insideAfter = [&](double shift) {
        q[0] = point[0];
        for (uint32_t j = 1; j < dim; ++j)
            q[j] = (stopped != nullptr && bits_get(stopped, j)) ? point[j] : point[j] + shift;
        return dbm_isRealPointIncluded(q, a, dim) != 0;
    };
    // Candidate entry: the delay at which xi - xj, growing with time, reaches
    // the lower bound -cell(j, i) (j the reference clock or a stopped clock).
    auto tryEntry = [&](uint32_t i, uint32_t j) {
        int32_t c = a[j * dim + i];
        if (c == ENCB_INF) return;
        // With x1 >= 3 stored as -3 and the point at 1, this is (0 - 1) + 3 = 2. A negative result
        // means the point has already passed this lower bound, so it cannot be the moment of
        // entry.
        double d = (point[j] - point[i]) - encb_value(c);
        if (d < 0) return;
        bool strict = encb_isStrict(c);
        double t = strict ? base_addEpsilon(d, DELAY_EPSILON) : d;
        // Candidates that do not beat the best delay so far are dropped before the costlier
        // membership probe.
        if (!(t < *minDelay)) return;
        double p = strict ? base_addEpsilon(d, PROBE_EPSILON) : d;
        // The whole zone is checked, so a candidate that meets its own bound but misses another is
        // rejected. A strict bound needs two probes: the fine one shows that the zone begins right
        // after d, the coarser one that the delay actually returned still lies inside a possibly
        // narrow zone.
        if (!insideAfter(p) || (strict && !insideAfter(t))) return;
        *minDelay = t;
        if (pair) {
            *minVal = d;
            *minStrict = strict;
        }
    };
    // Entry can happen where some lower bound is first met, so trying the lower bounds one at a
    // time is enough. Differences between two moving clocks stay constant under delay and offer no
    // candidate.
    for (uint32_t i = 1; i < dim; ++i) {
        tryEntry(i, 0);
        // A moving clock also gains on every stopped one, so the zone can be
        // entered through a diagonal bound against a stopped clock.
        if (stopped == nullptr || bits_get(stopped, i)) continue;
        for (uint32_t j = 1; j < dim; ++j)
            if (bits_get(stopped, j)) tryEntry(i, j);
    }
    return *minDelay < HUGE_VAL;
}

bool dbm_t::getMaxDelay(const double* point, uint32_t dim, double* maxDelay, double* maxVal,
                        bool* maxStrict, const uint32_t* stopped) const noexcept {
    bool pair = maxVal != nullptr && maxStrict != nullptr;
    *maxDelay = HUGE_VAL;
    if (pair) {
        *maxStrict = true;
        *maxVal = HUGE_VAL;
    }
    // The outputs already hold the unbounded answer here, so an empty zone reports false together
    // with an infinite delay.
    if (isEmpty()) return false;
    const int32_t* a = rec()->matrix;
    for (uint32_t i = 1; i < dim; ++i) {
        if (stopped != nullptr && bits_get(stopped, i)) continue;
        int32_t c = a[i * dim];
        if (c == ENCB_INF) continue;
        // This is the room left below the upper bound, measured relative to the reference
        // coordinate: x1 <= 5 at 2 leaves 3. A negative value means the bound is already exceeded,
        // and waiting longer cannot repair that.
        double b = encb_value(c) - (point[i] - point[0]);
        if (b < 0) return false;
        bool strict = encb_isStrict(c);
        double t = strict ? base_subtractEpsilon(b, DELAY_EPSILON) : b;
        // The tightest clock decides. The comparison uses the epsilon-adjusted delay, so of two
        // equal bounds the strict one wins, while maxVal keeps the unadjusted distance.
        if (t < *maxDelay) {
            *maxDelay = t;
            if (pair) {
                *maxVal = b;
                *maxStrict = strict;
            }
        }
    }
    return true;
}

// Whether the point moved back by d (every clock from 1 on decreased by d
// relative to clock 0) satisfies every finite cell of a, with the tolerance
// of dbm_isRealPointIncluded.
static bool backInside(const int32_t* a, uint32_t dim, const double* point, double d, double* q) {
    q[0] = point[0];
    for (uint32_t j = 1; j < dim; ++j) q[j] = point[j] - d;
    return dbm_isRealPointIncluded(q, a, dim);
}

bool dbm_t::getMaxBackDelay(const double* point, uint32_t dim, double* maxBackDelay,
                            double max) const noexcept {
    if (isEmpty()) {
        *maxBackDelay = HUGE_VAL;
        return false;
    }
    // With the reference clock alone no lower bound limits going back, so the caller's cap is the
    // whole answer.
    if (dim == 1) {
        *maxBackDelay = max;
        return true;
    }
    const int32_t* a = rec()->matrix;
    std::unique_ptr<double[]> probe;
    try {
        probe.reset(new double[dim]);
    } catch (...) {
        *maxBackDelay = 0;
        return false;
    }
    *maxBackDelay = 0;
    for (uint32_t i = 1; i < dim; ++i) {
        int32_t c = a[i];
        // Row 0 holds negated lower bounds, so this is the distance from the point down to the
        // bound: x1 >= 1 at 4 gives -1 - 0 + 4 = 3.
        double d = encb_value(c) - point[0] + point[i];
        if (d < 0) continue;
        if (encb_isStrict(c)) d = base_subtractEpsilon(d, DELAY_EPSILON);
        // Going back by one clock's distance may push another clock below its own bound, so each
        // distance is accepted only if the whole shifted point is inside.
        if (d > *maxBackDelay && backInside(a, dim, point, d, probe.get())) *maxBackDelay = d;
    }
    // The cap is applied last, after the candidates were probed at their full distance. A result
    // of 0 is reported as false, which is also what a point resting on its lower bound gets.
    if (max < *maxBackDelay) *maxBackDelay = max;
    return *maxBackDelay > 0;
}

void dbm_t::getValuation(Valuation<double>& cv, bool* freeC) const {
    if (isEmpty()) throw std::out_of_range("No clock valuation for empty DBMs");
    uint32_t dim = getDimension();
    std::unique_ptr<bool[]> all;
    // A null freeC means that every clock may be chosen. The temporary array is owned by this
    // scope because ptr_getValuation writes to the flags while it runs.
    if (freeC == nullptr) {
        all.reset(new bool[dim]);
        for (uint32_t i = 0; i < dim; ++i) all[i] = true;
        freeC = all.get();
    }
    if (!ptr_getValuation(cv, freeC)) throw std::out_of_range("Clock valuation");
}

// Clocks are chosen in index order, and each chosen clock is then treated as fixed for the ones
// after it. The caller supplies a non-empty zone, a flag array and room for dim values. The flags
// of the chosen clocks are cleared even when the result is false.
bool dbm_t::ptr_getValuation(Valuation<double>& cv, bool* freeC) const {
    assert(!isEmpty() && freeC != nullptr);
    uint32_t dim = getDimension();
    assert(cv.size() >= dim);
    const int32_t* a = rec()->matrix;
    double* v = cv.data();
    v[0] = 0;
    for (uint32_t i = 1; i < dim; ++i)
        if (freeC[i]) v[i] = 0;
    for (uint32_t i = 1; i < dim; ++i) {
        if (!freeC[i]) continue;
        double lower = -encb_value(a[i]), upper = encb_value(a[i * dim]);
        bool lowerStrict = encb_isStrict(a[i]), upperStrict = encb_isStrict(a[i * dim]);
        for (uint32_t j = 1; j < dim; ++j) {
            if (freeC[j]) continue;
            int32_t cij = a[i * dim + j], cji = a[j * dim + i];
            // An infinite cell constrains nothing.
            if (cij != ENCB_INF) {
                double u = encb_value(cij) + v[j];
                // On equal values a strict bound replaces a non-strict one, as it excludes one
                // more point. The lower bound below follows the same rule.
                if (u < upper || (u == upper && !upperStrict)) {
                    upper = u;
                    upperStrict = encb_isStrict(cij);
                }
            }
            if (cji != ENCB_INF) {
                double l = v[j] - encb_value(cji);
                if (l > lower || (l == lower && !lowerStrict)) {
                    lower = l;
                    lowerStrict = encb_isStrict(cji);
                }
            }
        }
        // An attainable integer lower bound is preferred. Otherwise the next integer above is
        // tried, then an attainable upper bound, then the midpoint: 1 < x <= 3 gives 2, 1 < x <= 2
        // gives 2, and 1 < x < 2 gives 1.5.
        if (!lowerStrict && std::floor(lower) == lower) {
            v[i] = lower;
        } else {
            double n = std::floor(lower + 1);
            if (n < upper || (n == upper && !upperStrict))
                v[i] = n;
            else if (!upperStrict)
                v[i] = upper;
            else
                v[i] = (lower + upper) / 2;
        }
        // Clearing the flag makes later clocks take their diagonal bounds against this value.
        freeC[i] = false;
    }
    // Values the caller fixed may contradict the zone or each other, which the loop above does not
    // detect, so the complete point is tested once at the end.
    return dbm_isRealPointIncluded(v, a, dim);
}

// Every clock except k is forced equal to the reference clock by capping the differences among
// them at <= 0 in both directions. The matrix is made writable first, so other holders of the
// record keep their zone.
bool dbm_t::intersectionAxis(uint32_t k) {
    KELVO_CHECK_ON_EXIT(*this);
    if (isEmpty()) return false;
    uint32_t dim = getDimension();
    int32_t* m = ptr_makeWritable();
    uint32_t words = bits_words(dim);
    Scratch<uint32_t> touched(words);
    bits_clear(touched.get(), words);
    uint32_t changes = 0, ci = 0, cj = 0;
    for (uint32_t i = 0; i < dim; ++i) {
        if (i == k) continue;
        for (uint32_t j = 0; j < dim; ++j) {
            if (j == i || j == k || m[i * dim + j] <= ENCB_LEQ_ZERO) continue;
            m[i * dim + j] = ENCB_LEQ_ZERO;
            // xi - xj <= 0 cannot hold together with xj - xi < 0, so the zone is empty and no
            // closure is needed.
            if (m[j * dim + i] < ENCB_LEQ_ZERO) {
                setEmpty();
                return false;
            }
            ++changes;
            ci = i;
            cj = j;
            bits_set(touched.get(), i);
            bits_set(touched.get(), j);
        }
    }
    // One tightened cell can be closed directly, and it cannot empty the zone since its opposite
    // cell was just checked. Several cells may contradict each other through longer paths, so that
    // closure runs over the touched clocks and its verdict is used.
    if (changes > 1) {
        if (!dbm_closex(m, dim, touched.get())) {
            setEmpty();
            return false;
        }
    } else if (changes == 1) {
        dbm_closeij(m, dim, ci, cj);
    }
    return true;
}

dbm_t& dbm_t::driftWiden() {
    assert(!isEmpty());
    uint32_t dim = getDimension();
    int32_t* m = ptr_makeWritable();
    for (uint32_t j = 1; j < dim; ++j) m[j] = encb_strict(m[j]);
    for (uint32_t i = 1; i < dim; ++i) {
        for (uint32_t j = 0; j < dim; ++j) {
            int32_t b = m[i * dim + j];
            // Adding 1 to a non-strict encoding gives the next weaker bound, so <= 3 becomes < 4.
            // Strict cells stay as they are, and the diagonal is skipped to remain <= 0.
            if (j != i && !encb_isStrict(b)) m[i * dim + j] = b + 1;
        }
    }
    return *this;
}

}  // namespace dbm
