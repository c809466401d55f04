/*
 * Builds random zones with the derived inputs the operations need, runs an operation once for its
 * result or repeatedly for its time, and checks the reference closure against the library.
 * makeZones fills a ZoneSet; kelvoApply works on one zone and writes to the caller's buffer, while
 * the measuring functions hand a set-up step and a timed step to measure. Zones are picked by k
 * modulo their number, so the set must not be empty. Operations that change their matrix get a
 * fresh copy in slot k, which leaves the shared zones unmodified.
 */
#include "zones.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "dbm/closure.h"
#include "dbm/delay.h"
#include "dbm/gen.h"
#include "dbm/intersection.h"
#include "dbm/relation.h"
#include "dbm/relax.h"
#include "dbm/subsumption.h"
#include "dbm/update.h"
#include "reference_closure.h"

namespace bench {

namespace {

// Makes every finite bound non-strict; a closed matrix stays closed.
void relax(Matrix& m, uint32_t dim) { dbm_relaxAll(m.data(), dim); }

int32_t& at(Matrix& m, uint32_t dim, uint32_t i, uint32_t j) { return m[i * dim + j]; }

// A constraint on a random pair of clocks that is tighter than the zone's
// bound and keeps the zone non-empty (its value stays above the negated
// opposite bound).
constraint_t tighteningOf(Matrix& m, uint32_t dim) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        const uint32_t i = (uint32_t)std::rand() % dim, j = (uint32_t)std::rand() % dim;
        if (i == j) continue;
        const int32_t bij = at(m, dim, i, j), bji = at(m, dim, j, i);
        const int32_t vji = encb_value(bji);
        int32_t v;
        if (bij == ENCB_INF) {
            // With bij infinite the value starts just above the negated opposite one: vji = -3
            // gives 4 to 13. With both infinite, 0 to 49 is drawn.
            v = bji == ENCB_INF ? std::rand() % 50 : -vji + 1 + std::rand() % 10;
        } else if (bji == ENCB_INF) {
            v = encb_value(bij) - 1 - std::rand() % 10;
        } else {
            // For bij of value 10 and vji = -4 the room is 6, so v falls in 5 to 9. Room below 2
            // leaves no whole number strictly between the two bounds.
            const int32_t room = encb_value(bij) + vji;  // values in [-vji + 1, vij - 1]
            if (room < 2) continue;
            v = encb_value(bij) - 1 - std::rand() % (room - 1);
        }
        return constraint_make(i, j, encb_make(v, false));
    }
    return constraint_make(1, 0, at(m, dim, 1, 0));  // a point zone: no change
}

// One block holding n matrices, so that a batch can be prepared before it is timed. The index is
// not checked and must stay below n. Pointers into data stay valid while the object lives, because
// it is not resized.
struct Slots {
    Slots(uint32_t dim, std::size_t n) : cells(dim * dim), data((std::size_t)dim * dim * n) {}
    int32_t* operator[](std::size_t k) { return data.data() + k * cells; }
    std::size_t cells;
    std::vector<int32_t> data;
};

// Stores to a volatile must be carried out, so the compiler cannot drop the result of a timed call
// as unused.
volatile int g_sink;

// LU bounds for the aLU row, in the range of the zones' bounds. The row
// tests a subset against its zone, so the whole matrix is scanned, as
// dbm_isSubsetEq scans it in the inclusion row.
struct LUBounds {
    Matrix lower, upper;
};
LUBounds luBounds(uint32_t dim) {
    LUBounds b{Matrix(dim, 0), Matrix(dim, 0)};
    // Entry 0, the reference clock, keeps 0. The others lie in 20 to 99 and depend on k alone, so
    // repeated calls agree: k = 1 gives 57 and 73.
    for (uint32_t k = 1; k < dim; ++k) {
        b.lower[k] = 20 + (int32_t)(k * 37 % 80);
        b.upper[k] = 20 + (int32_t)(k * 53 % 80);
    }
    return b;
}

}  // namespace

