// The extension module kelvo._kelvo: the classes Zone and Federation, which
// the package kelvo (kelvo/__init__.py) completes with the Relation enum,
// relation() and the SVG pictures; and the checker's Model (model.h).
//
// Every call holds the GIL from start to end: no method releases it, so calls
// from several threads run one at a time and never see a value half changed.
// The one exception is Model.reach, whose search runs without it (model.cpp).
//
// Errors. Argument checks raise Python exceptions directly (convert.h). The
// library itself throws only from its allocators and from getValuation; the
// one translator below turns such an exception into a Python error at the
// edge of the call, after every C++ scope of the call has closed (pybind11
// catches in its dispatcher, above the method's frames).
#include <pybind11/pybind11.h>

#include <new>
#include <stdexcept>

#include "base/version.h"
#include "model.h"
#include "values.h"

namespace py = pybind11;
using namespace kelvo_py;

PYBIND11_MODULE(_kelvo, m) {
    m.doc() =
        "Zones (difference bound matrices) and federations (finite unions of zones) of clock\n"
        "valuations, as immutable-looking values with copy-on-write sharing.\n\n"
        "Every call holds the GIL from start to end, so concurrent calls from several threads\n"
        "run one after the other.";
    m.attr("__version__") = KELVO_VERSION_STRING;

    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const std::bad_alloc&) {
            PyErr_SetString(PyExc_MemoryError, "out of memory");
        } catch (const std::length_error& e) {
            // A dimension the storage records cannot hold.
            PyErr_SetString(PyExc_ValueError, e.what());
        } catch (const std::out_of_range& e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        }
    });

    py::class_<Zone> zone(m, "Zone",
                          "A zone: the convex set of clock valuations of one difference bound matrix.\n\n"
                          "A value: operations return new zones (copy on write shares the storage), only\n"
                          "the augmented operators &= and += change a zone in place. Clock 0 is the\n"
                          "reference clock, always 0; the clocks are 1 .. dim - 1 and never negative.\n"
                          "Every call holds the GIL.");
    py::class_<Federation> fed(m, "Federation",
                               "A federation: a finite union of zones of one dimension.\n\n"
                               "A value like Zone; the augmented operators |=, &=, -= and += change it in\n"
                               "place. Comparisons are exact set comparisons, decided by subtraction.\n"
                               "Every call holds the GIL.");
    bind_zone(m, zone, fed);
    bind_federation(m, zone, fed);
    bind_drawing(zone, fed);
    bind_encoding(m);
    bind_model(m);
}
