// dbm_t: inclusion in the LU abstraction of another zone.
#include "dbm/dbm_t.h"
#include "dbm/subsumption.h"

namespace dbm {

bool dbm_t::isSubsetEqALU(const dbm_t& other, const int32_t* lower,
                          const int32_t* upper) const noexcept {
    // Identical handles need no comparison, and an empty zone is included in any other, even one
    // of another dimension, since this test comes before the dimension check.
    if (idbmPtr == other.idbmPtr || isEmpty()) return true;
    const uint32_t dim = getDimension();
    if (other.isEmpty() || other.getDimension() != dim) return false;
    return dbm_isSubsetEqALU(getDBM(), other.getDBM(), dim, lower, upper);
}

// A raw matrix carries no dimension, so m must have the dimension of this handle.
bool dbm_t::isSubsetEqALU(const int32_t* m, const int32_t* lower, const int32_t* upper) const noexcept {
    return isEmpty() || dbm_isSubsetEqALU(getDBM(), m, getDimension(), lower, upper);
}

// One array of maxima serves as both the lower and the upper bounds.
bool dbm_t::isSubsetEqAM(const dbm_t& other, const int32_t* max) const noexcept {
    return isSubsetEqALU(other, max, max);
}

bool dbm_t::isSubsetEqAM(const int32_t* m, const int32_t* max) const noexcept {
    return isSubsetEqALU(m, max, max);
}

}  // namespace dbm
