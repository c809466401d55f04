// fed_t: covering a zone by the LU abstraction of one of the federation's
// DBMs.
#include <cassert>

#include "dbm/fed/fed.h"
#include "dbm/subsumption.h"

namespace dbm {

bool fed_t::isCoveredALU(const dbm_t& d, const int32_t* lower, const int32_t* upper) const {
    if (d.isEmpty()) return true;
    const uint32_t dim = getDimension();
    assert(d.getDimension() == dim);
    const int32_t* z = d.getDBM();
    for (const fdbm_t* node = ifedPtr->head(); node != nullptr; node = node->next)
        if (dbm_isSubsetEqALU(z, node->dbmt.getDBM(), dim, lower, upper)) return true;
    return false;
}

bool fed_t::isCoveredAM(const dbm_t& d, const int32_t* max) const {
    return isCoveredALU(d, max, max);
}

}  // namespace dbm
