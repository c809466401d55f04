// The peer side of the benchmark: the same operations with the Parma
// Polyhedra Library's BD_Shape<int32_t>, which has no strict bounds. kelvo's
// clock k (k >= 1) is the peer's variable k - 1; the reference clock has no
// variable, so cell (i, 0) bounds a variable from above and cell (0, j) from
// below. Every result is checked against kelvo's before anything is timed.
//
// The federation rows use Pointset_Powerset<NNC_Polyhedron>: an NNC polyhedron
// holds strict bounds, and the powerset's difference_assign and
// geometrically_covers are exact.
#include <ppl.hh>

#include <stdexcept>
#include <string>

#include "zones.h"

namespace bench {

namespace {

namespace P = Parma_Polyhedra_Library;
using Shape = P::BD_Shape<int32_t>;

// Cell (i, j) holds the upper bound of clock i minus clock j, so a value of 5 in cell (2, 1)
// becomes Variable(1) - Variable(0) <= 5. Infinite cells add nothing, because the shape starts as
// the universe, and the diagonal is skipped.
Shape toShape(const int32_t* m, uint32_t dim) {
    Shape s(dim - 1, P::UNIVERSE);
    for (uint32_t i = 0; i < dim; ++i) {
        for (uint32_t j = 0; j < dim; ++j) {
            const int32_t b = m[i * dim + j];
            if (i == j || b == ENCB_INF) continue;
            if (encb_isStrict(b)) throw std::runtime_error("strict bound given to the peer");
            const P::Coefficient v(encb_value(b));
            if (j == 0) {
                s.add_constraint(P::Variable(i - 1) <= v);
            } else if (i == 0) {
                // A lower bound is stored negated: -3 in cell (0, j) says that the variable is at
                // least 3.
                s.add_constraint(-P::Variable(j - 1) <= v);
            } else {
                s.add_constraint(P::Variable(i - 1) - P::Variable(j - 1) <= v);
            }
        }
    }
    return s;
}

// Closing the shape here keeps that work out of the timings of operations that start from a closed
// zone.
Shape closedShape(const Matrix& m, uint32_t dim) {
    Shape s = toShape(m.data(), dim);
    (void)s.is_empty();  // closes it
    return s;
}

// The result is non-strict whatever the strictness of c.bound, so it matches kelvo's constraint
// only when that bound is non-strict too.
P::Constraint toConstraint(const constraint_t& c) {
    const P::Coefficient v(encb_value(c.bound));
    if (c.j == 0) return P::Variable(c.i - 1) <= v;
    if (c.i == 0) return -P::Variable(c.j - 1) <= v;
    return P::Variable(c.i - 1) - P::Variable(c.j - 1) <= v;
}

// The direction of time: every clock advances at rate 1.
Shape unitRates(uint32_t dim) {
    // A single point with coordinate 1 for each clock; time_elapse_assign takes it as the
    // direction in which the zone is extended.
    Shape s(dim - 1, P::UNIVERSE);
    for (uint32_t k = 0; k + 1 < dim; ++k) s.add_constraint(P::Variable(k) == 1);
    return s;
}

// One zone as the peer sees it, with the shapes the operations start from.
struct PeerZone {
    Shape loose;    // not closed
    Shape closed;   // closed
    Shape subset;
    Shape partner;
    P::Constraint tighten;
    P::Variable resetVar;
};

// The peer closes its shapes lazily, so is_empty is called for its side effect: without it the
// timing would leave out the closure that puts the result in closed form. Operations that reach
// the default case are handled by the callers and never come here from measurePeer.
void apply(Op op, const PeerZone& z, const Shape& rates, Shape& s) {
    switch (op) {
    case Op::CLOSURE: (void)s.is_empty(); return;
    case Op::CONSTRAIN1: s.add_constraint(z.tighten); (void)s.is_empty(); return;
    case Op::INTERSECTION: s.intersection_assign(z.partner); (void)s.is_empty(); return;
    case Op::RESET: s.affine_image(z.resetVar, P::Linear_Expression(0)); (void)s.is_empty(); return;
    case Op::DELAY: s.time_elapse_assign(rates); return;
    default: return;
    }
}

// Storing results in a volatile keeps the compiler from dropping the timed calls as unused.
volatile int g_sink;

using Polyhedron = P::NNC_Polyhedron;
using Powerset = P::Pointset_Powerset<Polyhedron>;

Polyhedron toPolyhedron(const int32_t* m, uint32_t dim) {
    P::Constraint_System cs;
    for (uint32_t i = 0; i < dim; ++i) {
        for (uint32_t j = 0; j < dim; ++j) {
            const int32_t b = m[i * dim + j];
            if (i == j || b == ENCB_INF) continue;
            // The reference clock contributes no term, so a strict bound of -3 in cell (0, 2)
            // gives -Variable(1) < -3.
            P::Linear_Expression e;
            if (i > 0) e += P::Variable(i - 1);
            if (j > 0) e -= P::Variable(j - 1);
            const P::Coefficient v(encb_value(b));
            if (encb_isStrict(b)) {
                cs.insert(e < v);
            } else {
                cs.insert(e <= v);
            }
        }
    }
    Polyhedron p(dim - 1, P::UNIVERSE);
    p.add_constraints(cs);
    return p;
}

Powerset toPowerset(const dbm::fed_t& f) {
    const uint32_t dim = f.getDimension();
    // Starts without disjuncts, so an empty federation stays empty; a universe here would swallow
    // the DBMs added below.
    Powerset s(dim - 1, P::EMPTY);
    for (const dbm::dbm_t& d : f) s.add_disjunct(toPolyhedron(d.getDBM(), dim));
    return s;
}

double measurePeerFed(Op op, const ZoneSet& set, const Budget& budget) {
    struct PeerFeds {
        Powerset minuend, subtrahend, cover;
    };
    const uint32_t dim = set.dim;
    std::vector<PeerFeds> feds;
    for (std::size_t p = 0; p < set.zones.size(); ++p) {
        const FedInputs f = fedInputs(set.zones[p], dim);
        feds.push_back(PeerFeds{toPowerset(f.minuend), toPowerset(f.subtrahend), toPowerset(f.cover)});
        bool same;
        if (op == Op::FED_SUBTRACT) {
            dbm::fed_t mine = f.minuend;
            mine -= f.subtrahend;
            // Works on a copy, because difference_assign overwrites its left side and the stored
            // minuend is needed again for timing.
            Powerset peer = feds.back().minuend;
            peer.difference_assign(feds.back().subtrahend);
            // Compares the sets of points and not the lists of pieces, since the two libraries may
            // cut the same difference differently.
            same = peer.geometrically_equals(toPowerset(mine));
        } else {
            // The cover contains the minuend exactly when subtracting the cover from it leaves
            // nothing. Both libraries answering no is agreement as well.
            same = feds.back().cover.geometrically_covers(feds.back().minuend) ==
                   f.minuend.isSubtractionEmpty(f.cover);
        }
        if (!same) {
            throw std::runtime_error(std::string(opName(op)) + ": the peer and kelvo disagree at dim " +
                                     std::to_string(dim) + ", zone " + std::to_string(p));
        }
    }
    const std::size_t n = feds.size();
    if (op == Op::FED_COVERS) {
        return measure(budget, [](std::size_t) {}, [&](std::size_t k) {
            g_sink = feds[k % n].cover.geometrically_covers(feds[k % n].minuend);
        });
    }
    // measure uses slot numbers below maxBatch, so this many slots suffice. The inputs are reused
    // in turn: with 16 zones, slot 17 gets the federation of zone 1.
    std::vector<Powerset> slots(budget.maxBatch, Powerset(dim - 1, P::EMPTY));
    return measure(
        budget, [&](std::size_t k) { slots[k] = feds[k % n].minuend; },
        [&](std::size_t k) { slots[k].difference_assign(feds[k % n].subtrahend); });
}

}  // namespace

double measurePeer(Op op, const ZoneSet& set, const Budget& budget) {
    // A negative figure means that the peer has no counterpart for the operation; the caller
    // prints a dash for it.
    if (op == Op::RELATION || op == Op::ALU_INCLUSION) return -1;
    if (op == Op::FED_SUBTRACT || op == Op::FED_COVERS) return measurePeerFed(op, set, budget);
    const uint32_t dim = set.dim;
    std::vector<PeerZone> zones;
    for (const Zone& z : set.zones) {
        // resetClock must be at least 1, because the reference clock has no variable.
        zones.push_back(PeerZone{toShape(z.loose.data(), dim), closedShape(z.closed, dim),
                                 closedShape(z.subset, dim), closedShape(z.partner, dim),
                                 toConstraint(z.tighten), P::Variable(z.resetClock - 1)});
    }
    const Shape rates = unitRates(dim);
    const std::size_t n = zones.size();

    // Receives kelvo's result for one zone at a time: a whole matrix, or for inclusion just a
    // truth value in its first cell.
    Matrix expected(dim * dim);
    for (std::size_t p = 0; p < n; ++p) {
        kelvoApply(op, set.zones[p], dim, expected.data());
        bool same;
        if (op == Op::INCLUSION) {
            same = (bool)expected[0] == zones[p].closed.contains(zones[p].subset);
        } else {
            // Closure has to start from the loose shape, as a closed one would leave it nothing to
            // do.
            Shape s = op == Op::CLOSURE ? zones[p].loose : zones[p].closed;
            apply(op, zones[p], rates, s);
            same = s == toShape(expected.data(), dim);
        }
        if (!same) {
            throw std::runtime_error(std::string(opName(op)) + ": the peer and kelvo disagree at dim " +
                                     std::to_string(dim) + ", zone " + std::to_string(p));
        }
    }

    if (op == Op::INCLUSION) {
        // contains leaves the value of both shapes as it was, so there is nothing to prepare
        // between samples.
        return measure(budget, [](std::size_t) {},
                       [&](std::size_t k) { g_sink = zones[k % n].closed.contains(zones[k % n].subset); });
    }
    // apply changes its shape, so the timed runs work on copies renewed before each batch. Without
    // that, a second closure of a slot would find it already closed and look far too cheap.
    std::vector<Shape> slots(budget.maxBatch, Shape(dim - 1, P::UNIVERSE));
    return measure(
        budget,
        [&](std::size_t k) { slots[k] = op == Op::CLOSURE ? zones[k % n].loose : zones[k % n].closed; },
        [&](std::size_t k) { apply(op, zones[k % n], rates, slots[k]); });
}

}  // namespace bench
