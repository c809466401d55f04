// A hand-vectorised closure, the practical limit for the library's closure:
// the dim^3 min-plus updates of Floyd-Warshall on the encoded bounds, eight
// cells per AVX2 instruction, with the same
// skips and emptiness test as dbm_close. Where the processor has no AVX2 a
// plain loop is used instead (referenceClosureName says which).
#ifndef KELVO_BENCH_REFERENCE_CLOSURE_H
#define KELVO_BENCH_REFERENCE_CLOSURE_H

#include <cstdint>

namespace bench {

// Closes the dim x dim matrix in place.
// Returns: false if the zone is empty (cell (0, 0) then holds -1).
bool referenceClosure(int32_t* dbm, uint32_t dim);

// Returns: "avx2" or "scalar", the variant referenceClosure runs here.
const char* referenceClosureName();

}  // namespace bench

#endif  // KELVO_BENCH_REFERENCE_CLOSURE_H
