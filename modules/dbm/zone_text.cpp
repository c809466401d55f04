// The readable text of a zone: equalities grouped, then the minimal graph's
// other cells by pair of clocks.
#include "dbm/zone_text.h"

#include <algorithm>
#include <utility>

#include "base/bitstring.h"
#include "dbm/closure.h"
#include "dbm/constraint_text.h"

namespace dbm {

namespace {

const char* relation(encbound_t b) { return encb_isStrict(b) ? " < " : " <= "; }

// Whether xi and xj have a fixed difference (b_ij + b_ji == <=0).
bool fixedDifference(const int32_t* m, uint32_t dim, uint32_t i, uint32_t j) {
    const encbound_t a = m[i * dim + j], b = m[j * dim + i];
    return a != ENCB_INF && b != ENCB_INF && encb_add(a, b) == ENCB_LEQ_ZERO;
}

struct writer_t {
    const int32_t* m;
    uint32_t dim;
    const ClockAccessor& names;
    std::vector<std::string>& out;

    std::string name(uint32_t i) const { return names.nameOfClock(i); }
    std::string difference(uint32_t a, uint32_t b) const { return name(a) + " - " + name(b); }

    // The class of clocks whose smallest member is leader: one chain per
    // value, then how far apart the chains are (or their values).
    void equalities(const std::vector<uint32_t>& members, uint32_t leader) {
        std::vector<std::pair<int32_t, uint32_t>> byOffset;  // (x_m - x_leader, m)
        for (uint32_t c : members) byOffset.push_back({encb_value(m[c * dim + leader]), c});
        std::sort(byOffset.begin(), byOffset.end());
        std::vector<std::pair<int32_t, uint32_t>> heads;  // (offset, first clock) of each chain
        for (size_t k = 0; k < byOffset.size();) {
            size_t end = k;
            std::string chain;
            for (; end < byOffset.size() && byOffset[end].first == byOffset[k].first; ++end) {
                if (byOffset[end].second == 0) continue;  // the reference clock: its value ends the chain
                if (!chain.empty()) chain += " == ";
                chain += name(byOffset[end].second);
            }
            uint32_t head = byOffset[k].second;
            if (leader == 0) {
                if (!chain.empty()) out.push_back(chain + " == " + std::to_string(byOffset[k].first));
            } else {
                if (end - k > 1) out.push_back(chain);
                heads.push_back({byOffset[k].first, head});
            }
            k = end;
        }
        for (size_t k = 1; k < heads.size(); ++k)
            out.push_back(difference(heads[k].second, heads[k - 1].second) +
                          " == " + std::to_string(heads[k].first - heads[k - 1].first));
    }

    // The bounds of x_b (a == 0) or of the difference of x_a and x_b; has
    // says which of the cells (a, b) and (b, a) the graph holds.
    void bounds(uint32_t a, uint32_t b, bool hasAB, bool hasBA) {
        const encbound_t ab = m[a * dim + b], ba = m[b * dim + a];
        if (a == 0) {  // ab bounds -x_b, ba bounds x_b
            std::string text;
            if (hasAB) text = std::to_string(-encb_value(ab)) + relation(ab);
            text += name(b);
            if (hasBA) text += relation(ba) + std::to_string(encb_value(ba));
            out.push_back(text);
            return;
        }
        if (hasAB != hasBA) {
            // One bound x_i - x_j op v: by the clocks when v is 0, else with
            // a non-negative constant.
            const uint32_t i = hasAB ? a : b, j = hasAB ? b : a;
            const encbound_t bound = hasAB ? ab : ba;
            const int32_t v = encb_value(bound);
            if (v == 0)
                out.push_back(name(i) + relation(bound) + name(j));
            else if (v > 0)
                out.push_back(difference(i, j) + relation(bound) + std::to_string(v));
            else
                out.push_back(std::to_string(-v) + relation(bound) + difference(j, i));
            return;
        }
        // Both: -v_ba op x_a - x_b op v_ab, turned to x_b - x_a when it is
        // never positive.
        const int32_t low = -encb_value(ba), high = encb_value(ab);
        if (high <= 0)
            out.push_back(std::to_string(-high) + relation(ab) + difference(b, a) + relation(ba) +
                          std::to_string(-low));
        else
            out.push_back(std::to_string(low) + relation(ba) + difference(a, b) + relation(ab) +
                          std::to_string(high));
    }
};

}  // namespace

std::vector<std::string> readableConstraints(const int32_t* m, uint32_t dim, const ClockAccessor& names) {
    std::vector<std::string> out;
    if (dbm_isEmpty(m, dim)) {
        out.push_back("false");
        return out;
    }
    writer_t w{m, dim, names, out};

    // Classes of fixed differences, each named by its smallest clock.
    std::vector<uint32_t> leader(dim);
    for (uint32_t i = 0; i < dim; ++i) {
        leader[i] = i;
        for (uint32_t j = 0; j < i; ++j)
            if (leader[j] == j && fixedDifference(m, dim, i, j)) {
                leader[i] = j;
                break;
            }
    }
    std::vector<uint32_t> members;
    for (uint32_t l = 0; l < dim; ++l) {
        if (leader[l] != l) continue;
        members.clear();
        for (uint32_t i = l; i < dim; ++i)
            if (leader[i] == l) members.push_back(i);
        if (members.size() > 1) w.equalities(members, l);
    }

    // The cells of the minimal graph between classes (within a class they
    // are the cycle that the equalities stand for).
    std::vector<uint32_t> bits(bits_words(dim * dim) + 1);
    if (textConstraints(m, dim, bits.data()) == 0) return out;
    for (uint32_t a = 0; a < dim; ++a)
        for (uint32_t b = a + 1; b < dim; ++b) {
            if (leader[a] == leader[b]) continue;
            const bool ab = bits_get(bits.data(), a * dim + b), ba = bits_get(bits.data(), b * dim + a);
            if (ab || ba) w.bounds(a, b, ab, ba);
        }
    return out;
}

std::vector<std::string> readableConstraints(const dbm_t& zone, const ClockAccessor& names) {
    if (zone.isEmpty()) return {"false"};
    return readableConstraints(zone.getDBM(), zone.getDimension(), names);
}

namespace {

std::string joined(const std::vector<std::string>& constraints) {
    if (constraints.empty()) return "true";
    std::string text = constraints[0];
    for (size_t k = 1; k < constraints.size(); ++k) text += " && " + constraints[k];
    return text;
}

}  // namespace

std::string readableZone(const int32_t* m, uint32_t dim, const ClockAccessor& names) {
    return joined(readableConstraints(m, dim, names));
}

std::string readableZone(const dbm_t& zone, const ClockAccessor& names) {
    return joined(readableConstraints(zone, names));
}

}  // namespace dbm
