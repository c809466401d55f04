// The two Python value types and what the binding's methods share.
//
// A Zone holds one dbm_t and a Federation one fed_t, by value: copying a
// Python object (copy.copy, pickling aside) copies the handle, which shares
// the record, and copy on write in the class layer keeps the two apart when
// one of them changes. Every method returns a new object whose handle
// started as a copy of the receiver's; only the augmented operators (&=, |=,
// -=, +=) change the receiver's own handle.
//
// The methods follow one order: convert every argument (convert.h, which may
// run Python code), then read the receiver and check it against the
// arguments, then run the library on handles. Nothing of the library is
// called, and no handle or iterator is held, while Python code can run.
#ifndef KELVO_PYTHON_VALUES_H
#define KELVO_PYTHON_VALUES_H

#include <pybind11/pybind11.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "convert.h"
#include "dbm/dbm_t.h"
#include "dbm/fed/fed.h"

namespace kelvo_py {

// Python can make an object without running __init__ (Zone.__new__(Zone)),
// and pybind11 then hands the methods raw memory for it. The two types
// therefore come from a zero-filled operator new, carry a mark that only
// their constructors write, and the argument casters below refuse an
// object without it (TypeError) before any method sees it.
constexpr uint64_t LIVE_MARK = 0x6b656c766f6c6976ull;

inline void* zeroed_new(size_t size) {
    void* p = ::operator new(size);
    std::memset(p, 0, size);
    return p;
}

struct Zone {
    dbm::dbm_t h;
    uint64_t live = LIVE_MARK;

    static void* operator new(size_t size) { return zeroed_new(size); }
    static void operator delete(void* p) noexcept { ::operator delete(p); }
};

struct Federation {
    dbm::fed_t h;
    uint64_t live = LIVE_MARK;

    static void* operator new(size_t size) { return zeroed_new(size); }
    static void operator delete(void* p) noexcept { ::operator delete(p); }
};

// Applies f to the matrix of every DBM of the handle (nothing for an empty
// one).
template <typename F>
void for_each_matrix(const dbm::dbm_t& d, F&& f) {
    if (!d.isEmpty()) f(d.getDBM(), d.getDimension());
}
template <typename F>
void for_each_matrix(const dbm::fed_t& fed, F&& f) {
    for (const dbm::dbm_t& d : fed) {
        if (!d.isEmpty()) f(d.getDBM(), d.getDimension());
    }
}

// Registration of the classes (zone.cpp, federation.cpp), the operations
// both share (transforms.cpp) and the compact encoding (encoding.cpp).
void bind_zone(py::module_& m, py::class_<Zone>& zone, py::class_<Federation>& fed);
void bind_federation(py::module_& m, py::class_<Zone>& zone, py::class_<Federation>& fed);
template <typename W>
void bind_transforms(py::class_<W>& cls);
void bind_drawing(py::class_<Zone>& zone, py::class_<Federation>& fed);

// The compact encoding of every DBM of a handle, one after the other, as
// little-endian 32-bit words in a bytes object; and back, checking the words
// (ValueError for anything the encoder cannot have written, a zone that is
// not valid: closed, non-empty, no negative clock, bounds in range, more
// than one zone when oneZone is set, or a state whose decoded size is beyond
// the bound of kelvo.set_max_decoded_cells; all but the validity of the
// zones are checked before any zone is made). bind_encoding registers the
// functions that read and set the bound.
py::bytes encode(const dbm::fed_t& fed);
dbm::fed_t decode(uint32_t dim, py::handle data, bool oneZone);
void bind_encoding(py::module_& m);

// Returns: the text of the set over the names (names[k - 1] names clock
// k): the class layer's toString.
std::string formula(const dbm::dbm_t& d, const std::vector<std::string>& names);
std::string formula(const dbm::fed_t& f, const std::vector<std::string>& names);

}  // namespace kelvo_py

namespace pybind11 {
namespace detail {

// The casters of the two types: pybind11's, plus the test of the mark.
template <typename T>
struct live_caster : type_caster_base<T> {
    bool load(handle src, bool convert) {
        if (!type_caster_base<T>::load(src, convert)) return false;
        if (this->value && static_cast<const T*>(this->value)->live != kelvo_py::LIVE_MARK) {
            throw type_error("object not initialised (it was made without __init__)");
        }
        return true;
    }
};
template <>
struct type_caster<kelvo_py::Zone> : live_caster<kelvo_py::Zone> {};
template <>
struct type_caster<kelvo_py::Federation> : live_caster<kelvo_py::Federation> {};

}  // namespace detail
}  // namespace pybind11

#endif  // KELVO_PYTHON_VALUES_H
