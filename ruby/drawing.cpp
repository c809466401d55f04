// Federations for people to look at: drawing (the pixel geometry of a
// two-clock projection), point_drawing (a cross in the frame of the last
// drawing) and formula (the federation as a Boolean formula over names).
//
// None of them changes the federation. After their conversions, which may
// run Ruby code, they only read the receiver's DBMs and build Arrays and
// Strings: allocation, which runs no Ruby code, so the federation stays as
// it was while it is read. Nothing with a destructor is alive meanwhile.
#include <cmath>
#include <cstdint>

#include "binding.h"

#include <ruby/encoding.h>
#include "convert.h"
#include "dbm/constraints.h"
#include "dbm/fed/fed.h"
#include "dbm/mingraph.h"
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

// ---- Drawing geometry (plain C++, no Ruby) --------------------------------

struct vertex_t {
    int64_t x, y;
};

struct line_t {
    int64_t x1, y1, x2, y2;
};

struct label_t {
    int64_t x, y, value;
};

// The picture of one DBM: its projection as a hexagon P0 .. P5 (corners may
// coincide), guide lines from the axes to the corners, the edges whose bound
// is non-strict, and the bound values as axis labels. At most one guide,
// edge and label per bound of the projection, six bounds.
struct zone_picture_t {
    vertex_t polygon[6];
    line_t guides[6];
    line_t edges[6];
    label_t labels[6];
    uint32_t guideCount, edgeCount, labelCount;

    void guide(vertex_t a, vertex_t b) { guides[guideCount++] = line_t{a.x, a.y, b.x, b.y}; }
    void label(int64_t x, int64_t y, int64_t value) { labels[labelCount++] = label_t{x, y, value}; }
    // The edge a -> b, drawn only when its bound is non-strict.
    void edge(vertex_t a, vertex_t b, encbound_t bound) {
        if (!encb_isStrict(bound)) edges[edgeCount++] = line_t{a.x, a.y, b.x, b.y};
    }
};

// The scale of one drawing and the values that stand for absent bounds.
//
// Overflow: s <= width / 6 < 2^31 / 6, and every value mapped is a bound
// value, a sum of two bound values (|v| < 2^31) or an absent upper bound
// replaced by xInf or yInf with s * xInf <= width + s, so every product
// below fits an int64.
struct scale_t {
    int32_t border, width, height;
    double s;      // pixels per time unit
    int64_t xInf;  // the time one unit beyond the right edge
    int64_t yInf;  // the time one unit beyond the top edge

    int64_t X(int64_t v) const { return border + (int64_t)(s * (double)v); }
    int64_t Y(int64_t v) const { return height - (int64_t)(s * (double)v); }
};

// The encoded bound that sets the picture's extent: the largest finite upper
// bound on either clock over all DBMs; for a DBM bounding neither clock,
// 1.2 times the larger finite diagonal magnitude. At least 10, so the empty
// federation and small zones get a range of 6 time units.
// Returns: the range in time units, about 1.2 times the extent's value.
int64_t drawing_range(const dbm::fed_t& fed, uint32_t cx, uint32_t cy) {
    int64_t m = 1;
    for (const dbm::dbm_t& d : fed) {
        if (d.isEmpty()) continue;
        const int64_t ux = d(cx, 0), uy = d(cy, 0);
        int64_t e;
        if (ux < ENCB_INF && uy < ENCB_INF) {
            e = ux > uy ? ux : uy;
        } else if (ux < ENCB_INF) {
            e = ux;
        } else if (uy < ENCB_INF) {
            e = uy;
        } else {
            const int64_t a = std::llabs((int64_t)d(cx, cy)), b = std::llabs((int64_t)d(cy, cx));
            int64_t t = -1;
            if (a < ENCB_INF) t = a;
            if (b < ENCB_INF && b > t) t = b;
            e = t < 0 ? -1 : (6 * t) / 5;
        }
        if (e > m) m = e;
    }
    if (m <= 9) m = 10;
    return ((6 * m) / 5) >> 1;
}

