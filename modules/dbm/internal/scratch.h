// Scratch arrays of the class layer: on the stack up to a small size, on the
// heap beyond it, so that large dimensions cannot overflow the stack.
#ifndef KELVO_DBM_INTERNAL_SCRATCH_H
#define KELVO_DBM_INTERNAL_SCRATCH_H

#include <cstdint>
#include <memory>

#include "base/intutils.h"

namespace dbm {
namespace internal {

// n elements of T, uninitialised unless cleared. Allocation failure beyond
// the stack part throws the allocator's exception.
template <class T, uint32_t LOCAL = 64>
class Scratch {
public:
    explicit Scratch(uint32_t n) : data_(local_) {
        if (n > LOCAL) {
            heap_.reset(new T[n]);
            data_ = heap_.get();
        }
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    T* get() noexcept { return data_; }
    T& operator[](uint32_t i) noexcept { return data_[i]; }

private:
    T local_[LOCAL];
    std::unique_ptr<T[]> heap_;
    T* data_;
};

// Copies n cells: short matrices with the small-copy routine, larger ones
// with a block copy.
inline void copyCells(int32_t* dst, const int32_t* src, uint32_t n) noexcept {
    if (n < 180)
        base_copySmall(dst, src, n);
    else
        base_copyLarge(dst, src, n);
}

}  // namespace internal
}  // namespace dbm

#endif  // KELVO_DBM_INTERNAL_SCRATCH_H
