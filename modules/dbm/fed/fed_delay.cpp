// Federations: how long a point may or must let time pass to enter and to
// stay in a federation, and how far it can go back in time inside it.
//
// A trajectory is followed DBM by DBM. Two DBMs of a federation often only
// touch (subtraction cuts x < c from x >= c), so a DBM continues a trajectory
// either when it holds the current point or when the trajectory enters it
// right at the exact exit point of the previous DBM (see continuesAt).
#include <cmath>

#include "base/bitstring.h"
#include "base/doubles.h"
#include "dbm/fed/fed.h"
#include "dbm/internal/scratch.h"
#include "dbm/point.h"

namespace dbm {

using internal::Scratch;

namespace {

// The epsilon series that approaches a strict bound from inside: the first
// epsilon, divided by 10 at each try while it stays at least the last.
const double FIRST_EPSILON = 2e-6;
const double LAST_EPSILON = 0x1p-52;

bool isStopped(const uint32_t* stopped, uint32_t i) { return stopped != nullptr && bits_get(stopped, i) != 0; }

// How a clock moves along the trajectory: +1 forward in time, -1 backward, 0
// for the reference clock and stopped clocks.
int rateOf(uint32_t i, int direction, const uint32_t* stopped) {
    return (i == 0 || isStopped(stopped, i)) ? 0 : direction;
}

// q = point with every moving clock shifted by shift (direction as rateOf).
void movePoint(const double* point, uint32_t dim, double shift, int direction, const uint32_t* stopped,
               double* q) {
    q[0] = point[0];
    for (uint32_t i = 1; i < dim; ++i) q[i] = point[i] + rateOf(i, direction, stopped) * shift;
}

// r stepped below itself by the first epsilon of the series that keeps it
// non-negative; the last try when none does.
double belowStrict(double r) {
    double stepped = r;
    for (double e = FIRST_EPSILON; e >= LAST_EPSILON; e /= 10) {
        stepped = base_subtractEpsilon(r, e);
        if (stepped >= 0) break;
    }
    return stepped;
}

// Whether the trajectory through q (moving as rateOf says) lies in the zone
// m right after q, q itself not required: a difference that grows along the
// trajectory must stay below its bound with room to spare, one that shrinks
// may sit on its bound even when strict, one that stays must satisfy its
// bound. Tolerances as dbm_isRealPointIncluded.
bool continuesAt(const int32_t* m, uint32_t dim, const double* q, int direction, const uint32_t* stopped) {
    for (uint32_t i = 0; i < dim; ++i) {
        int ri = rateOf(i, direction, stopped);
        for (uint32_t j = 0; j < dim; ++j) {
            int32_t b = m[i * dim + j];
            if (i == j || b == ENCB_INF) continue;
            int rate = ri - rateOf(j, direction, stopped);
            double v = encb_value(b), d = q[i] - q[j];
            bool roomNeeded = rate > 0 || (rate == 0 && encb_isStrict(b));
            if (roomNeeded ? !(v - d > DBM_REAL_POINT_TOLERANCE) : !(d - v < DBM_REAL_POINT_TOLERANCE))
                return false;
        }
    }
    return true;
}

// The exit of a delayed point from one zone.
struct Exit {
    double stay;   // delay still possible inside, strict bounds approached by epsilon; HUGE_VAL: never leaves
    double limit;  // the exact total delay from the original point at which it leaves
    bool strict;   // whether the bound it leaves through is strict
};

// Where p, the original point delayed, leaves m. The differences that grow
// with time are those of a moving clock i against the reference clock or a
// stopped clock j: their bounds are crossed after bound - (p[i] - p[j]).
Exit exitOf(const int32_t* m, uint32_t dim, const double* p, const double* point, const uint32_t* stopped) {
    Exit best = {HUGE_VAL, HUGE_VAL, true};
    for (uint32_t i = 1; i < dim; ++i) {
        if (isStopped(stopped, i)) continue;
        for (uint32_t j = 0; j < dim; ++j) {
            if (j != 0 && !isStopped(stopped, j)) continue;
            int32_t b = m[i * dim + j];
            if (b == ENCB_INF) continue;
            double r = encb_value(b) - (p[i] - p[j]);
            bool strict = encb_isStrict(b);
            if (strict) r = belowStrict(r);
            if (r < best.stay) best = {r, encb_value(b) - (point[i] - point[j]), strict};
        }
    }
    return best;
}

}  // namespace

bool fed_t::getMinDelay(const double* point, uint32_t dim, double* minDelay, double* minVal, bool* minStrict,
                        const uint32_t* stopped) const {
    const bool pair = minVal != nullptr && minStrict != nullptr;
    if (dim == 1 && !isEmpty()) {
        *minDelay = 0;
        if (pair) {
            *minVal = 0;
            *minStrict = false;
        }
        return true;
    }
    *minDelay = HUGE_VAL;
    if (pair) {
        *minVal = HUGE_VAL;
        *minStrict = true;
    }
    double d = HUGE_VAL, val = HUGE_VAL;
    bool strict = true;
    for (const dbm_t& m : *this) {
        m.getMinDelay(point, dim, &d, pair ? &val : nullptr, pair ? &strict : nullptr, stopped);
        if (*minDelay > d) {
            *minDelay = d;
            if (pair) {
                *minVal = val;
                *minStrict = strict;
            }
        }
    }
    return *minDelay < HUGE_VAL;
}

bool fed_t::getDelay(const double* point, uint32_t dim, double* minDelay, double* maxDelay, double* minVal,
                     bool* minStrict, double* maxVal, bool* maxStrict, const uint32_t* stopped) const {
    const bool minPair = minVal != nullptr && minStrict != nullptr;
    const bool maxPair = maxVal != nullptr && maxStrict != nullptr;
    if (!getMinDelay(point, dim, minDelay, minVal, minStrict, stopped)) {
        *maxDelay = 0;
        if (maxPair) {
            *maxVal = 0;
            *maxStrict = false;
        }
        return false;
    }
    *maxDelay = *minDelay;
    if (maxPair) {
        *maxVal = *minDelay;
        *maxStrict = false;
    }
    // The max pair follows the exact exit bound only when the min pair gives
    // the exact entry bound to start from.
    const bool tracking = minPair && maxPair;
    if (tracking) {
        if (*minStrict) {
            *maxVal = base_addEpsilon(*minVal, FIRST_EPSILON);
            *maxStrict = true;
        } else {
            *maxVal = *minVal;
            *maxStrict = false;
        }
    }

    double delay = *minDelay;
    double limit = minPair ? *minVal : *minDelay;
    // The exact delay where previous ends, and whether it excludes that
    // point. The start point counts as an included front: a DBM entered
    // right after it continues the trajectory even when the DBM holding it
    // ends there.
    double front = delay;
    bool frontStrict = false;
    const fdbm_t* previous = nullptr;
    Scratch<double> atDelay(dim), atFront(dim);
    for (bool extended = true; extended;) {
        extended = false;
        movePoint(point, dim, delay, 1, stopped, atDelay.get());
        movePoint(point, dim, front, 1, stopped, atFront.get());
        for (const fdbm_t* node = ifedPtr->dbmList.head; node != nullptr; node = node->next) {
            if (node == previous) continue;
            const int32_t* m = node->dbmt.getDBM();
            const double* p = atDelay.get();
            double from = delay;
            if (!dbm_isRealPointIncluded(p, m, dim)) {
                // Not at the current point: maybe right where previous ends.
                // When previous excludes its exit point, m must hold it.
                p = atFront.get();
                if (!(dbm_isRealPointIncluded(p, m, dim) || (!frontStrict && continuesAt(m, dim, p, 1, stopped))))
                    continue;
                from = front;
            }
            Exit exit = exitOf(m, dim, p, point, stopped);
            if (exit.stay == HUGE_VAL) {
                *maxDelay = HUGE_VAL;
                if (tracking) {
                    *maxVal = HUGE_VAL;
                    *maxStrict = true;
                }
                return true;
            }
            double candidate = from + exit.stay;
            if (candidate > *maxDelay) {
                *maxDelay = candidate;
                previous = node;
                if (tracking && exit.limit >= limit) {
                    limit = exit.limit;
                    *maxVal = exit.limit;
                    *maxStrict = exit.strict;
                }
                delay = candidate;
                front = exit.limit;
                frontStrict = exit.strict;
                extended = true;
                break;
            }
        }
    }
    return true;
}

double fed_t::possibleBackDelay(const double* point, uint32_t dim) const {
    if (dim <= 1) return 0;
    const fdbm_t* current = ifedPtr->dbmList.head;
    while (current != nullptr && !current->dbmt.contains(point, dim)) current = current->next;
    if (current == nullptr) return 0;

    Scratch<double> q(dim);
    double result = 0, reach = 0;  // reach: exact distance back to where current is left
    movePoint(point, dim, reach, -1, nullptr, q.get());
    // Every step moves into another DBM further back; none can be used
    // twice, so size() steps bound the walk even under rounding.
    for (uint32_t steps = 1;; ++steps) {
        // Going back, only the lower bounds (row 0, never infinite in a
        // zone) can be crossed: the diagonals stay, the upper bounds loosen.
        const int32_t* m = current->dbmt.getDBM();
        double exact = HUGE_VAL, back = HUGE_VAL;
        bool exitStrict = false;  // whether the exit point is outside current
        for (uint32_t j = 1; j < dim; ++j) {
            int32_t b = m[j];
            bool strict = encb_isStrict(b);
            double s = (q[j] - q[0]) + encb_value(b);
            if (s < exact) {
                exact = s;
                exitStrict = strict;
            } else if (s == exact) {
                exitStrict = exitStrict || strict;
            }
            if (strict) s -= 0.5;
            if (s < back) back = s;
        }
        if (reach + back > result) result = reach + back;
        if (steps >= size()) break;
        if (exact > 0) reach += exact;
        movePoint(point, dim, reach, -1, nullptr, q.get());
        // When current excludes its exit point, the next DBM must hold it
        // (and counts even if the trajectory ends right there); otherwise the
        // next DBM must let the trajectory go on behind it.
        const fdbm_t* next = ifedPtr->dbmList.head;
        for (; next != nullptr; next = next->next) {
            if (next == current) continue;
            if (exitStrict ? next->dbmt.contains(q.get(), dim)
                           : continuesAt(next->dbmt.getDBM(), dim, q.get(), -1, nullptr))
                break;
        }
        if (next == nullptr) break;
        current = next;
    }
    return result;
}

bool fed_t::getMaxBackDelay(const double* point, uint32_t dim, double* result, double max) const {
    *result = 0;
    for (const dbm_t& m : *this) {
        double local = 0;
        m.getMaxBackDelay(point, dim, &local, max);
        if (local > *result) *result = local;
    }
    return *result > 0;
}

}  // namespace dbm