// The picture of the DBM d projected on the clocks cx (horizontal) and cy
// (vertical).
void draw_zone(const dbm::dbm_t& d, uint32_t cx, uint32_t cy, const scale_t& sc, zone_picture_t* p) {
    const encbound_t lowX = d(0, cx), lowY = d(0, cy);
    const encbound_t upX = d(cx, 0), upY = d(cy, 0);
    const encbound_t xy = d(cx, cy), yx = d(cy, cx);

    const int64_t lx = -(int64_t)encb_value(lowX);
    const int64_t ly = -(int64_t)encb_value(lowY);
    const int64_t ux = upX == ENCB_INF ? sc.xInf : encb_value(upX);
    const int64_t uy = upY == ENCB_INF ? sc.yInf : encb_value(upY);
    const int64_t dxy = encb_value(xy);
    const int64_t dyx = encb_value(yx);
    const int64_t right = (int64_t)sc.border + sc.width;

    vertex_t* P = p->polygon;
    P[0] = {sc.X(lx), sc.Y(ly)};
    P[1] = xy == ENCB_INF ? vertex_t{right, sc.Y(ly)} : vertex_t{sc.X(dxy + ly), sc.Y(ly)};
    P[2] = xy == ENCB_INF ? vertex_t{right, sc.Y(ly)} : vertex_t{sc.X(ux), sc.Y(ux - dxy)};
    P[3] = yx == ENCB_INF ? vertex_t{P[2].x, 0} : vertex_t{P[2].x, sc.Y(uy)};
    P[4] = yx == ENCB_INF ? vertex_t{sc.border, 0} : vertex_t{sc.X(uy - dyx), sc.Y(uy)};
    P[5] = yx == ENCB_INF ? vertex_t{sc.X(lx), 0} : vertex_t{sc.X(lx), sc.Y(dyx + lx)};

    p->guideCount = p->edgeCount = p->labelCount = 0;
    // Lower bound of x: the left side.
    p->guide(P[5], vertex_t{P[5].x, sc.height});
    p->label(sc.X(lx), sc.height, lx);
    p->edge(P[0], P[5], lowX);
    // Upper bound of x: the right side.
    if (upX < ENCB_INF) {
        p->guide(P[3], vertex_t{P[3].x, sc.height});
        p->label(P[2].x, sc.height, ux);
        p->edge(P[2], P[3], upX);
    }
    // Lower bound of y: the bottom side.
    p->guide(vertex_t{sc.border, P[1].y}, P[1]);
    p->label(0, P[0].y, ly);
    p->edge(P[0], P[1], lowY);
    // Upper bound of y: the top side.
    if (upY < ENCB_INF) {
        p->guide(vertex_t{sc.border, P[3].y}, P[3]);
        p->label(0, P[3].y, uy);
        p->edge(P[3], P[4], upY);
    }
    // x - y <= dxy: the lower right diagonal, from the axis it crosses.
    if (xy < ENCB_INF) {
        vertex_t q;
        if (xy <= 0) {
            q = {sc.border, sc.Y(-dxy)};
            p->label(0, q.y, -dxy);
        } else {
            q = {sc.X(dxy), sc.height};
            p->label(q.x, sc.height, dxy);
        }
        p->guide(q, P[2]);
        p->edge(P[1], P[2], xy);
    }
    // y - x <= dyx: the upper left diagonal.
    if (yx < ENCB_INF) {
        vertex_t q;
        if (yx <= 0) {
            q = {sc.X(-dyx), sc.height};
            p->label(q.x, sc.height, -dyx);
        } else {
            q = {sc.border, sc.Y(dyx)};
            p->label(0, q.y, dyx);
        }
        p->guide(q, P[4]);
        p->edge(P[4], P[5], yx);
    }
}

// ---- Ruby values of a picture ---------------------------------------------

VALUE int_array(const int64_t* values, long n) {
    VALUE a = rb_ary_new2(n);
    for (long k = 0; k < n; ++k) rb_ary_push(a, LL2NUM(values[k]));
    return a;
}

VALUE lines_array(const line_t* lines, uint32_t n) {
    VALUE a = rb_ary_new2(n);
    for (uint32_t k = 0; k < n; ++k) {
        const int64_t v[4] = {lines[k].x1, lines[k].y1, lines[k].x2, lines[k].y2};
        rb_ary_push(a, int_array(v, 4));
    }
    return a;
}

