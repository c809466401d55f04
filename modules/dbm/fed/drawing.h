// Pictures of federations: the pixel geometry of the projection of a
// federation on two clocks, for bindings that draw zones (the Ruby and the
// Python interface draw with this code and add only their own containers).
//
// Pixels follow screen conventions: x grows to the right, y downwards. A
// time value v on the horizontal clock maps to border + trunc(s * v), on the
// vertical clock to height - trunc(s * v), so time 0 of both clocks is the
// pixel (border, height), the lower left corner of the plot, and the plot
// covers the pixels x in [border, border + width], y in [0, height].
//
// Nothing here allocates or throws; every function is O(size) or O(1).
#ifndef KELVO_DBM_FED_DRAWING_H
#define KELVO_DBM_FED_DRAWING_H

#include <cstdint>

#include "base/export.h"
#include "dbm/constraints.h"

namespace dbm {

class dbm_t;
class fed_t;

struct picture_vertex_t {
    int64_t x, y;
};

// A segment from (x1, y1) to (x2, y2); the two ends may coincide.
struct picture_line_t {
    int64_t x1, y1, x2, y2;
};

// A bound value written at a pixel: x == 0 on the vertical axis (y is the
// height of the value), y == height on the horizontal axis.
struct picture_label_t {
    int64_t x, y, value;
};

// The picture of one DBM, built by drawZone.
//
// polygon is the projection as a hexagon P0 .. P5 (corners may coincide):
// P0-P1 draws the lower bound of y, P1-P2 the bound on x - y, P2-P3 the upper
// bound of x, P3-P4 that of y, P4-P5 the bound on y - x and P5-P0 the lower
// bound of x. An absent upper bound puts its side on the edge of the plot.
// guides run from the axes to the corners; edges are the sides whose bound
// is non-strict; labels are the bound values on the axes. At most one guide,
// edge and label per bound of the projection, so six of each; the counts
// say how many of the leading entries are meaningful.
struct zone_picture_t {
    picture_vertex_t polygon[6];
    picture_line_t guides[6];
    picture_line_t edges[6];
    picture_label_t labels[6];
    uint32_t guideCount, edgeCount, labelCount;
};

// The scale of one drawing and the time values that stand for absent
// bounds, made by pictureScale.
//
// Overflow: s <= width / 6 < 2^31 / 6, and every value mapped is a bound
// value, a sum of two bound values (|v| < 2^31) or an absent upper bound
// replaced by xInf or yInf with s * xInf <= width + s, so every product fits
// an int64.
struct picture_scale_t {
    int32_t border;  // x pixel of time 0 (the left margin)
    int32_t width;   // of the plot, in pixels
    int32_t height;  // y pixel of time 0
    double s;        // pixels per time unit, on both axes
    int64_t xInf;    // the time one unit beyond the right edge
    int64_t yInf;    // the time one unit beyond the top edge

    int64_t X(int64_t v) const { return border + (int64_t)(s * (double)v); }
    int64_t Y(int64_t v) const { return height - (int64_t)(s * (double)v); }
};

// The extent of a picture: the largest finite upper bound on either clock
// over the non-empty DBMs of fed; for a DBM bounding neither clock, 1.2 times
// the larger finite magnitude of its two diagonal bounds. At least 10, so the
// empty federation and small zones get a range of 6 time units.
// Returns: the range in time units, about 1.2 times the extent's value.
// Preconditions (not checked): 1 <= cx, cy < fed's dimension.
KELVO_API int64_t drawingRange(const fed_t& fed, uint32_t cx, uint32_t cy);

// Returns: the scale that fits drawingRange(fed, cx, cy) time units into
// both width and height pixels (the smaller of the two ratios), with the
// plot's corner at (border, height).
// Preconditions (not checked): width > 0, height > 0; 1 <= cx, cy < fed's
// dimension.
KELVO_API picture_scale_t pictureScale(const fed_t& fed, uint32_t cx, uint32_t cy, int32_t border,
                                       int32_t width, int32_t height);

// Writes into *picture the picture of d projected on the clocks cx
// (horizontal) and cy (vertical) at the scale sc.
// Preconditions (not checked): d is not empty; 1 <= cx, cy < d's dimension;
// sc was made by pictureScale for a federation holding d.
KELVO_API void drawZone(const dbm_t& d, uint32_t cx, uint32_t cy, const picture_scale_t& sc,
                        zone_picture_t* picture);

// The pixel origin + trunc(product) (sign +1) or origin - trunc(product)
// (sign -1): where a point's coordinate falls, product being the scale
// times the coordinate.
// Returns: false, leaving *pixel alone, when the product is not finite or
// its magnitude reaches 2^62 pixels; else true.
KELVO_API bool pointPixel(int32_t origin, double product, int sign, int64_t* pixel);

// Writes the two strokes of a cross of 10 pixels centred on (px, py): down
// (upper left to lower right in screen terms) first, then up.
// Preconditions (not checked): |px|, |py| < 2^62.
KELVO_API void pointCross(int64_t px, int64_t py, picture_line_t cross[2]);

}  // namespace dbm

#endif  // KELVO_DBM_FED_DRAWING_H
