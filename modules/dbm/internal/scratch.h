// Scratch arrays of the class layer: on the stack up to a small size, on the
// heap beyond it, so that large dimensions cannot overflow the stack.
#ifndef KELVO_DBM_INTERNAL_SCRATCH_H
#define KELVO_DBM_INTERNAL_SCRATCH_H

#include <cstddef>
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

// A stack of trivially copyable T: on the stack up to LOCAL elements, on the
// heap beyond. Growth failure throws the allocator's exception and leaves
// the content as it was.
template <class T, uint32_t LOCAL>
class GrowStack {
public:
    GrowStack() : data_(local_), size_(0), capacity_(LOCAL) {}
    GrowStack(const GrowStack&) = delete;
    GrowStack& operator=(const GrowStack&) = delete;

    uint32_t size() const { return size_; }
    T& operator[](uint32_t i) { return data_[i]; }
    void push(const T& v) {
        if (size_ == capacity_) grow();
        data_[size_++] = v;
    }
    T pop() { return data_[--size_]; }
    // Drops the elements from n on (n <= size()).
    void truncate(uint32_t n) { size_ = n; }

private:
    void grow() {
        std::unique_ptr<T[]> bigger(new T[2 * (size_t)capacity_]);
        for (uint32_t k = 0; k < size_; ++k) bigger[k] = data_[k];
        heap_.swap(bigger);
        data_ = heap_.get();
        capacity_ *= 2;
    }

    T local_[LOCAL];
    std::unique_ptr<T[]> heap_;
    T* data_;
    uint32_t size_, capacity_;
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
