// dbm_t::toString: a DBM as the conjunction of its minimal constraints.
#include <cstdio>

#include "base/bitstring.h"
#include "dbm/clock_accessor.h"
#include "dbm/dbm_t.h"
#include "dbm/internal/scratch.h"
#include "dbm/mingraph.h"

namespace dbm {

// Appends v printed with format (one %d, possibly with one %s for text).
static void appendInt(std::string& out, const char* format, int32_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, v);
    out += buf;
}

static const char* sign(encbound_t b) { return encb_isStrict(b) ? "<" : "<="; }

std::string dbm_t::toString(const ClockAccessor& access) const {
    if (isEmpty()) return "false";
    uint32_t dim = getDimension();
    const int32_t* a = rec()->matrix;
    uint32_t words = bits_words(dim * dim);
    internal::Scratch<uint32_t> scratch(words + 1);
    uint32_t* bits = scratch.get();
    uint32_t n = dbm_analyzeForMinDBM(a, dim, bits);
    n = dbm_cleanBitMatrix(a, dim, bits, n);
    if (n == 0) return "true";

    // Clears the bit of cell (i, j), counting it off when it was set, so that
    // the opposite bound of a fixed value or difference is not printed again.
    auto takeOpposite = [&](uint32_t i, uint32_t j) {
        uint32_t k = i * dim + j;
        if (bits_get(bits, k)) {
            bits_reset(bits, k);
            --n;
        }
    };

    std::string out = "(";
    bool first = true;
    for (uint32_t i = 0; i < dim && n > 0; ++i) {
        for (uint32_t j = 0; j < dim && n > 0; ++j) {
            if (!bits_get(bits, i * dim + j)) continue;
            if (!first) out += " && ";
            first = false;
            encbound_t c = a[i * dim + j], opposite = a[j * dim + i];
            bool fixed = opposite != ENCB_INF && encb_add(c, opposite) == ENCB_LEQ_ZERO;
            if (fixed) takeOpposite(j, i);
            if (i == 0) {
                if (fixed) {
                    out += access.nameOfClock(j);
                    appendInt(out, "==%d", -encb_value(c));
                } else {
                    appendInt(out, "%d", -encb_value(c));
                    out += sign(c);
                    out += access.nameOfClock(j);
                }
            } else if (fixed) {
                out += access.nameOfClock(i);
                if (j != 0 && c == ENCB_LEQ_ZERO) {
                    out += "==";
                    out += access.nameOfClock(j);
                } else if (j == 0) {
                    appendInt(out, "==%d", encb_value(c));
                } else {
                    out += "-";
                    out += access.nameOfClock(j);
                    appendInt(out, "==%d", encb_value(c));
                }
            } else {
                out += access.nameOfClock(i);
                if (j != 0 && encb_value(c) == 0) {
                    out += sign(c);
                    out += access.nameOfClock(j);
                } else if (j == 0) {
                    out += sign(c);
                    appendInt(out, "%d", encb_value(c));
                } else {
                    out += "-";
                    out += access.nameOfClock(j);
                    out += sign(c);
                    appendInt(out, "%d", encb_value(c));
                }
            }
            --n;
        }
    }
    out += ")";
    return out;
}

}  // namespace dbm