ZoneSet makeZones(uint32_t dim, std::size_t count, bool strict, unsigned seed) {
    ZoneSet set{dim, strict, {}};
    const std::size_t cells = (std::size_t)dim * dim;
    for (std::size_t p = 0; p < count; ++p) {
        // Seeding per zone makes the draws here for zone p depend on seed + p and not on count.
        // Adding or moving a draw shifts the later ones of that zone.
        std::srand(seed + (unsigned)p);
        Zone z;
        z.closed.resize(cells);
        dbm_generate(z.closed.data(), dim, 100);
        if (!strict) relax(z.closed, dim);

        z.loose = z.closed;
        // Row 0 and the diagonal are kept; the rest, upper bounds in column 0 included, is dropped
        // with a chance of about one in three. Dropping only weakens, so loose stays non-empty,
        // which measureReferenceClosure relies on. Closing it need not give closed back.
        for (uint32_t i = 1; i < dim; ++i) {
            for (uint32_t j = 0; j < dim; ++j) {
                if (i != j && std::rand() % 3 == 0) at(z.loose, dim, i, j) = ENCB_INF;
            }
        }

        z.subset.resize(cells);
        dbm_generateSubset(z.subset.data(), z.closed.data(), dim);
        if (!strict) relax(z.subset, dim);

        // inner lies in closed and partner is grown around it, so the two share at least inner and
        // their intersection is not empty.
        Matrix inner(cells);
        dbm_generateSubset(inner.data(), z.closed.data(), dim);
        z.partner.resize(cells);
        dbm_generateSuperset(z.partner.data(), inner.data(), dim);
        if (!strict) relax(z.partner, dim);

        z.tighten = tighteningOf(z.closed, dim);
        // dim 4 gives clocks 1 to 3; dim 1 would divide by zero.
        z.resetClock = 1 + (uint32_t)std::rand() % (dim - 1);
        // Drawn last, so that the other inputs stay those of earlier runs.
        z.partnerSubset.resize(cells);
        dbm_generateSubset(z.partnerSubset.data(), z.partner.data(), dim);
        if (!strict) relax(z.partnerSubset, dim);
        set.zones.push_back(std::move(z));
    }
    return set;
}

const char* opName(Op op) {
    switch (op) {
    case Op::CLOSURE: return "closure";
    case Op::CONSTRAIN1: return "constrain1";
    case Op::INCLUSION: return "inclusion (isSubsetEq)";
    case Op::ALU_INCLUSION: return "aLU inclusion (isSubsetEqALU)";
    case Op::RELATION: return "relation";
    case Op::INTERSECTION: return "intersection";
    case Op::RESET: return "reset";
    case Op::DELAY: return "delay (up)";
    case Op::FED_SUBTRACT: return "fed subtraction (-=)";
    case Op::FED_COVERS: return "fed exact inclusion (isSubtractionEmpty)";
    }
    return "?";
}

const char* opKey(Op op) {
    switch (op) {
    case Op::CLOSURE: return "closure";
    case Op::CONSTRAIN1: return "constrain1";
    case Op::INCLUSION: return "inclusion";
    case Op::ALU_INCLUSION: return "alu-inclusion";
    case Op::RELATION: return "relation";
    case Op::INTERSECTION: return "intersection";
    case Op::RESET: return "reset";
    case Op::DELAY: return "delay";
    case Op::FED_SUBTRACT: return "fed-subtract";
    case Op::FED_COVERS: return "fed-covers";
    }
    return "?";
}

FedInputs fedInputs(const Zone& z, uint32_t dim) {
    FedInputs f{dbm::fed_t(z.closed.data(), dim), dbm::fed_t(z.subset.data(), dim), dbm::fed_t(dim)};
    f.minuend |= z.partner.data();
    f.subtrahend |= z.partnerSubset.data();
    // The copy is taken before subtracting, as minuend must reach the caller whole. The subtrahend
    // is likewise appended through a copy, pieces.
    f.cover = f.minuend;
    f.cover -= f.subtrahend;
    dbm::fed_t pieces = f.subtrahend;
    f.cover.append(pieces);
    return f;
}

// In-place operations start from a copy in out, since z is const. The return values of those calls
// are dropped; what counts is the matrix left in out.
void kelvoApply(Op op, const Zone& z, uint32_t dim, int32_t* out) {
    const std::size_t bytes = (std::size_t)dim * dim * sizeof(int32_t);
    switch (op) {
    case Op::CLOSURE:
        std::memcpy(out, z.loose.data(), bytes);
        dbm_close(out, dim);
        return;
    case Op::CONSTRAIN1:
        std::memcpy(out, z.closed.data(), bytes);
        dbm_constrain1(out, dim, z.tighten.i, z.tighten.j, z.tighten.bound);
        return;
    case Op::INCLUSION:
        out[0] = dbm_isSubsetEq(z.subset.data(), z.closed.data(), dim);
        return;
    case Op::ALU_INCLUSION: {
        const LUBounds b = luBounds(dim);
        out[0] = dbm_isSubsetEqALU(z.subset.data(), z.closed.data(), dim, b.lower.data(), b.upper.data());
        return;
    }
    case Op::RELATION:
        out[0] = dbm_relation(z.subset.data(), z.closed.data(), dim);
        return;
    case Op::INTERSECTION:
        std::memcpy(out, z.closed.data(), bytes);
        dbm_intersection(out, z.partner.data(), dim);
        return;
    case Op::RESET:
        std::memcpy(out, z.closed.data(), bytes);
        dbm_updateValue(out, dim, z.resetClock, 0);
        return;
    case Op::DELAY:
        std::memcpy(out, z.closed.data(), bytes);
        dbm_up(out, dim);
        return;
    case Op::FED_SUBTRACT: {
        FedInputs f = fedInputs(z, dim);
        f.minuend -= f.subtrahend;
        out[0] = (int32_t)f.minuend.size();
        return;
    }
    case Op::FED_COVERS: {
        const FedInputs f = fedInputs(z, dim);
        out[0] = f.minuend.isSubtractionEmpty(f.cover);
        return;
    }
    }
}

