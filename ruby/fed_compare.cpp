// The queries of KELVO::Fed that compare or test a federation without
// changing its valuations: satisfies?, unbounded?, intersects?,
// subtraction_empty?, the comparisons <, >, <=, >=, == and contains?.
//
// The comparisons with a Fed go through the relation cache when it is on.
// The cache interns the DBMs of both operands, which may change their lists
// but never their valuations, so comparing frozen federations is allowed.
#include <cstdint>
#include <type_traits>

#include "binding.h"
#include "boundary.h"
#include "convert.h"
#include "dbm/constraints.h"
#include "dbm/fed/fed.h"
#include "fed_args.h"
#include "fed_object.h"
#include "fed_pair.h"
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
    bool r = false;
    guarded_operand(*fed_of(self), &operand, [&](dbm::fed_t& f, auto& x) { r = query(f, x); });
    return to_bool(r);
}

// Whether f is included in the operand: a Fed by subtraction, a Matrix's
// zone by the exact inclusion test of the federation.
bool included(const dbm::fed_t& f, const dbm::fed_t& other) { return f.isSubtractionEmpty(other); }
bool included(const dbm::fed_t& f, const dbm::dbm_t& d) { return f <= d; }

// Whether the operand includes f.
bool includes(const dbm::fed_t& f, const dbm::fed_t& other) { return other.isSubtractionEmpty(f); }
bool includes(const dbm::fed_t& f, const dbm::dbm_t& d) { return d.isSubtractionEmpty(f); }

enum comparison_t { LT, GT, LE, GE, EQ };

// The comparison of the receiver with a Fed or a Matrix. A Fed goes
// through the relation cache when it is on; a Matrix never does.
template <comparison_t OP>
struct compare_t {
    template <typename Operand>
    bool operator()(dbm::fed_t& f, Operand& other) const {
        if constexpr (std::is_same<std::remove_const_t<Operand>, dbm::fed_t>::value) {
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
        }
        switch (OP) {
            case LT:
                return f.exactRelation(other) == REL_SUBSET;
            case GT:
                return f.exactRelation(other) == REL_SUPERSET;
            case LE:
                return included(f, other);
            case GE:
                return includes(f, other);
            case EQ:
                return f.exactRelation(other) == REL_EQUAL;
        }
        return false;
    }
};

}  // namespace

VALUE cFed_lt(VALUE self, VALUE other) { return query_operand(self, other, compare_t<LT>()); }
VALUE cFed_gt(VALUE self, VALUE other) { return query_operand(self, other, compare_t<GT>()); }
VALUE cFed_le(VALUE self, VALUE other) { return query_operand(self, other, compare_t<LE>()); }
VALUE cFed_ge(VALUE self, VALUE other) { return query_operand(self, other, compare_t<GE>()); }
VALUE cFed_eq(VALUE self, VALUE other) { return query_operand(self, other, compare_t<EQ>()); }

VALUE cFed_intersects(VALUE self, VALUE other) {
    return query_operand(self, other, [](const dbm::fed_t& f, const auto& x) { return f.intersects(x); });
}

// A Fed: whether the receiver minus it is empty; a Matrix: whether the
// receiver is included in its zone.
VALUE cFed_isSubtractionEmpty(VALUE self, VALUE other) {
    return query_operand(self, other, [](const dbm::fed_t& f, const auto& x) { return included(f, x); });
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
    bool r = false;
    run_point(self, point, "Array of Fixnum or Float expected", Qundef,
              [&](const dbm::fed_t& f, const double* p, uint32_t dim, double) { r = f.contains(p, dim); });
    return to_bool(r);
}

}  // namespace kelvo_ruby
