// Pickling: the zones of a federation in the library's compact encoding
// (dbm/mingraph_write.h), read back by its decoder (dbm/mingraph_read.h).
//
// The state is the concatenation of the encodings of the zones as
// little-endian 32-bit words. Pickles come from outside, so decoding trusts
// nothing: each header must announce the federation's dimension and a size
// that fits in what is left, the size of the whole decoded state must be
// within a bound (a header of one word can claim a matrix of a billion
// cells), the decoder must accept the words, and the zone it rebuilds must
// be valid (closed, non-empty, no negative clock) with every bound in the
// range of the encoding. Only the last two need a zone's matrix, and each
// zone gets one, the one it keeps.
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "convert.h"
#include "dbm/closure.h"
#include "dbm/mingraph_read.h"
#include "dbm/mingraph_write.h"
#include "values.h"

namespace kelvo_py {

namespace {

// The encoder's output goes to the end of a word vector. An allocation
// failure is reported to the encoder as NULL (no exception may cross the C
// function) and rethrown by the caller.
int32_t* grow(uint32_t size, void* context) {
    auto* words = static_cast<std::vector<int32_t>*>(context);
    try {
        words->resize(words->size() + size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return words->data() + (words->size() - size);
}

// Whether every finite bound of m is within MAX_BOUND: the decoder of the
// graph forms refuses closures that leave the range of bound arithmetic,
// which a zone with larger derived bounds (sums of bounds the binding took)
// may reach, so such a zone is written in the copy form, taken as it stands.
bool small_bounds(const int32_t* m, uint32_t dim) {
    for (size_t k = 0; k < (size_t)dim * dim; ++k) {
        if (m[k] != ENCB_INF && (encb_value(m[k]) > MAX_BOUND || encb_value(m[k]) < -MAX_BOUND)) return false;
    }
    return true;
}

// The bound on the decoded size of a state, in cells: each zone counts its
// dim * dim cells and RECORD_CELLS for its record, list node and handle
// (about 60 bytes), so that many small zones are bounded too.
constexpr size_t RECORD_CELLS = 16;
size_t max_cells = size_t(1) << 24;

bool cell_in_range(int32_t b) {
    return b == ENCB_INF || (encb_value(b) > -BOUND_VALUE_INF && encb_value(b) < BOUND_VALUE_INF);
}

}  // namespace

py::bytes encode(const dbm::fed_t& fed) {
    std::vector<int32_t> words;
    for_each_matrix(fed, [&](const int32_t* m, uint32_t dim) {
        const size_t before = words.size();
        // The encoder writes from offset 0 of the array it is given; grow
        // returns the new tail of the vector.
        allocator_t alloc = {&words, grow, nullptr};
        if (!dbm_writeToMinDBMWithOffset(m, dim, small_bounds(m, dim), 1, alloc, 0)) {
            words.resize(before);
            throw std::bad_alloc();
        }
    });
    std::string bytes(words.size() * 4, '\0');
    for (size_t k = 0; k < words.size(); ++k) {
        const uint32_t w = (uint32_t)words[k];
        for (int b = 0; b < 4; ++b) bytes[k * 4 + b] = (char)((w >> (8 * b)) & 0xFF);
    }
    return py::bytes(bytes);
}

dbm::fed_t decode(uint32_t dim, py::handle data, bool oneZone) {
    if (!PyBytes_Check(data.ptr())) raise(PyExc_TypeError, "the state's encoding must be bytes");
    char* raw;
    Py_ssize_t length;
    if (PyBytes_AsStringAndSize(data.ptr(), &raw, &length) < 0) throw py::error_already_set();
    if (length % 4 != 0) raise(PyExc_ValueError, "corrupt encoding: not a whole number of words");
    std::vector<int32_t> words((size_t)length / 4);
    for (size_t k = 0; k < words.size(); ++k) {
        uint32_t w = 0;
        for (int b = 0; b < 4; ++b) w |= (uint32_t)(unsigned char)raw[k * 4 + b] << (8 * b);
        words[k] = (int32_t)w;
    }

    // First the headers alone: where each zone starts, each size checked
    // against the words that are there, and the size of the whole decoded
    // state against the bound, before any matrix is made. (A graph form of
    // one word can stand for a matrix of dim * dim cells.)
    std::vector<uint32_t> starts;
    for (size_t at = 0; at < words.size();) {
        const uint32_t header = (uint32_t)words[at];
        if ((header & 0xFFFF) != dim) raise(PyExc_ValueError, "corrupt encoding: a zone of another dimension");
        // Bit 21 announces a count word after the header.
        if ((header & (1u << 21)) && at + 1 >= words.size()) raise(PyExc_ValueError, "corrupt encoding: truncated");
        const uint32_t size = dbm_getSizeOfMinDBM(words.data(), (uint32_t)at);
        if (size == 0 || size > words.size() - at) raise(PyExc_ValueError, "corrupt encoding: bad header");
        if (oneZone && !starts.empty()) raise(PyExc_ValueError, "corrupt encoding: more than one zone for a Zone");
        starts.push_back((uint32_t)at);
        at += size;
    }
    const size_t cells = (size_t)dim * dim;
    size_t decoded;
    if (__builtin_mul_overflow(starts.size(), cells + RECORD_CELLS, &decoded)) decoded = SIZE_MAX;
    if (decoded > max_cells) {
        raise(PyExc_ValueError,
              "the state decodes to %zu cells, beyond the bound of %zu (kelvo.set_max_decoded_cells)", decoded,
              max_cells);
    }

    // Each zone is decoded straight into the record that keeps it and checked
    // there (an error releases the record, whatever it holds). The list is
    // then linked from its end, so that it comes back in the order of the
    // state, with no inclusion filter.
    std::vector<dbm::dbm_t> zones(starts.size());
    for (size_t k = 0; k < starts.size(); ++k) {
        int32_t* m = zones[k].setNew(dim);
        if (!dbm_readFromMinDBM(m, dim, words.data(), starts[k])) {
            raise(PyExc_ValueError, "corrupt encoding: the decoder refused a zone");
        }
        if (!std::all_of(m, m + cells, cell_in_range)) {
            raise(PyExc_ValueError, "corrupt encoding: a bound out of range");
        }
        // The copy forms are taken as they stand: the zone must already be
        // closed, non-empty and without negative clocks.
        if (!dbm_isValid(m, dim)) raise(PyExc_ValueError, "corrupt encoding: not a valid zone");
    }
    dbm::fed_t fed(dim);
    for (size_t k = zones.size(); k-- > 0;) fed.append(dbm::fdbm_t::create(zones[k], nullptr));
    return fed;
}

void bind_encoding(py::module_& m) {
    m.def("max_decoded_cells", [] { return max_cells; },
          "The bound on the decoded size of a pickled Zone or Federation, in cells (see\n"
          "set_max_decoded_cells).");
    m.def(
        "set_max_decoded_cells",
        [](py::object cells) {
            bool overflow;
            const long long n = to_integer(cells, &overflow);
            if (overflow || n < 1) raise(PyExc_ValueError, "the bound is a positive number of cells");
            const size_t previous = max_cells;
            max_cells = (size_t)n;
            return previous;
        },
        py::arg("cells"),
        "Sets the bound on the decoded size of a pickled Zone or Federation and returns the previous\n"
        "one. A zone of dimension dim counts dim * dim cells (4 bytes each) plus 16 for its record;\n"
        "unpickling a state beyond the bound raises ValueError before any zone is made. The\n"
        "default is 2**24 cells (64 MiB of matrices: one zone of dimension 4095, or 1000 zones of\n"
        "dimension 129).");
}

}  // namespace kelvo_py
