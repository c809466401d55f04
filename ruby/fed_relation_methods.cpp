// The methods of KELVO::Fed that compare federations as wholes: relation
// (through the relation cache when it is on), the switch of the cache, and
// the structural equality and hash that let federations serve as Hash keys.
#include <cstdint>

#include "binding.h"
#include "boundary.h"
#include "convert.h"
#include "dbm/fed/fed.h"
#include "fed_args.h"
#include "fed_object.h"
#include "fed_pair.h"
#include "matrix_convert.h"
#include "methods.h"
#include "relation_cache.h"
#include "relation_object.h"

namespace kelvo_ruby {

namespace {

// The relation of the receiver to the operand: to another Fed through the
// relation cache when it is on, to a Matrix's zone never cached.
struct relation_of_t {
    relation_t operator()(dbm::fed_t& f, dbm::fed_t& other) const {
        if (!relationCache) return f.exactRelation(other);
        relationCache->leftFed = &f;
        return relationCache->exactRelation(other);
    }
    relation_t operator()(const dbm::fed_t& f, const dbm::dbm_t& d) const { return f.exactRelation(d); }
};

}  // namespace

VALUE cFed_relation(VALUE self, VALUE other) {
    operand_t operand;
    read_operand(self, other, &operand);
    // Made before the operation, so that nothing can fail once the receiver
    // is interned.
    VALUE result = relation_new(REL_DIFFERENT);
    relation_t r = REL_DIFFERENT;
    guarded_operand(*fed_of(self), &operand, [&](dbm::fed_t& f, auto& x) { r = relation_of_t()(f, x); });
    set_relation(result, r);
    return result;
}

VALUE cFed_setRelationCache(VALUE klass, VALUE flag) {
    RelationCache* old = relationCache;
    relationCache = nullptr;
    delete old;
    if (flag == Qtrue) guarded([] { relationCache = new RelationCache(); });
    return klass;
}

VALUE cFed_eql(VALUE self, VALUE other) {
    dbm::fed_t* fed = fed_of(self);
    // A Fed by its data type: an object wrapping anything else (a Relation,
    // say) raises TypeError rather than being read as a federation.
    dbm::fed_t* otherFed = fed_of(other);
    // Empty federations of different dimensions hold the same (no) DBMs but
    // are different values; == does not even compare them.
    if (fed->getDimension() != otherFed->getDimension() || fed->size() != otherFed->size()) return Qfalse;
    bool equal = false;
    guarded([&] {
        fed_array_t L = fed2array(*fed);
        fed_array_t R{nullptr, 0};
        try {
            R = fed2array(*otherFed);
        } catch (...) {
            release_array(L);
            throw;
        }
        equal = same_array(L, R);
        release_array(L);
        release_array(R);
    });
    return equal ? Qtrue : Qfalse;
}

VALUE cFed_hash(VALUE self) {
    dbm::fed_t* fed = fed_of(self);
    uint32_t h = 0;
    guarded([&] {
        fed_array_t L = fed2array(*fed);
        h = hash_array(L, L.size);
        release_array(L);
    });
    // Read as a signed 32-bit value, so a hash with the top bit set is a
    // negative Integer (always a Fixnum: nothing is allocated).
    return LONG2FIX((long)(int32_t)h);
}

}  // namespace kelvo_ruby
