#include "dbm/gen.h"

#include <alloca.h>
#include <limits.h>
#include <stdlib.h>

#include "base/bitstring.h"
#include "base/intutils.h"
#include "dbm/closure.h"
#include "dbm/delay.h"
#include "dbm/point.h"
#include "dbm/shape.h"

namespace {

// The double that stands for an absent bound when placing a real point.
const double REAL_INF = 8388607.0;

inline int32_t& cell(int32_t* dbm, uint32_t dim, uint32_t i, uint32_t j) { return dbm[i * dim + j]; }
inline int32_t cell(const int32_t* dbm, uint32_t dim, uint32_t i, uint32_t j) {
    return dbm[i * dim + j];
}

// Returns: the bound of the cycle through a and b, ENCB_INF if either is
// absent. A pair whose sum exceeds 2 can be tightened without emptying it.
inline int32_t pairSum(int32_t a, int32_t b) {
    return (a == ENCB_INF || b == ENCB_INF) ? (int32_t)ENCB_INF : encb_add(a, b);
}

inline int32_t minInt(int32_t a, int32_t b) { return a < b ? a : b; }

inline void copyMatrix(int32_t* dst, const int32_t* src, uint32_t dim) {
    const uint32_t n = dim * dim;
    if (dst == src) return;
    if (n < 180) {
        base_copySmall(dst, src, n);
    } else {
        base_copyLarge(dst, src, n);
    }
}

// Tightens cell (i, j) by a random amount below limit and closes. An absent
// cell gets a bound that makes the raw sum with its transpose lie in
// [2, limit), so the pair stays consistent. Preconditions: limit > 2 and,
// for a finite cell, its pair sum is at least limit.
void dbm_randomConstrain(int32_t* dbm, uint32_t dim, uint32_t i, uint32_t j, int32_t limit) {
    int32_t& bij = cell(dbm, dim, i, j);
    const int32_t bji = cell(dbm, dim, j, i);
    if (bij == ENCB_INF) {
        const int32_t v = rand() % (limit - 2) + 2;
        bij = bji == ENCB_INF ? v : v - bji;
    } else {
        bij -= rand() % (limit - 2);
    }
    dbm_closeij(dbm, dim, i, j);
}

// Visits every off-diagonal cell in row-major order, skipping the cells
// marked in marks (if any), and tries each with probability 1 / (c / div),
// where c starts at div and grows with each tightening.
void randomTighten(int32_t* dbm, uint32_t dim, int32_t range, const uint32_t* marks, uint32_t div) {
    uint32_t c = div;
    for (uint32_t i = 0; i < dim; ++i) {
        for (uint32_t j = 0; j < dim; ++j) {
            if (i == j || (marks != nullptr && bits_get(marks, i * dim + j))) continue;
            if (rand() % (int)(c / div) != 0) continue;
            const int32_t s = pairSum(cell(dbm, dim, i, j), cell(dbm, dim, j, i));
            if (s > 2) {
                dbm_randomConstrain(dbm, dim, i, j, minInt(s, range));
                ++c;
            }
        }
    }
}

// Draws two different clock indices below dim (dim >= 2).
void drawPair(uint32_t dim, uint32_t* i, uint32_t* j) {
    do {
        *i = (uint32_t)rand() % dim;
        *j = (uint32_t)rand() % dim;
    } while (*i == *j);
}

// The bound of a cell as a double for placing a point.
inline double realBound(int32_t b) {
    if (b == ENCB_INF) return REAL_INF;
    const double v = encb_value(b);
    return encb_isStrict(b) ? v - 0.01 : v;
}

// Returns: whether the difference d satisfies bound b with the tolerance of
// dbm_isRealPointIncluded, so that each clock is checked as it is placed.
inline bool realHolds(double d, int32_t b) {
    if (b > ENCB_MAX_FINITE) return true;
    const double v = encb_value(b);
    return encb_isStrict(b) ? v - d > DBM_REAL_POINT_TOLERANCE : d - v < DBM_REAL_POINT_TOLERANCE;
}

// Truncates toward zero, saturating where the double does not fit.
inline int32_t truncateToInt(double x) {
    if (!(x > (double)INT_MIN)) return INT_MIN;
    if (!(x < (double)INT_MAX)) return INT_MAX;
    return (int32_t)x;
}

}  // namespace

