// Fed#drawing and Fed#point_drawing: the pixel geometry of a two-clock
// projection (dbm/fed/drawing.h) as Arrays, and the drawing frame that the
// last drawing leaves for point drawings.
//
// Neither changes the federation. After their conversions, which may run
// Ruby code, they only read the receiver's DBMs and build Arrays:
// allocation, which runs no Ruby code, so the federation stays as it was
// while it is read. Nothing with a destructor is alive meanwhile.
#include <cstdint>

#include "binding.h"

#include "convert.h"
#include "dbm/fed/drawing.h"
#include "dbm/fed/fed.h"
#include "fed_object.h"
#include "methods.h"

namespace kelvo_ruby {

namespace {

// The frame of the last drawing, shared by every Fed of the process and
// overwritten by each drawing; zero before the first. A time value v maps
// to the pixel x = border + trunc(sx * v) and y = height - trunc(sy * v)
// (pixels grow downwards). After a drawing sx == sy.
struct frame_t {
    int32_t border;  // x pixel of time 0 (the left margin)
    int32_t height;  // y pixel of time 0
    double sx;       // pixels per time unit, horizontally
    double sy;       // and vertically
};

frame_t frame = {0, 0, 0.0, 0.0};

// ---- Ruby values of a picture ---------------------------------------------

VALUE int_array(const int64_t* values, long n) {
    VALUE a = rb_ary_new2(n);
    for (long k = 0; k < n; ++k) rb_ary_push(a, LL2NUM(values[k]));
    return a;
}

VALUE line_array(const dbm::picture_line_t& line) {
    const int64_t v[4] = {line.x1, line.y1, line.x2, line.y2};
    return int_array(v, 4);
}

VALUE lines_array(const dbm::picture_line_t* lines, uint32_t n) {
    VALUE a = rb_ary_new2(n);
    for (uint32_t k = 0; k < n; ++k) rb_ary_push(a, line_array(lines[k]));
    return a;
}

// [guides, polygon, non-strict edges, labels].
VALUE picture_array(const dbm::zone_picture_t& p) {
    VALUE polygon = rb_ary_new2(6);
    for (const dbm::picture_vertex_t& v : p.polygon) {
        const int64_t xy[2] = {v.x, v.y};
        rb_ary_push(polygon, int_array(xy, 2));
    }
    VALUE labels = rb_ary_new2(p.labelCount);
    for (uint32_t k = 0; k < p.labelCount; ++k) {
        const int64_t v[3] = {p.labels[k].x, p.labels[k].y, p.labels[k].value};
        rb_ary_push(labels, int_array(v, 3));
    }
    VALUE result = rb_ary_new2(4);
    rb_ary_push(result, lines_array(p.guides, p.guideCount));
    rb_ary_push(result, polygon);
    rb_ary_push(result, lines_array(p.edges, p.edgeCount));
    rb_ary_push(result, labels);
    return result;
}

// A drawing's width or height: integer conversion; <= 0 -> ArgumentError
// "<what> (n) must be > 0" (a zero side would give a zero scale and divide
// by it).
int32_t check_side(VALUE v, const char* what) {
    int32_t n = value2int(v);
    if (n <= 0) rb_raise(rb_eArgError, "%s (%d) must be > 0", what, n);
    return n;
}

// pointPixel, or RangeError for a product that is not finite or too large
// for a pixel.
int64_t point_pixel(int32_t origin, double product, int sign) {
    int64_t pixel = 0;
    if (!dbm::pointPixel(origin, product, sign, &pixel)) {
        rb_raise(rb_eRangeError, "point coordinate %g outside the drawing", product);
    }
    return pixel;
}

}  // namespace

/*
 * call-seq:
 *   fed.drawing(border, width, height, x, y)   -> array of pictures
 *
 * The pixel geometry of the projection on the clocks x (horizontal) and y
 * (vertical), one picture per zone: [guides, polygon, edges, labels], where
 * polygon is the six corners [px, py] of the projection, guides the dotted
 * lines [x1, y1, x2, y2] from the axes to the corners, edges the sides whose
 * bound is non-strict and labels the bound values [px, py, value] on the
 * axes. Time 0 of both clocks is the pixel (border, height); the scale fits
 * every zone into width by height pixels and is kept for #point_drawing.
 * Fed#to_svg draws these as SVG.
 *
 * Raises the conversion errors of border, width and height in that order,
 * ArgumentError "width (n) must be > 0" (or height), then the clock errors
 * of #free_clock, x first. The frame takes the border as soon as it is
 * converted, the height once width and height are valid and the scale once
 * the clocks are, so a failed call may leave part of its frame behind.
 */
VALUE cFed_const_getDrawing(VALUE self, VALUE borderValue, VALUE widthValue, VALUE heightValue, VALUE xValue,
                            VALUE yValue) {
    fed_of(self);
    const int32_t border = value2int(borderValue);
    frame.border = border;
    const int32_t width = check_side(widthValue, "width");
    const int32_t height = check_side(heightValue, "height");
    frame.height = height;
    const uint32_t cx = check_clock(xValue, fed_of(self)->getDimension());
    const uint32_t cy = check_clock(yValue, fed_of(self)->getDimension());
    // The conversions may have run code that changed the receiver: the
    // clocks must still be clocks of its dimension. Fixnums run no code.
    const dbm::fed_t* fed = fed_of(self);
    check_clock(UINT2NUM(cx), fed->getDimension());
    check_clock(UINT2NUM(cy), fed->getDimension());

    const dbm::picture_scale_t sc = dbm::pictureScale(*fed, cx, cy, border, width, height);
    frame.sx = frame.sy = sc.s;

    VALUE result = rb_ary_new();
    dbm::zone_picture_t picture;
    for (const dbm::dbm_t& d : *fed) {
        if (d.isEmpty()) continue;
        dbm::drawZone(d, cx, cy, sc, &picture);
        rb_ary_push(result, picture_array(picture));
    }
    return result;
}

/*
 * call-seq:
 *   fed.point_drawing(point, x, y)   -> [stroke, stroke]
 *
 * A cross of 10 pixels at the valuation point (an Array of numbers) in the
 * frame of the last #drawing of any Fed (zero before the first): two strokes
 * [x1, y1, x2, y2]. Raises TypeError "Array of Fixnum or Float expected"
 * before any element is read, then the clock error of x or the conversion
 * error of its coordinate, the same for y, and RangeError "point coordinate
 * v outside the drawing" for one that is not finite or beyond 2^62 pixels.
 */
VALUE cFed_const_getPointDrawing(VALUE self, VALUE point, VALUE xValue, VALUE yValue) {
    fed_of(self);
    if (!RB_TYPE_P(point, T_ARRAY)) rb_raise(rb_eTypeError, "Array of Fixnum or Float expected");
    const uint32_t cx = check_clock(xValue, fed_of(self)->getDimension());
    const double a = rb_num2dbl(rb_ary_entry(point, (long)cx));
    const uint32_t cy = check_clock(yValue, fed_of(self)->getDimension());
    const double b = rb_num2dbl(rb_ary_entry(point, (long)cy));
    const int64_t px = point_pixel(frame.border, frame.sx * a, +1);
    const int64_t py = point_pixel(frame.height, frame.sy * b, -1);
    dbm::picture_line_t cross[2];
    dbm::pointCross(px, py, cross);
    return lines_array(cross, 2);
}

}  // namespace kelvo_ruby
