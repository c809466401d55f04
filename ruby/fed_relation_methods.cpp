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

/*
 * call-seq:
 *   fed.relation(other)   -> relation
 *
 * How the receiver compares with other (a Fed or a KELVO::Matrix of the same
 * dimension), as a new KELVO::Relation: Equal, Subset (the receiver is
 * strictly included), Superset or Different. With the relation cache on
 * (Fed.relation_cache), comparisons of two Feds are remembered.
 *
 * Raises TypeError for any other operand and ArgumentError "incompatible
 * dimensions (a and b)" for one of another dimension.
 *
 *   KELVO::Fed.zero(2).relation(KELVO::Fed.init(2)).to_s   # => "Subset"
 */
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

/*
 * call-seq:
 *   KELVO::Fed.relation_cache(flag)   -> KELVO::Fed
 *
 * Drops the process-wide relation cache and, when flag is true (the object
 * true, nothing else), starts a new empty one. While it is on, relation and
 * the comparisons of two Feds remember each pair's answer; it keeps every
 * federation it has seen alive until it is dropped.
 */
VALUE cFed_setRelationCache(VALUE klass, VALUE flag) {
    RelationCache* old = relationCache;
    relationCache = nullptr;
    delete old;
    if (flag == Qtrue) guarded([] { relationCache = new RelationCache(); });
    return klass;
}

/*
 * call-seq:
 *   fed.eql?(other)   -> true or false
 *
 * Structural equality: the same dimension and the same zones, in any order
 * (the receiver and other are interned on the way). Feds that are == but split
 * differently into zones are not eql?. other must be a Fed (TypeError).
 */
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

/*
 * call-seq:
 *   fed.hash   -> integer
 *
 * A hash that agrees with #eql? within one process, so Feds can be Hash keys.
 * Interns the receiver's zones.
 */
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
