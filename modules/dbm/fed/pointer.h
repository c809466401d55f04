// pointer_t<T>: a non-owning view of size contiguous elements, for passing an
// array with its length as one argument (fed_t::constrain).
#ifndef KELVO_DBM_FED_POINTER_H
#define KELVO_DBM_FED_POINTER_H

#include <cstddef>

namespace dbm {

template <class T>
class pointer_t {
public:
    constexpr pointer_t() noexcept : ptr(nullptr), count(0) {}
    constexpr pointer_t(T* data, std::size_t n) noexcept : ptr(data), count(n) {}

    // Returns: the first element (null for an empty view) and the length.
    constexpr T* begin() const noexcept { return ptr; }
    constexpr T* end() const noexcept { return ptr + count; }
    constexpr T* getData() const noexcept { return ptr; }
    constexpr std::size_t size() const noexcept { return count; }

    // Preconditions (not checked): k < size().
    constexpr T& operator[](std::size_t k) const noexcept { return ptr[k]; }

private:
    T* ptr;        // first element, not owned
    std::size_t count;  // number of elements
};

}  // namespace dbm

#endif  // KELVO_DBM_FED_POINTER_H
