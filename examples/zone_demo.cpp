// Builds the zone 1 <= x1 <= 4, x2 - x1 < 2 from single constraints, closes
// it and prints its matrix of bounds.
#include <cstdio>

#include "dbm/closure.h"
#include "dbm/constraints.h"

static void print(const int32_t* dbm, uint32_t dim) {
    for (uint32_t i = 0; i < dim; ++i) {
        for (uint32_t j = 0; j < dim; ++j) {
            // Row i, column j bounds xi - xj, so row 0 shows lower bounds negated: x1 >= 1 prints
            // as <= -1 in cell (0, 1).
            int32_t b = dbm[i * dim + j];
            if (b == ENCB_INF) {
                std::printf("%8s", "<inf");
            } else {
                std::printf("%5s%3d", encb_isStrict(b) ? "<" : "<=", encb_value(b));
            }
        }
        std::printf("\n");
    }
}

int main() {
    const uint32_t dim = 3;
    int32_t dbm[dim * dim];
    dbm_init(dbm, dim);
    const constraint_t cs[] = {
        constraint_make(1, 0, encb_make(4, 0)),   // x1 <= 4
        constraint_make(0, 1, encb_make(-1, 0)),  // x1 >= 1
        constraint_make(2, 1, encb_make(2, 1)),   // x2 - x1 < 2
    };
    // Besides storing the three bounds this closes the matrix: x2 - x1 < 2 and x1 <= 4 add up to
    // x2 < 6, which then stands in cell (2, 0). The sum is strict because one of its terms is.
    if (!dbm_constrainN(dbm, dim, cs, 3)) {
        std::printf("empty zone\n");
        return 1;
    }
    std::printf("zone 1 <= x1 <= 4, x2 - x1 < 2 (closed: %s, valid: %s)\n",
                dbm_isClosed(dbm, dim) ? "yes" : "no", dbm_isValid(dbm, dim) ? "yes" : "no");
    print(dbm, dim);
    return 0;
}
