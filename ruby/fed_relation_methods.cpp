// The methods of KELVO::Fed that compare federations as wholes: relation
// (through the relation cache when it is on), the switch of the cache, and
// the structural equality and hash that let federations serve as Hash keys.
#include <cstdint>

#include "binding.h"
#include "boundary.h"
#include "convert.h"
#include "dbm/fed/fed.h"
#include "fed_object.h"
#include "matrix_convert.h"
#include "methods.h"
#include "relation_cache.h"
#include "relation_object.h"

namespace kelvo_ruby {

namespace {

// The relation of the receiver to a Matrix, never cached. The Matrix's size
// and cells are read through Ruby calls that may change the receiver, so its
// dimension is read after the size and checked again after the cells.
relation_t relation_to_matrix(VALUE self, VALUE matrix) {
    int32_t n = call_size(matrix);
    const uint32_t dim = fed_of(self)->getDimension();
    check_size(n, dim);
    volatile VALUE holder = Qfalse;
    matrix_cells_t m = read_matrix(matrix, dim, &holder);
    const dbm::fed_t* fed = fed_of(self);
    check_dim((int32_t)dim, (int32_t)fed->getDimension());
    relation_t r = REL_DIFFERENT;
    guarded([&] { r = fed->exactRelation(cells2dbm(m)); });
    release_cells(&holder);
    return r;
}

// The relation of the receiver to another Fed of the same dimension.
relation_t relation_to_fed(VALUE self, VALUE other) {
    dbm::fed_t* fed = fed_of(self);
    dbm::fed_t* otherFed = fed_of(other);
    check_dim(*fed, *otherFed);
    relation_t r = REL_DIFFERENT;
    guarded([&] {
        if (relationCache) {
            relationCache->leftFed = fed;
            r = relationCache->exactRelation(*otherFed);
        } else {
            r = fed->exactRelation(*otherFed);
        }
    });
    return r;
}

}  // namespace

VALUE cFed_relation(VALUE self, VALUE other) {
    const bool isFed = check_Fed_Matrix(other);
    // Made first, so that nothing can fail once the receiver is interned.
    VALUE result = relation_new(REL_DIFFERENT);
    const relation_t r = isFed ? relation_to_fed(self, other) : relation_to_matrix(self, other);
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
