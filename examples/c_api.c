/* The function layer used from C: the headers compile as C11 and the symbols
 * link with their plain names. Builds x1 <= 3, lets time pass and checks that
 * x1 = 7 is then reachable. */
#include <stdio.h>

#include "dbm/dbm.h"

int main(void) {
    int32_t dbm[4];
    int32_t point[2] = {0, 7};
    dbm_init(dbm, 2);
    if (!dbm_constrain1(dbm, 2, 1, 0, encb_make(3, 0))) return 1;
    if (dbm_isPointIncluded(point, dbm, 2)) return 1;
    dbm_up(dbm, 2);
    if (!dbm_isPointIncluded(point, dbm, 2)) return 1;
    printf("x1 = 7 reachable from x1 <= 3: yes\n");
    return 0;
}