int dbm_generate(int32_t* dbm, uint32_t dim, int32_t range) {
    if (dim == 0) return 0;
    if (dim == 1) {
        dbm[0] = ENCB_LEQ_ZERO;
        return 0;
    }
    if (range < 20) range = 20;
    const int32_t r = range / 2;
    const uint32_t pairs = dim * (dim - 1) / 2;
    uint32_t n = 0;  // tightenings so far
    uint32_t z = 0;  // pairs narrowed to a point or a band of width 1

    // Random lower and upper bounds of each clock (raw encoded values, so
    // their strictness is random too), then their closure.
    dbm_init(dbm, dim);
    for (uint32_t i = 1; i < dim; ++i) {
        const int32_t lo = rand() % r;
        cell(dbm, dim, 0, i) = 1 - rand() % (lo + 1);
        cell(dbm, dim, i, 0) = rand() % r + lo + 1;
    }
    (void)dbm_close(dbm, dim);

    // Narrow the pairs of clocks, less eagerly once there were many changes.
    for (uint32_t k = 1; k < dim; ++k) {
        for (uint32_t l = 0; l < k; ++l) {
            int32_t& bkl = cell(dbm, dim, k, l);
            int32_t& blk = cell(dbm, dim, l, k);
            const int32_t m = blk + bkl;
            // In 64 bits, so that wide ranges cannot overflow the product.
            const int32_t w = (int32_t)((n > pairs ? 5 * ((int64_t)m - 1) : 7 * ((int64_t)m - 1)) / 12 + 1);
            const int32_t g = rand() % w;
            const int32_t h = rand() % w;
            switch (rand() % 4) {
            case 1:
                if (g != 0) {
                    bkl -= g;
                    dbm_closeij(dbm, dim, k, l);
                    n += 1;
                }
                break;
            case 2:
                if (h != 0) {
                    blk -= h;
                    dbm_closeij(dbm, dim, l, k);
                    n += 1;
                }
                break;
            case 3:
                if (g == 0 || h == 0) break;
                if (m - g - h >= 2 || z < 2) {
                    if (m - g - h >= 2) {
                        bkl -= g;
                        blk -= h;
                    } else {
                        // The difference becomes one value, or an open band
                        // of width 1 when the bound is strict.
                        z += 1;
                        bkl -= g;
                        blk = 2 - bkl;
                    }
                    n += 2;
                    (void)dbm_close1(dbm, dim, k);
                    (void)dbm_close1(dbm, dim, l);
                } else {
                    if (rand() & 1) {
                        bkl -= g;
                        dbm_closeij(dbm, dim, k, l);
                    } else {
                        blk -= h;
                        dbm_closeij(dbm, dim, l, k);
                    }
                    n += 1;
                }
                break;
            default:
                break;
            }
        }
        if (n >= 2 * pairs && (rand() & 1)) break;
    }

    // Rarely, free some clocks or drop the upper bounds.
    if (rand() % 30 == 0) {
        const int c = rand() % (int)(dim - 1);
        for (int t = 0; t < c; ++t) {
            const uint32_t d = (uint32_t)rand() % (dim - 1) + 1;
            cell(dbm, dim, d, 0) = ENCB_INF;
            cell(dbm, dim, 0, d) = ENCB_LEQ_ZERO;
            for (uint32_t l = 1; l < dim; ++l) {
                if (l == d) continue;
                cell(dbm, dim, l, d) = ENCB_INF;
                cell(dbm, dim, d, l) = ENCB_INF;
            }
        }
        if (c != 0) (void)dbm_close(dbm, dim);
    } else if (rand() % 30 == 0) {
        dbm_up(dbm, dim);
    }
    return !dbm_isEqualToInit(dbm, dim);
}

int dbm_generateConstrained(int32_t* dbm, uint32_t dim, int32_t range,
                            const constraint_t* constraints, uint32_t n) {
    if (dim == 0) return 0;
    dbm_init(dbm, dim);
    if (dim == 1) return 1;
    if (!dbm_constrainN(dbm, dim, constraints, n)) return 0;
    const uint32_t words = bits_words(dim * dim);
    uint32_t* marks = (uint32_t*)alloca(words * sizeof(uint32_t));
    bits_clear(marks, words);
    for (uint32_t c = 0; c < n; ++c) bits_set(marks, constraints[c].i * dim + constraints[c].j);
    dbm_generatePreConstrained(dbm, dim, range, marks);
    return 1;
}

void dbm_generatePreConstrained(int32_t* dbm, uint32_t dim, int32_t range, const uint32_t* marks) {
    if (dim <= 1) return;
    // dbm_randomConstrain draws below limit - 2: a range of 2 or less would
    // divide by zero or a negative number. 3 is the least that works.
    if (range < 3) range = 3;
    randomTighten(dbm, dim, range, marks, 2);
}

void dbm_generateSuperset(int32_t* dst, const int32_t* src, uint32_t dim) {
    if (dim == 0) return;
    if (dim == 1) {
        dst[0] = ENCB_LEQ_ZERO;
        return;
    }
    const uint32_t n = dim * dim;
    for (uint32_t k = 0; k < n; ++k) {
        const int32_t b = src[k];
        dst[k] = b == ENCB_INF ? b : encb_add(b, rand() % 20 + 1);
    }
    for (uint32_t i = 0; i < dim; ++i) cell(dst, dim, i, i) = ENCB_LEQ_ZERO;
    for (uint32_t j = 1; j < dim; ++j) {
        if (cell(dst, dim, 0, j) > ENCB_LEQ_ZERO) cell(dst, dim, 0, j) = ENCB_LEQ_ZERO;
    }
    (void)dbm_close(dst, dim);
}

