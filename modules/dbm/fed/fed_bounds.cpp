// Federations: one valuation, and extreme bounds of a clock over the DBMs.
#include <stdexcept>

#include "dbm/fed/fed.h"

namespace dbm {

// Only the first DBM of the list is asked; the others never contribute.
void fed_t::getValuation(Valuation<double>& cv, bool* freeC) const {
    if (isEmpty()) throw std::out_of_range("No clock valuation for empty federations");
    ifedPtr->dbmList.head->dbmt.getValuation(cv, freeC);
}

int32_t fed_t::getUpperMinimumCost(int32_t cost) const {
    if (isEmpty()) return -BOUND_VALUE_INF;
    int32_t best = -BOUND_VALUE_INF;
    for (const dbm_t& m : *this) {
        int32_t c = m.getUpperMinimumCost(cost);
        // Infinite costs are skipped, so 3, infinity and 7 give 7.
        if (c < BOUND_VALUE_INF && c > best) best = c;
    }
    // Infinity here means that no DBM gave a finite cost; -infinity is returned only for an empty
    // federation.
    return best == -BOUND_VALUE_INF ? BOUND_VALUE_INF : best;
}

encbound_t fed_t::getMaxUpper(uint32_t x) const {
    encbound_t best = INT32_MIN;
    for (const dbm_t& m : *this)
        if (m(x, 0) > best) best = m(x, 0);
    return best;
}

// Cell (0, x) bounds -x, so the maximum is the weakest lower bound: x >= 2 and x >= 5 give the
// encoded -2.
encbound_t fed_t::getMaxLower(uint32_t x) const {
    encbound_t best = INT32_MIN;
    for (const dbm_t& m : *this)
        if (m(0, x) > best) best = m(0, x);
    return best;
}

// Changes the federation: each DBM is cut to the axis of x, and the result is never below 0.
int32_t fed_t::maxOnZero(uint32_t x) {
    if (isEmpty()) return 0;
    int32_t best = 0;
    for (iterator it = beginMutable(); !it.null();) {
        if (!it->intersectionAxis(x)) {
            // Removal already moves the iterator on, so ++it here would skip a DBM.
            it.remove();
            continue;
        }
        int32_t v = encb_value((*it)(x, 0));
        if (v > best) best = v;
        ++it;
    }
    assertOK();
    return best;
}

}  // namespace dbm