double measureKelvo(Op op, const ZoneSet& set, const Budget& budget) {
    const uint32_t dim = set.dim;
    const std::size_t n = set.zones.size();
    const std::size_t bytes = (std::size_t)dim * dim * sizeof(int32_t);
    // Slots are numbered by k, zones by k % n: with 3 zones, k = 7 works on zone 1 in slot 7.
    Slots slots(dim, budget.maxBatch);
    auto zone = [&](std::size_t k) -> const Zone& { return set.zones[k % n]; };
    auto copyInto = [&](const Matrix Zone::*which) {
        // which is captured by value because the parameter is gone when the returned lambda runs;
        // the rest refers to locals of measureKelvo, which outlive the call to measure.
        return [&, which](std::size_t k) { std::memcpy(slots[k], (zone(k).*which).data(), bytes); };
    };
    auto nothing = [](std::size_t) {};
    switch (op) {
    case Op::CLOSURE:
        return measure(budget, copyInto(&Zone::loose), [&](std::size_t k) { g_sink = dbm_close(slots[k], dim); });
    case Op::CONSTRAIN1:
        return measure(budget, copyInto(&Zone::closed), [&](std::size_t k) {
            const constraint_t& c = zone(k).tighten;
            g_sink = dbm_constrain1(slots[k], dim, c.i, c.j, c.bound);
        });
    case Op::INCLUSION:
        return measure(budget, nothing, [&](std::size_t k) {
            g_sink = dbm_isSubsetEq(zone(k).subset.data(), zone(k).closed.data(), dim);
        });
    case Op::ALU_INCLUSION: {
        const LUBounds b = luBounds(dim);
        return measure(budget, nothing, [&](std::size_t k) {
            g_sink = dbm_isSubsetEqALU(zone(k).subset.data(), zone(k).closed.data(), dim, b.lower.data(),
                                       b.upper.data());
        });
    }
    case Op::RELATION:
        return measure(budget, nothing, [&](std::size_t k) {
            g_sink = dbm_relation(zone(k).subset.data(), zone(k).closed.data(), dim);
        });
    case Op::INTERSECTION:
        return measure(budget, copyInto(&Zone::closed), [&](std::size_t k) {
            g_sink = dbm_intersection(slots[k], zone(k).partner.data(), dim);
        });
    case Op::RESET:
        return measure(budget, copyInto(&Zone::closed),
                       [&](std::size_t k) { dbm_updateValue(slots[k], dim, zone(k).resetClock, 0); });
    case Op::DELAY:
        return measure(budget, copyInto(&Zone::closed), [&](std::size_t k) { dbm_up(slots[k], dim); });
    case Op::FED_SUBTRACT:
    case Op::FED_COVERS: break;
    }

    // Built before timing, one entry for each zone in set order, so feds[k % n] matches zone(k).
    std::vector<FedInputs> feds;
    for (const Zone& z : set.zones) feds.push_back(fedInputs(z, dim));
    if (op == Op::FED_COVERS) {
        return measure(budget, nothing,
                       [&](std::size_t k) { g_sink = feds[k % n].minuend.isSubtractionEmpty(feds[k % n].cover); });
    }
    // The copy-on-write copy of the minuend is made outside the clock, as the
    // peer's copy is.
    std::vector<dbm::fed_t> results(budget.maxBatch, dbm::fed_t(dim));
    return measure(
        budget,
        [&](std::size_t k) {
            // Assigned anew in the set-up, because the timed step changes results[k]; feds itself
            // is only read.
            results[k] = feds[k % n].minuend;
            results[k].makeWritable();
        },
        [&](std::size_t k) { results[k] -= feds[k % n].subtrahend; });
}

// All zones are checked before any timing. The two results are compared cell for cell, and an
// empty result counts as a disagreement, as the loose zones are non-empty.
double measureReferenceClosure(const ZoneSet& set, const Budget& budget) {
    const uint32_t dim = set.dim;
    const std::size_t n = set.zones.size();
    const std::size_t bytes = (std::size_t)dim * dim * sizeof(int32_t);
    Matrix mine(dim * dim), library(dim * dim);
    for (const Zone& z : set.zones) {
        std::memcpy(mine.data(), z.loose.data(), bytes);
        const bool nonEmpty = referenceClosure(mine.data(), dim);
        kelvoApply(Op::CLOSURE, z, dim, library.data());
        if (!nonEmpty || mine != library) {
            throw std::runtime_error("reference closure disagrees with dbm_close at dim " + std::to_string(dim));
        }
    }
    Slots slots(dim, budget.maxBatch);
    return measure(
        budget, [&](std::size_t k) { std::memcpy(slots[k], set.zones[k % n].loose.data(), bytes); },
        [&](std::size_t k) { g_sink = referenceClosure(slots[k], dim); });
}

}  // namespace bench
