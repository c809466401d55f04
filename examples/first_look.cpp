// The C++ example of the README: a reachable zone, a guard, a reset, and the
// part of it where x1 >= 2.
#include <cstdio>
#include "dbm/fed/fed.h"

int main() {
    dbm::fed_t reach(3);                                // clocks x1, x2 and the reference clock
    reach.setZero().up();                               // start at zero, let time pass
    if (!reach.constrain(1, 0, encb_make(4, false)))    // guard x1 <= 4
        return 1;                                       // (false: no zone is left)
    reach.updateValue(2, 0);                            // reset x2
    reach.up();
    dbm::fed_t early(3);
    if (!early.setInit().constrain(1, 0, encb_make(2, true))) // x1 < 2
        return 1;
    reach -= early;                                     // keep x1 >= 2
    std::printf("%s\n", reach.toString(dbm::IndexedClockAccessor()).c_str());
}
