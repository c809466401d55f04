// Uses the installed library: builds a zone, closes it and prints one bound,
// and the version of the installed headers.
#include <cstdio>

#include "base/version.h"
#include "dbm/closure.h"

int main() {
    int32_t dbm[9];
    dbm_init(dbm, 3);
    dbm_constrain1(dbm, 3, 1, 0, encb_make(5, 0));  // x1 <= 5
    dbm_constrain1(dbm, 3, 0, 2, encb_make(-2, 0)); // x2 >= 2
    std::printf("x1 - x2 <= %d\n", encb_value(dbm[1 * 3 + 2]));
    std::printf("kelvo %s\n", KELVO_VERSION_STRING);
    return dbm_isValid(dbm, 3) ? 0 : 1;
}
