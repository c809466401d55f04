// Fed.random: a federation of a few random DBMs, for experiments and tests
// written in Ruby. Randomness comes from the standard rand(), which the
// binding never seeds: the same generator state gives the same federation.
#include <cstdint>
#include <cstdlib>

#include "binding.h"
#include "boundary.h"
#include "convert.h"
#include "dbm/fed/fed.h"
#include "dbm/gen.h"
#include "fed_object.h"
#include "fed_pair.h"
#include "methods.h"

namespace kelvo_ruby {

namespace {

// The bound range of the generated DBMs (dbm_generate).
constexpr int32_t RANDOM_RANGE = 100;

}  // namespace

/*
 * call-seq:
 *   KELVO::Fed.random(dim)   -> fed
 *
 * A new Fed of 1 to 5 random zones of dimension dim with bounds below 100,
 * for experiments and tests. Drawn from the C library's rand, which the
 * binding never seeds. Errors as for Fed.zero.
 */
VALUE cFed_random(VALUE, VALUE dim) {
    return run_new(dim, [](dbm::fed_t& f) {
        const uint32_t d = f.getDimension();
        const int count = 1 + rand() % 5;
        for (int k = 0; k < count; ++k) {
            dbm::dbm_t z;
            dbm_generate(z.setNew(d), d, RANDOM_RANGE);
            // The union drops DBMs included in others, so the result holds
            // between 1 and count DBMs.
            f |= z;
        }
    });
}

}  // namespace kelvo_ruby
