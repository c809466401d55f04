#include "dbm/mingraph.h"

#include <alloca.h>

#include "base/bitstring.h"

/* Chain entry of the last member of a class; 0 marks a clock not yet placed
 * (clock 0 is never a successor: successors are larger than their leader). */
#define MG_END (-1)

/* Sets bit k and reports whether it was clear. */
static inline uint32_t mg_add(uint32_t* bits, uint32_t k) {
    uint32_t was = (uint32_t)bits_get(bits, k);
    bits_set(bits, k);
    return was ^ 1u;
}

/* The general analysis for dim >= 3. */
static uint32_t mingraph_analyzeForMinDBM(const int32_t* dbm, uint32_t dim, uint32_t* bitMatrix) {
    uint32_t* leader = (uint32_t*)alloca(dim * sizeof(uint32_t));
    int32_t* chain = (int32_t*)alloca(dim * sizeof(int32_t));
    uint32_t nLeaders = 0, count = 0;

    bits_clear(bitMatrix, bits_words(dim * dim));
    for (uint32_t k = 0; k < dim; ++k) chain[k] = 0;

    /* Zero-cycle classes: each a chain from its leader through its other
     * members in increasing order. In a closed non-empty DBM cancelling
     * values are always non-strict, and the relation is transitive, so a
     * clock that cancels with an unplaced leader is itself unplaced. */
    for (uint32_t i = 0; i < dim; ++i) {
        if (chain[i] != 0) continue;
        leader[nLeaders++] = i;
        uint32_t last = i;
        const int32_t* row = dbm + i * dim;
        for (uint32_t j = i + 1; j < dim; ++j) {
            if (encb_value(row[j]) + encb_value(dbm[j * dim + i]) == 0) {
                chain[last] = (int32_t)j;
                last = j;
            }
        }
        chain[last] = MG_END;
    }

    /* Bounds between leaders that no path through a third leader implies
     * (a path as tight as the bound makes it redundant). Leaders carry no
     * zero cycles between them, so two bounds never make each other
     * redundant. */
    for (uint32_t a = 0; a < nLeaders; ++a) {
        uint32_t i = leader[a];
        const int32_t* row = dbm + i * dim;
        for (uint32_t b = 0; b < nLeaders; ++b) {
            uint32_t j = leader[b];
            int32_t bij = row[j];
            if (j == i || bij > ENCB_MAX_FINITE) continue;
            int redundant = 0;
            for (uint32_t c = 0; c < nLeaders && !redundant; ++c) {
                uint32_t k = leader[c];
                int32_t bik = row[k], bkj = dbm[k * dim + j];
                redundant = k != i && k != j && bik <= ENCB_MAX_FINITE && bkj <= ENCB_MAX_FINITE &&
                            encb_add(bik, bkj) <= bij;
            }
            if (!redundant) count += mg_add(bitMatrix, i * dim + j);
        }
    }

    /* One cycle per class of several clocks fixes every difference in it. */
    for (uint32_t a = 0; a < nLeaders; ++a) {
        uint32_t r = leader[a];
        if (chain[r] == MG_END) continue;
        uint32_t m = r;
        while (chain[m] != MG_END) {
            uint32_t s = (uint32_t)chain[m];
            count += mg_add(bitMatrix, m * dim + s);
            m = s;
        }
        count += mg_add(bitMatrix, m * dim + r);
    }
    return count;
}

uint32_t dbm_analyzeForMinDBM(const int32_t* dbm, uint32_t dim, uint32_t* bitMatrix) {
    if (dim >= 3) return mingraph_analyzeForMinDBM(dbm, dim, bitMatrix);
    if (dim == 2) {
        /* Cells 1 = (0, 1) and 2 = (1, 0). */
        if (dbm[2] == ENCB_INF) {
            bitMatrix[0] = 2;
            return 1;
        }
        bitMatrix[0] = 6;
        return 2;
    }
    /* A bit matrix of dimension 0 has no words to clear. */
    if (dim == 1) bitMatrix[0] = 0;
    return 0;
}

uint32_t dbm_cleanBitMatrix(const int32_t* dbm, uint32_t dim, uint32_t* bitMatrix, uint32_t count) {
    for (uint32_t i = 1; i < dim; ++i) {
        if (dbm[i] > 0 && bits_get(bitMatrix, i)) {
            bits_reset(bitMatrix, i);
            --count;
        }
    }
    return count;
}
