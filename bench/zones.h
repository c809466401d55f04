// The inputs shared by kelvo and the peer library: random closed zones and,
// for each, what every measured operation needs. The zones come from the
// library's own generator with a fixed seed, so every run and both libraries
// see the same inputs.
#ifndef KELVO_BENCH_ZONES_H
#define KELVO_BENCH_ZONES_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dbm/constraints.h"
#include "dbm/fed/fed.h"
#include "harness.h"

namespace bench {

using Matrix = std::vector<int32_t>;

struct Zone {
    Matrix closed;          // a closed, valid zone
    Matrix loose;           // the same zone with about a third of its clock
                            // differences dropped, not closed
    Matrix subset;          // a closed zone included in closed
    Matrix partner;         // a closed zone that overlaps closed
    constraint_t tighten;   // a constraint that tightens closed, non-empty
    uint32_t resetClock;    // a clock (>= 1) to reset to 0
    Matrix partnerSubset;   // a closed zone included in partner
};

struct ZoneSet {
    uint32_t dim;
    bool strict;  // whether bounds may be strict (kelvo only)
    std::vector<Zone> zones;
};

// Returns: count zones of dimension dim (>= 2), all bounds non-strict unless
// strict is set.
ZoneSet makeZones(uint32_t dim, std::size_t count, bool strict, unsigned seed);

enum class Op {
    CLOSURE, CONSTRAIN1, INCLUSION, ALU_INCLUSION, RELATION, INTERSECTION, RESET, DELAY, FED_SUBTRACT, FED_COVERS
};

const Op ALL_OPS[] = {Op::CLOSURE, Op::CONSTRAIN1, Op::INCLUSION,    Op::ALU_INCLUSION, Op::RELATION,
                      Op::INTERSECTION, Op::RESET, Op::DELAY, Op::FED_SUBTRACT, Op::FED_COVERS};

// The federations of the federation rows, made from one zone: minuend is
// closed | partner, subtrahend is subset | partnerSubset, and cover is
// (minuend - subtrahend) | subtrahend, which covers minuend only as a union
// (no single DBM of it includes closed unless subset is closed itself).
struct FedInputs {
    dbm::fed_t minuend, subtrahend, cover;
};
FedInputs fedInputs(const Zone& zone, uint32_t dim);

// Returns: the row label of an operation.
const char* opName(Op op);

// Returns: the name of an operation on the command line: closure,
// constrain1, inclusion, alu-inclusion, relation, intersection, reset, delay, fed-subtract,
// fed-covers.
const char* opKey(Op op);

// Applies op to zone with kelvo and writes the resulting matrix into out
// (dim * dim cells); the inclusion and relation tests write their result into
// out[0] only, the federation rows the number of DBMs of the difference
// (fed-subtract) or whether cover covers minuend (fed-covers).
void kelvoApply(Op op, const Zone& zone, uint32_t dim, int32_t* out);

// Returns: kelvo's median ns per operation over the zones of set.
double measureKelvo(Op op, const ZoneSet& set, const Budget& budget);

// Returns: the reference closure's median ns per closure over the loose
// matrices of set; throws std::runtime_error if it disagrees with dbm_close.
double measureReferenceClosure(const ZoneSet& set, const Budget& budget);

// Returns: the peer library's median ns per operation over the zones of set
// (non-strict), or a negative value if the peer has no such operation;
// throws std::runtime_error if a result disagrees with kelvo's.
double measurePeer(Op op, const ZoneSet& set, const Budget& budget);

}  // namespace bench

#endif  // KELVO_BENCH_ZONES_H