// [guides, polygon, non-strict edges, labels].
VALUE picture_array(const zone_picture_t& p) {
    VALUE polygon = rb_ary_new2(6);
    for (const vertex_t& v : p.polygon) {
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

// A pixel origin + trunc(product) (sign +1) or origin - trunc(product)
// (sign -1) of a point. A product that is not finite or too large for a
// pixel -> RangeError.
int64_t point_pixel(int32_t origin, double product, int sign) {
    const double t = std::trunc(product);
    if (!(std::fabs(t) < 4611686018427387904.0)) {  // 2^62; NaN fails too
        rb_raise(rb_eRangeError, "point coordinate %g outside the drawing", product);
    }
    return (int64_t)origin + sign * (int64_t)t;
}

// ---- Formula text -----------------------------------------------------------

// The names: element k - 1 names clock k. Returns: the count needed for a
// federation of dimension dim; dim > n + 1 raises ArgumentError "not enough
// variable names (dim - 1 required)".
void check_name_count(uint32_t dim, long n) {
    if ((long)dim > n + 1) rb_raise(rb_eArgError, "not enough variable names (%d required)", (int)dim - 1);
}

bool bit_of(const uint32_t* bits, uint32_t k) { return (bits[k >> 5] >> (k & 31)) & 1u; }
void clear_bit(uint32_t* bits, uint32_t k) { bits[k >> 5] &= ~(1u << (k & 31)); }

// Appends the text of the constraint of cell (i, j) of the closed DBM m, with
// N(k) = names[k - 1]. An equality (the pair's two bounds meet) is written
// once, here, and the bit of the pair's other cell is cleared. Texts are
// built at their full length, whatever the length of the names.
void append_constraint(VALUE text, VALUE names, const int32_t* m, uint32_t dim, uint32_t i, uint32_t j,
                       uint32_t* bits) {
    const encbound_t b = m[i * dim + j];
    const encbound_t t = m[j * dim + i];
    const char* op = encb_isStrict(b) ? "<" : "<=";
    const long v = encb_value(b);
    const bool equality = t < ENCB_INF && encb_add(t, b) == ENCB_LEQ_ZERO;
    auto name = [&](uint32_t k) { rb_str_buf_append(text, rb_ary_entry(names, (long)k - 1)); };

    if (i == 0) {
        if (equality) {
            clear_bit(bits, j * dim);
            name(j);
            rb_str_cat_cstr(text, "==");
            append_long(text, -v);
        } else {
            append_long(text, -v);
            rb_str_cat_cstr(text, op);
            name(j);
        }
    } else if (equality) {
        clear_bit(bits, j * dim + i);
        if (j == 0) {
            name(i);
            rb_str_cat_cstr(text, "==");
            append_long(text, v);
        } else if (b == ENCB_LEQ_ZERO) {
            name(i);
            rb_str_cat_cstr(text, "==");
            name(j);
        } else {
            name(i);
            rb_str_cat_cstr(text, "-");
            name(j);
            rb_str_cat_cstr(text, "==");
            append_long(text, v);
        }
    } else if (j == 0) {
        name(i);
        rb_str_cat_cstr(text, op);
        append_long(text, v);
    } else {
        name(i);
        if (v != 0) {
            rb_str_cat_cstr(text, "-");
            name(j);
            rb_str_cat_cstr(text, op);
            append_long(text, v);
        } else {
            rb_str_cat_cstr(text, op);
            name(j);
        }
    }
}

}  // namespace

// drawing(border, width, height, x, y): one picture per DBM with a record,
// in list order, each [guides, polygon, non-strict edges, labels] (see
// draw_zone). Replaces the frame: border as soon as it is converted, height
// once width and height are known to be positive, the scale after the
// clocks are checked. Raises the conversion errors of the three integers in
// order, ArgumentError for a width or height <= 0, then the check_clock
// errors, x clock first.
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

    const double range = (double)drawing_range(*fed, cx, cy);
    const double sx = width / range, sy = height / range;
    scale_t sc;
    sc.border = border;
    sc.width = width;
    sc.height = height;
    sc.s = sx < sy ? sx : sy;
    sc.xInf = (int64_t)(width / sc.s) + 1;
    sc.yInf = (int64_t)(height / sc.s) + 1;
    frame.sx = frame.sy = sc.s;

    VALUE result = rb_ary_new();
    zone_picture_t picture;
    for (const dbm::dbm_t& d : *fed) {
        if (d.isEmpty()) continue;
        draw_zone(d, cx, cy, sc, &picture);
        rb_ary_push(result, picture_array(picture));
    }
    return result;
}

