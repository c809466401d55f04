// dbm_t::toString: a DBM as the conjunction of its minimal constraints.
#include <ostream>

#include "base/bitstring.h"
#include "dbm/clock_accessor.h"
#include "dbm/constraint_text.h"
#include "dbm/dbm_t.h"
#include "dbm/internal/scratch.h"

namespace dbm {

// Emptiness is tested first, so the matrix is read only for a non-empty zone. textConstraints then
// marks cells in a bit set, and nextTextConstraint turns them one by one into pieces that are
// appended here.
std::string dbm_t::toString(const ClockAccessor& access) const {
    if (isEmpty()) return "false";
    uint32_t dim = getDimension();
    const int32_t* a = rec()->matrix;
    // One bit per matrix cell: dim 6 has 36 cells, which take two words, and one further word is
    // requested.
    internal::Scratch<uint32_t> scratch(bits_words(dim * dim) + 1);
    uint32_t* bits = scratch.get();
    if (textConstraints(a, dim, bits) == 0) return "true";

    std::string out = "(";
    // Empty before the first constraint only, so no separator leads or trails.
    const char* separator = "";
    uint32_t cell = 0;
    constraint_text_t text;
    // The cursor in cell must survive from one call to the next.
    while (nextTextConstraint(a, dim, bits, &cell, &text)) {
        out += separator;
        separator = " && ";
        for (uint32_t k = 0; k < text.count; ++k) {
            const constraint_text_t::piece_t& p = text.pieces[k];
            switch (p.kind) {
                case constraint_text_t::CLOCK: out += access.nameOfClock((uint32_t)p.value); break;
                case constraint_text_t::NUMBER: out += std::to_string(p.value); break;
                case constraint_text_t::SYMBOL: out += p.text; break;
            }
        }
    }
    out += ")";
    return out;
}

std::ostream& operator<<(std::ostream& os, const dbm_t& d) { return os << d.toString(IndexedClockAccessor()); }

}  // namespace dbm
