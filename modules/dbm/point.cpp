// Membership of integer and real points.
#include "dbm/point.h"

#include <stddef.h>

int dbm_isPointIncluded(const int32_t* point, const int32_t* dbm, uint32_t dim) {
    for (uint32_t i = 0; i < dim; ++i) {
        for (uint32_t j = 0; j < dim; ++j) {
            const int32_t b = dbm[(size_t)i * dim + j];
            // The encoded form of "difference <= d" is 2d + 1; it fails against
            // any tighter encoded bound. ENCB_INF bounds nothing.
            const int64_t d = (int64_t)point[i] - (int64_t)point[j];
            if (b != ENCB_INF && 2 * d + 1 > (int64_t)b) return 0;
        }
    }
    return 1;
}

int dbm_isRealPointIncluded(const double* point, const int32_t* dbm, uint32_t dim) {
    for (uint32_t i = 0; i < dim; ++i) {
        for (uint32_t j = 0; j < dim; ++j) {
            const int32_t b = dbm[(size_t)i * dim + j];
            if (b > ENCB_MAX_FINITE) continue;
            const double v = (double)encb_value(b);
            const double d = point[i] - point[j];
            // Written as "holds unless" so that a NaN difference fails.
            if (encb_isStrict(b) ? !(v - d > DBM_REAL_POINT_TOLERANCE)
                                 : !(d - v < DBM_REAL_POINT_TOLERANCE))
                return 0;
        }
    }
    return 1;
}
