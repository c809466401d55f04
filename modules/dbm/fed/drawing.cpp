// The pixel geometry of two-clock pictures of federations.
#include "dbm/fed/drawing.h"

#include <cmath>
#include <cstdlib>

#include "dbm/dbm_t.h"
#include "dbm/fed/fed.h"

namespace dbm {

namespace {

// The add helpers append at the current count with no bounds check. They fit because drawZone
// resets the counts and adds at most one guide, edge and label for each of the six bounds.
void addGuide(zone_picture_t* p, picture_vertex_t a, picture_vertex_t b) {
    p->guides[p->guideCount++] = picture_line_t{a.x, a.y, b.x, b.y};
}

void addLabel(zone_picture_t* p, int64_t x, int64_t y, int64_t value) {
    p->labels[p->labelCount++] = picture_label_t{x, y, value};
}

// The side a -> b is drawn as an edge only when its bound is non-strict.
void addEdge(zone_picture_t* p, picture_vertex_t a, picture_vertex_t b, encbound_t bound) {
    // A side whose corners coincide still adds an edge, of zero length.
    if (!encb_isStrict(bound)) p->edges[p->edgeCount++] = picture_line_t{a.x, a.y, b.x, b.y};
}

}  // namespace

// The extent is kept as an encoded bound until the final shift. The 64-bit m keeps the factor 6
// from overflowing.
int64_t drawingRange(const fed_t& fed, uint32_t cx, uint32_t cy) {
    int64_t m = 1;
    for (const dbm_t& d : fed) {
        if (d.isEmpty()) continue;
        const int64_t ux = d(cx, 0), uy = d(cy, 0);
        int64_t e;
        // An absent bound never enters the extent; with one clock bounded, its bound alone counts.
        if (ux < ENCB_INF && uy < ENCB_INF) {
            e = ux > uy ? ux : uy;
        } else if (ux < ENCB_INF) {
            e = ux;
        } else if (uy < ENCB_INF) {
            e = uy;
        } else {
            // Diagonal bounds may be negative, hence the magnitudes. An absent one stays at
            // ENCB_INF and is skipped below.
            const int64_t a = std::llabs((int64_t)d(cx, cy)), b = std::llabs((int64_t)d(cy, cx));
            int64_t t = -1;
            if (a < ENCB_INF) t = a;
            if (b < ENCB_INF && b > t) t = b;
            // The return applies 1.2 again, so a largest diagonal value of 30 gives a range of 43.
            // With no finite diagonal, -1 leaves m unchanged.
            e = t < 0 ? -1 : (6 * t) / 5;
        }
        if (e > m) m = e;
    }
    // This floor makes the smallest result (6 * 10 / 5) >> 1 = 6, so pictureScale never divides by
    // zero.
    if (m <= 9) m = 10;
    // m is an encoded bound: halving 1.2 m gives 1.2 times its value.
    return ((6 * m) / 5) >> 1;
}

picture_scale_t pictureScale(const fed_t& fed, uint32_t cx, uint32_t cy, int32_t border, int32_t width,
                             int32_t height) {
    const double range = (double)drawingRange(fed, cx, cy);
    const double sx = width / range, sy = height / range;
    picture_scale_t sc;
    sc.border = border;
    sc.width = width;
    sc.height = height;
    sc.s = sx < sy ? sx : sy;
    // Truncating and adding one lands past the edge: 120 pixels at scale 20 give 7 units, 140
    // pixels from the border.
    sc.xInf = (int64_t)(width / sc.s) + 1;
    sc.yInf = (int64_t)(height / sc.s) + 1;
    return sc;
}

void drawZone(const dbm_t& d, uint32_t cx, uint32_t cy, const picture_scale_t& sc, zone_picture_t* p) {
    const encbound_t lowX = d(0, cx), lowY = d(0, cy);
    const encbound_t upX = d(cx, 0), upY = d(cy, 0);
    const encbound_t xy = d(cx, cy), yx = d(cy, cx);

    // d(0, cx) bounds 0 - x, so negating its value gives the lower bound of x.
    const int64_t lx = -(int64_t)encb_value(lowX);
    const int64_t ly = -(int64_t)encb_value(lowY);
    const int64_t ux = upX == ENCB_INF ? sc.xInf : encb_value(upX);
    const int64_t uy = upY == ENCB_INF ? sc.yInf : encb_value(upY);
    // Both differences are computed even for absent bounds, but used only where xy or yx is
    // finite.
    const int64_t dxy = encb_value(xy);
    const int64_t dyx = encb_value(yx);
    const int64_t right = (int64_t)sc.border + sc.width;

    picture_vertex_t* P = p->polygon;
    P[0] = {sc.X(lx), sc.Y(ly)};
    // Each corner solves two bounds as equalities. For 1 <= x <= 3, 2 <= y <= 4, dxy is 1, so P1
    // has x = 1 + 2 = 3 and P2 has y = 3 - 1 = 2: the two coincide.
    P[1] = xy == ENCB_INF ? picture_vertex_t{right, sc.Y(ly)} : picture_vertex_t{sc.X(dxy + ly), sc.Y(ly)};
    P[2] = xy == ENCB_INF ? picture_vertex_t{right, sc.Y(ly)} : picture_vertex_t{sc.X(ux), sc.Y(ux - dxy)};
    P[3] = yx == ENCB_INF ? picture_vertex_t{P[2].x, 0} : picture_vertex_t{P[2].x, sc.Y(uy)};
    P[4] = yx == ENCB_INF ? picture_vertex_t{sc.border, 0} : picture_vertex_t{sc.X(uy - dyx), sc.Y(uy)};
    P[5] = yx == ENCB_INF ? picture_vertex_t{sc.X(lx), 0} : picture_vertex_t{sc.X(lx), sc.Y(dyx + lx)};

    // The counts must be zeroed before the first add, as the caller may pass an uninitialized
    // picture.
    p->guideCount = p->edgeCount = p->labelCount = 0;
    // Lower bound of x: the left side.
    addGuide(p, P[5], picture_vertex_t{P[5].x, sc.height});
    addLabel(p, sc.X(lx), sc.height, lx);
    addEdge(p, P[0], P[5], lowX);
    // Upper bound of x: the right side.
    if (upX < ENCB_INF) {
        addGuide(p, P[3], picture_vertex_t{P[3].x, sc.height});
        addLabel(p, P[2].x, sc.height, ux);
        addEdge(p, P[2], P[3], upX);
    }
    // Lower bound of y: the bottom side.
    addGuide(p, picture_vertex_t{sc.border, P[1].y}, P[1]);
    addLabel(p, 0, P[0].y, ly);
    addEdge(p, P[0], P[1], lowY);
    // Upper bound of y: the top side.
    if (upY < ENCB_INF) {
        addGuide(p, picture_vertex_t{sc.border, P[3].y}, P[3]);
        addLabel(p, 0, P[3].y, uy);
        addEdge(p, P[3], P[4], upY);
    }
    // x - y <= dxy: the lower right diagonal, guided from the axis it crosses.
    if (xy < ENCB_INF) {
        picture_vertex_t q;
        // The line x - y = dxy meets the vertical axis at y = -dxy when dxy is negative, else the
        // horizontal axis at x = dxy. For zero, both branches start the guide at (border, height).
        if (xy <= 0) {
            q = {sc.border, sc.Y(-dxy)};
            addLabel(p, 0, q.y, -dxy);
        } else {
            q = {sc.X(dxy), sc.height};
            addLabel(p, q.x, sc.height, dxy);
        }
        addGuide(p, q, P[2]);
        addEdge(p, P[1], P[2], xy);
    }
    // y - x <= dyx: the upper left diagonal.
    if (yx < ENCB_INF) {
        picture_vertex_t q;
        // Mirrors the case above: a negative dyx means x is at least -dyx when y is 0, so the
        // guide starts on the horizontal axis.
        if (yx <= 0) {
            q = {sc.X(-dyx), sc.height};
            addLabel(p, q.x, sc.height, -dyx);
        } else {
            q = {sc.border, sc.Y(dyx)};
            addLabel(p, 0, q.y, dyx);
        }
        addGuide(p, q, P[4]);
        addEdge(p, P[4], P[5], yx);
    }
}

bool pointPixel(int32_t origin, double product, int sign, int64_t* pixel) {
    // Truncation toward zero matches the casts in X() and Y(), so points line up with zone
    // corners: 49.8 from origin 10 gives 59.
    const double t = std::trunc(product);
    // Checked before the cast, since converting an out-of-range double to int64_t is undefined.
    // The limit also leaves room to add the origin.
    if (!(std::fabs(t) < 4611686018427387904.0)) return false;  // 2^62; NaN fails too
    *pixel = (int64_t)origin + sign * (int64_t)t;
    return true;
}

void pointCross(int64_t px, int64_t py, picture_line_t cross[2]) {
    // Since y grows downwards, py - 5 is the upper end: a centre of (59, 70) gives (54, 65) to
    // (64, 75).
    cross[0] = picture_line_t{px - 5, py - 5, px + 5, py + 5};
    cross[1] = picture_line_t{px - 5, py + 5, px + 5, py - 5};
}

}  // namespace dbm
