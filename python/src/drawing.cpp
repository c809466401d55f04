// The pixel geometry of a picture of a zone or a federation on two clocks,
// for kelvo/_svg.py, which writes the SVG document. The geometry is the
// library's (dbm/fed/drawing.h), the same as the Ruby binding draws.
#include <pybind11/pybind11.h>

#include <vector>

#include "convert.h"
#include "dbm/fed/drawing.h"
#include "values.h"

namespace kelvo_py {

namespace {

py::list lines(const dbm::picture_line_t* ls, uint32_t n) {
    py::list out;
    for (uint32_t k = 0; k < n; ++k) out.append(py::make_tuple(ls[k].x1, ls[k].y1, ls[k].x2, ls[k].y2));
    return out;
}

// One picture per zone of the federation, in list order: (guides, polygon,
// solid edges, labels, strict sides), the last six flags saying which sides
// of the polygon P0-P1 .. P5-P0 have a finite strict bound (drawn dashed).
py::list drawing(const dbm::fed_t& fed, py::object x, py::object y, py::object border, py::object width,
                 py::object height) {
    const uint32_t dim = fed.getDimension();
    const uint32_t cx = to_clock(x, dim);
    const uint32_t cy = to_clock(y, dim);
    bool overflow;
    const long long b = to_integer(border, &overflow);
    const long long w = to_integer(width, &overflow);
    const long long h = to_integer(height, &overflow);
    if (b < 0 || b > 1000000 || w < 1 || w > 1000000 || h < 1 || h > 1000000) {
        raise(PyExc_ValueError, "border, width and height must be pixel sizes up to 1000000 (width, height >= 1)");
    }
    // The geometry first, from copies of the handles; the Python values
    // after, when no handle of the receiver is in use.
    struct zone_t {
        dbm::zone_picture_t picture;
        bool strict[6];
    };
    std::vector<zone_t> zones;
    const dbm::picture_scale_t sc = dbm::pictureScale(fed, cx, cy, (int32_t)b, (int32_t)w, (int32_t)h);
    for (const dbm::dbm_t& d : fed) {
        if (d.isEmpty()) continue;
        zone_t z;
        dbm::drawZone(d, cx, cy, sc, &z.picture);
        const uint32_t sides[6][2] = {{0, cy}, {cx, cy}, {cx, 0}, {cy, 0}, {cy, cx}, {0, cx}};
        for (int k = 0; k < 6; ++k) {
            const encbound_t c = d(sides[k][0], sides[k][1]);
            z.strict[k] = c != ENCB_INF && encb_isStrict(c);
        }
        zones.push_back(z);
    }
    py::list out;
    for (const zone_t& z : zones) {
        const dbm::zone_picture_t& p = z.picture;
        py::list polygon;
        for (const dbm::picture_vertex_t& v : p.polygon) polygon.append(py::make_tuple(v.x, v.y));
        py::list labels;
        for (uint32_t k = 0; k < p.labelCount; ++k) {
            labels.append(py::make_tuple(p.labels[k].x, p.labels[k].y, p.labels[k].value));
        }
        py::list strict;
        for (bool s : z.strict) strict.append(py::bool_(s));
        out.append(py::make_tuple(lines(p.guides, p.guideCount), polygon, lines(p.edges, p.edgeCount), labels,
                                  strict));
    }
    return out;
}

}  // namespace

void bind_drawing(py::class_<Zone>& zone, py::class_<Federation>& fed) {
    const char* doc =
        "The pixel geometry of the projection on clocks x (horizontal) and y (vertical) in a plot of\n"
        "width x height pixels whose time 0 is the pixel (border, height): one tuple (guides, polygon,\n"
        "solid edges, labels, strict sides) per zone. Used by to_svg.";
    zone.def(
        "drawing",
        [](const Zone& z, py::object x, py::object y, py::object border, py::object width, py::object height) {
            return drawing(dbm::fed_t(z.h), x, y, border, width, height);
        },
        py::arg("x"), py::arg("y"), py::arg("border"), py::arg("width"), py::arg("height"), doc);
    fed.def(
        "drawing",
        [](const Federation& f, py::object x, py::object y, py::object border, py::object width,
           py::object height) {
            dbm::fed_t copy = f.h;
            return drawing(copy, x, y, border, width, height);
        },
        py::arg("x"), py::arg("y"), py::arg("border"), py::arg("width"), py::arg("height"), doc);
}

}  // namespace kelvo_py
