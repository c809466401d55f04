// Fuzz support: reads the fuzzer's bytes as a stream of small choices.
//
// Every read succeeds: once the input is used up each read returns 0, so a
// short input still decodes into a complete, if dull, sequence of operations.
#ifndef KELVO_FUZZ_FUZZ_INPUT_H
#define KELVO_FUZZ_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>

#include "dbm/closure.h"
#include "dbm/constraints.h"
#include "dbm/test_oracle.h"

namespace kelvo_fuzz {

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool done() const { return pos_ >= size_; }

    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    uint32_t word() {
        uint32_t w = 0;
        for (int k = 0; k < 4; ++k) w |= (uint32_t)byte() << (8 * k);
        return w;
    }

    // Returns: a value in [0, n) (n >= 1).
    uint32_t below(uint32_t n) { return byte() % n; }

    // Returns: a value in [lo, hi].
    int32_t range(int32_t lo, int32_t hi) { return lo + (int32_t)below((uint32_t)(hi - lo + 1)); }

    bool flag() { return (byte() & 1) != 0; }

    // Returns: a clock index in [from, dim).
    uint32_t clock(uint32_t dim, uint32_t from = 0) { return from + below(dim - from); }

    // Returns: a finite encoded bound with value in [lo, hi], strict or not.
    encbound_t bound(int32_t lo, int32_t hi) {
        uint8_t b = byte();
        int32_t v = lo + (int32_t)((b >> 1) % (uint32_t)(hi - lo + 1));
        return encb_make(v, b & 1);
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Returns: a valid zone of dimension dim read from the input: up to 2 dim + 1
// constraints with values within maxValue, each skipped if it would empty
// the zone.
inline kelvo_test::Matrix randomZone(Input& in, uint32_t dim, int32_t maxValue) {
    kelvo_test::Matrix r = kelvo_test::initDBM(dim);
    uint32_t n = in.below(2 * dim + 1);
    for (uint32_t c = 0; c < n; ++c) {
        uint32_t i = in.clock(dim), j = in.clock(dim);
        if (i == j) continue;
        encbound_t b = j == 0 ? in.bound(0, maxValue) : i == 0 ? in.bound(-maxValue, 0)
                                                               : in.bound(-maxValue, maxValue);
        kelvo_test::Matrix saved = r;
        if (!dbm_constrain1(r.data(), dim, i, j, b)) r = saved;
    }
    return r;
}

}  // namespace kelvo_fuzz

#endif  // KELVO_FUZZ_FUZZ_INPUT_H
