// The queries of KELVO::Fed that compare or test a federation without
// changing its valuations: satisfies?, unbounded?, intersects?,
// subtraction_empty?, the comparisons <, >, <=, >=, == and contains?.
//
// The comparisons with a Fed go through the relation cache when it is on.
// The cache interns the DBMs of both operands, which may change their lists
// but never their valuations, so comparing frozen federations is allowed.
#include <cstdint>

#include "binding.h"
#include "boundary.h"
#include "convert.h"
#include "dbm/constraints.h"
#include "dbm/fed/fed.h"
#include "fed_args.h"
#include "fed_object.h"
#include "methods.h"
#include "relation_cache.h"

namespace kelvo_ruby {

namespace {

VALUE to_bool(bool b) { return b ? Qtrue : Qfalse; }

// Reads other as an operand and returns query(receiver, operand), the
// operand being the other federation or a temporary DBM of the Matrix's
// cells.
template <typename Query>
VALUE query_operand(VALUE self, VALUE other, Query&& query) {
    operand_t operand;
    read_operand(self, other, &operand);
    dbm::fed_t* fed = fed_of(self);
    dbm::fed_t* otherFed = operand.isFed ? fed_of(operand.object) : nullptr;
    const matrix_cells_t& cells = operand.cells;
    bool r = false;
    guarded([&] {
        if (otherFed) {
            r = query(*fed, *otherFed);
        } else {
            const dbm::dbm_t d = cells2dbm(cells);
            r = query(*fed, d);
        }
    });
    release_operand(&operand);
    return to_bool(r);
}

enum comparison_t { LT, GT, LE, GE, EQ };

// The comparison of the receiver with a Fed or a Matrix.
template <comparison_t OP>
struct compare_t {
    bool operator()(dbm::fed_t& f, dbm::fed_t& other) const {
        if (relationCache) {
            relationCache->leftFed = &f;
            switch (OP) {
                case LT:
                    return relationCache->lt(other);
                case GT:
                    return relationCache->gt(other);
                case LE:
                    return relationCache->le(other);
                case GE:
                    return relationCache->ge(other);
                case EQ:
                    return relationCache->eq(other);
            }
        }
        switch (OP) {
            case LT:
                return f.exactRelation(other) == REL_SUBSET;
            case GT:
                return f.exactRelation(other) == REL_SUPERSET;
            case LE:
                return f.isSubtractionEmpty(other);
            case GE:
                return other.isSubtractionEmpty(f);
            case EQ:
                return f.exactRelation(other) == REL_EQUAL;
        }
        return false;
    }
    // Matrices never go through the cache.
    bool operator()(const dbm::fed_t& f, const dbm::dbm_t& d) const {
        switch (OP) {
            case LT:
                return f.exactRelation(d) == REL_SUBSET;
            case GT:
                return f.exactRelation(d) == REL_SUPERSET;
            case LE:
                return f <= d;
            case GE:
                return d.isSubtractionEmpty(f);
            case EQ:
                return f.exactRelation(d) == REL_EQUAL;
        }
        return false;
    }
};

struct intersects_t {
    bool operator()(const dbm::fed_t& f, const dbm::fed_t& other) const { return f.intersects(other); }
    bool operator()(const dbm::fed_t& f, const dbm::dbm_t& d) const { return f.intersects(d); }
};

// A Fed: whether the receiver minus it is empty; a Matrix: whether the
// receiver is included in its zone.
struct subtraction_empty_t {
    bool operator()(const dbm::fed_t& f, const dbm::fed_t& other) const {
        return f.isSubtractionEmpty(other);
    }
    bool operator()(const dbm::fed_t& f, const dbm::dbm_t& d) const { return f <= d; }
};

}  // namespace

VALUE cFed_lt(VALUE self, VALUE other) { return query_operand(self, other, compare_t<LT>()); }
VALUE cFed_gt(VALUE self, VALUE other) { return query_operand(self, other, compare_t<GT>()); }
VALUE cFed_le(VALUE self, VALUE other) { return query_operand(self, other, compare_t<LE>()); }
VALUE cFed_ge(VALUE self, VALUE other) { return query_operand(self, other, compare_t<GE>()); }
VALUE cFed_eq(VALUE self, VALUE other) { return query_operand(self, other, compare_t<EQ>()); }

VALUE cFed_intersects(VALUE self, VALUE other) { return query_operand(self, other, intersects_t()); }

VALUE cFed_isSubtractionEmpty(VALUE self, VALUE other) {
    return query_operand(self, other, subtraction_empty_t());
}

VALUE cFed_isUnbounded(VALUE self) {
    const dbm::fed_t* fed = fed_of(self);
    bool r = false;
    guarded([&] { r = fed->isUnbounded(); });
    return to_bool(r);
}

VALUE cFed_satisfies(int argc, VALUE* argv, VALUE self) {
    constraint_t k = read_constraint(argc, argv, self);
    const dbm::fed_t* fed = fed_of(self);
    bool r = false;
    guarded([&] { r = fed->satisfies(k.i, k.j, k.bound); });
    return to_bool(r);
}

VALUE cFed_contains(VALUE self, VALUE point) {
    volatile VALUE holder = Qfalse;
    uint32_t dim;
    const double* p =
        read_point(self, point, "Array of Fixnum or Float expected", Qnil, nullptr, &holder, &dim);
    check_same_dim(self, dim);
    const dbm::fed_t* fed = fed_of(self);
    bool r = false;
    guarded([&] { r = fed->contains(p, dim); });
    free_buffer(&holder);
    return to_bool(r);
}

}  // namespace kelvo_ruby