int dbm_generateSubset(int32_t* dst, const int32_t* src, uint32_t dim) {
    if (dim == 0) return 0;
    if (dim == 1) {
        dst[0] = ENCB_LEQ_ZERO;
        return 0;
    }
    copyMatrix(dst, src, dim);
    bool changed = false;
    for (uint32_t i = 1; i < dim; ++i) {
        for (uint32_t j = 0; j < i; ++j) {
            int32_t& bij = cell(dst, dim, i, j);
            const int32_t bji = cell(dst, dim, j, i);
            bool change = true;
            if (bji != ENCB_INF) {
                if (bij == ENCB_INF) {
                    bij = rand() % 1000 - bji + 2;
                } else {
                    const int32_t s = bij + bji;
                    if (s > 2) {
                        bij -= rand() % (s - 2) + 1;
                    } else {
                        change = false;
                    }
                }
            } else if (bij == ENCB_INF) {
                bij = rand() % 1000 + 1;
            } else {
                bij -= rand() % 10 + 1;
            }
            if (change) {
                dbm_closeij(dst, dim, i, j);
                changed = true;
                if (rand() % (int)dim == 0) return 1;
            } else if (changed && rand() % (int)dim == 0) {
                return 1;
            }
        }
    }
    return changed;
}

void dbm_generateArgDBM(int32_t* dst, const int32_t* arg, uint32_t dim) {
    if (dim == 0) return;
    if (dim == 1) {
        dst[0] = ENCB_LEQ_ZERO;
        return;
    }
    int32_t range = dbm_getMaxRange(arg, dim);
    if (range < 10) range = 10;
    const int t = rand() % 8;
    uint32_t i, j;
    switch (t) {
    case 0: {
        // A zone that touches arg from outside in one constraint.
        drawPair(dim, &i, &j);
        const int32_t bji = cell(arg, dim, j, i);
        const constraint_t c =
            constraint_make(i, j, bji == ENCB_INF ? rand() % range + 1 : encb_negate(bji));
        if (!dbm_generateConstrained(dst, dim, range, &c, 1)) (void)dbm_generate(dst, dim, range);
        return;
    }
    case 1:
    case 2:
        if (t == 1) {
            copyMatrix(dst, arg, dim);
        } else {
            dbm_generateSuperset(dst, arg, dim);
        }
        randomTighten(dst, dim, range, nullptr, 4);
        return;
    default: {
        // Start from the initial zone and take over a random selection of
        // arg's cells, each tightened a little further.
        uint32_t attempts;
        switch (t) {
        case 3: attempts = 1; break;
        case 4: attempts = 2; break;
        case 5: attempts = 3; break;
        case 6: attempts = dim * dim; break;
        default: attempts = (uint32_t)rand() % (dim * (dim - 1)) + 1; break;
        }
        dbm_init(dst, dim);
        const uint32_t words = bits_words(dim * dim);
        uint32_t* marks = (uint32_t*)alloca(words * sizeof(uint32_t));
        bits_clear(marks, words);
        for (uint32_t e = 0; e < attempts; ++e) {
            drawPair(dim, &i, &j);
            bits_set(marks, i * dim + j);
            const int32_t a = cell(arg, dim, i, j);
            if (a >= cell(dst, dim, i, j)) continue;
            const int32_t s = pairSum(a, cell(dst, dim, j, i));
            if (s > 2) {
                cell(dst, dim, i, j) = a;
                dbm_randomConstrain(dst, dim, i, j, minInt(s, range));
            }
        }
        dbm_generatePreConstrained(dst, dim, range, marks);
        return;
    }
    }
}

int dbm_generateRealPoint(double* point, const int32_t* dbm, uint32_t dim) {
    if (dim == 0) return 0;
    point[0] = 0.0;
    if (dim == 1) return 1;
    for (int pass = 0; pass < 3; ++pass) {
        bool placed = true;
        for (uint32_t k = 1; k < dim && placed; ++k) {
            double lo = -1e99, hi = 1e99;
            for (uint32_t l = 0; l < k; ++l) {
                const double below = point[l] - realBound(cell(dbm, dim, l, k));
                const double above = point[l] + realBound(cell(dbm, dim, k, l));
                if (below > lo) lo = below;
                if (above < hi) hi = above;
            }
            point[k] = pass < 2 ? lo + (hi - lo) * (rand() % 10000 / 10000.0) : lo + (hi - lo) / 2;
            for (uint32_t l = 0; l < k && placed; ++l) {
                const double d = point[k] - point[l];
                placed = realHolds(d, cell(dbm, dim, k, l)) && realHolds(-d, cell(dbm, dim, l, k));
            }
        }
        if (placed) return dbm_isRealPointIncluded(point, dbm, dim);
    }
    return 0;
}

int dbm_generatePoint(int32_t* point, const int32_t* dbm, uint32_t dim) {
    if (dim == 0) return 0;
    if (dim == 1) {
        point[0] = 0;
        return 1;
    }
    double* real = (double*)alloca(dim * sizeof(double));
    // Clocks that a failed attempt left unplaced read as 0.
    for (uint32_t k = 0; k < dim; ++k) real[k] = 0.0;
    (void)dbm_generateRealPoint(real, dbm, dim);
    for (uint32_t k = 0; k < dim; ++k) point[k] = truncateToInt(real[k]);
    return dbm_isPointIncluded(point, dbm, dim);
}