// point_drawing(point, x, y): the two strokes of a cross of 10 pixels
// around the point in the frame of the last drawing (zero before the
// first). A point that is not an Array -> TypeError, before any element is
// read; then check_clock and rb_num2dbl of the element, x first; a
// coordinate that is not finite or beyond 2^62 pixels -> RangeError.
VALUE cFed_const_getPointDrawing(VALUE self, VALUE point, VALUE xValue, VALUE yValue) {
    fed_of(self);
    if (!RB_TYPE_P(point, T_ARRAY)) rb_raise(rb_eTypeError, "Array of Fixnum or Float expected");
    const uint32_t cx = check_clock(xValue, fed_of(self)->getDimension());
    const double a = rb_num2dbl(rb_ary_entry(point, (long)cx));
    const uint32_t cy = check_clock(yValue, fed_of(self)->getDimension());
    const double b = rb_num2dbl(rb_ary_entry(point, (long)cy));
    const int64_t px = point_pixel(frame.border, frame.sx * a, +1);
    const int64_t py = point_pixel(frame.height, frame.sy * b, -1);
    const int64_t down[4] = {px - 5, py - 5, px + 5, py + 5};
    const int64_t up[4] = {px - 5, py + 5, px + 5, py - 5};
    VALUE result = rb_ary_new2(2);
    rb_ary_push(result, int_array(down, 4));
    rb_ary_push(result, int_array(up, 4));
    return result;
}

// formula(names): the federation as a String over the names, element k - 1
// naming clock k: each DBM's minimal constraints without the trivial lower
// bounds, joined by " & " in parentheses, the DBMs joined by "|"; "true"
// when a DBM has no constraint left, "false" without DBMs. Names that are
// not an Array -> TypeError before anything is read; fewer than dim - 1 ->
// ArgumentError "not enough variable names (dim - 1 required)"; a name that
// does not convert to a String -> the interpreter's TypeError.
VALUE cFed_const_getFormula(VALUE self, VALUE namesValue) {
    fed_of(self);
    if (!RB_TYPE_P(namesValue, T_ARRAY)) rb_raise(rb_eTypeError, "Array of String expected");
    const long n = value2int(rb_funcall(namesValue, SIZE_ID, 0));
    uint32_t dim = fed_of(self)->getDimension();
    check_name_count(dim, n);
    // A private copy of the names as Strings: converting one may run code
    // that changes the Array, and the text is built after all conversions.
    VALUE names = rb_ary_new2((long)dim - 1);
    for (uint32_t k = 0; k + 1 < dim; ++k) {
        VALUE name = rb_ary_entry(namesValue, (long)k);
        StringValue(name);
        rb_ary_push(names, rb_str_new_frozen(name));
    }
    const dbm::fed_t* fed = fed_of(self);
    dim = fed->getDimension();
    check_name_count(dim, RARRAY_LEN(names));

    // A growing US-ASCII String: names of any ASCII-compatible encoding
    // can be appended to it.
    VALUE text = rb_enc_associate(rb_str_buf_new(64), rb_usascii_encoding());
    bool first = true;
    volatile VALUE holder = Qfalse;
    uint32_t* bits = nullptr;
    for (const dbm::dbm_t& d : *fed) {
        if (d.isEmpty()) continue;
        if (!first) rb_str_cat_cstr(text, "|");
        first = false;
        if (!bits) {
            // Only a DBM record gets here, and its dimension fits a record,
            // so the size is far below the limit of a long.
            const size_t words = ((size_t)dim * dim + 31) / 32;
            bits = static_cast<uint32_t*>(rb_alloc_tmp_buffer(&holder, (long)(words * sizeof(uint32_t))));
        }
        const int32_t* m = d.getDBM();
        uint32_t count = dbm_analyzeForMinDBM(m, dim, bits);
        count = dbm_cleanBitMatrix(m, dim, bits, count);
        if (count == 0) {
            rb_str_set_len(text, 0);
            rb_str_cat_cstr(text, "true");
            break;
        }
        rb_str_cat_cstr(text, "(");
        bool firstConstraint = true;
        for (uint32_t i = 0; i < dim; ++i) {
            for (uint32_t j = 0; j < dim; ++j) {
                if (!bit_of(bits, i * dim + j)) continue;
                if (!firstConstraint) rb_str_cat_cstr(text, " & ");
                firstConstraint = false;
                append_constraint(text, names, m, dim, i, j, bits);
            }
        }
        rb_str_cat_cstr(text, ")");
    }
    if (bits) rb_free_tmp_buffer(&holder);
    if (first) rb_str_cat_cstr(text, "false");
    RB_GC_GUARD(names);
    return text;
}

}  // namespace kelvo_ruby
