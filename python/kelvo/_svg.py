"""Pictures of zones and federations on two clocks as standalone SVG documents.

The pixel geometry comes from the library (``drawing``); this module only
writes the document: each zone a filled polygon, sides with a non-strict
bound solid and strict ones dashed, dotted guides from the axes to the
corners, the bound values on the axes and the formula as the title.
"""

from html import escape as _escape

# Space around the plot: the left margin holds the labels of the vertical
# axis, the bottom one the labels and the name of the horizontal axis.
MARGIN_LEFT, MARGIN_RIGHT, MARGIN_TOP, MARGIN_BOTTOM = 48, 16, 20, 36

# Fill colours of the zones, in list order, repeated when there are more.
COLOURS = ("#4e79a7", "#f28e2b", "#e15759", "#76b7b2", "#59a14f", "#edc948", "#b07aa1", "#ff9da7")


def _esc(text):
    return _escape(str(text), quote=True)


def _line(l, extra=""):
    x1, y1, x2, y2 = l
    return f'<line x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}"{extra}/>\n'


def _text(x, y, anchor, content, css_class=None):
    klass = f' class="{css_class}"' if css_class else ""
    return f'<text x="{x}" y="{y}" text-anchor="{anchor}"{klass}>{_esc(content)}</text>\n'


def to_svg(self, x=1, y=2, width=400, height=300, names=None):
    """The projection on the clocks x (horizontal) and y (vertical) as an SVG document of
    width by height pixels, a str.

    Each zone is a filled polygon whose sides with a non-strict bound are solid and those
    with a strict bound dashed; a side at the edge of the plot stands for an absent bound.
    names names the clocks (element k - 1 names clock k; x1, x2, ... by default); the
    document's title is the formula. ValueError when the size leaves no room for the plot
    or a clock is not one of the set's.
    """
    plot_w = int(width) - MARGIN_LEFT - MARGIN_RIGHT
    plot_h = int(height) - MARGIN_TOP - MARGIN_BOTTOM
    if plot_w <= 0 or plot_h <= 0:
        raise ValueError(f"a picture of {width}x{height} pixels leaves no room for the plot "
                         f"(at least {MARGIN_LEFT + MARGIN_RIGHT + 1}x{MARGIN_TOP + MARGIN_BOTTOM + 1})")
    pictures = self.drawing(x, y, MARGIN_LEFT, plot_w, plot_h)
    if names is None:
        names = [f"x{k}" for k in range(1, self.dim)]
    title = self.formula(names)  # checks the names
    names = list(names)
    w = MARGIN_LEFT + plot_w + MARGIN_RIGHT
    h = MARGIN_TOP + plot_h + MARGIN_BOTTOM
    out = ['<?xml version="1.0" encoding="UTF-8"?>\n',
           f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}" '
           'font-family="sans-serif" font-size="11">\n',
           f"<title>{_esc(title)}</title>\n",
           f'<rect width="{w}" height="{h}" fill="white"/>\n',
           f'<defs><clipPath id="plot"><rect x="{MARGIN_LEFT - 2}" y="-2" width="{plot_w + 4}" '
           f'height="{plot_h + 4}"/></clipPath></defs>\n',
           f'<g transform="translate(0,{MARGIN_TOP})">\n']

    out.append('<g class="guides" stroke="#999999" stroke-width="0.5" stroke-dasharray="2 3">\n')
    seen = set()
    for guides, _, _, _, _ in pictures:
        for g in guides:
            if g not in seen:
                seen.add(g)
                out.append(_line(g))
    out.append("</g>\n")

    out.append('<g class="zones" clip-path="url(#plot)">\n')
    for k, (_, polygon, solid, _, strict) in enumerate(pictures):
        colour = COLOURS[k % len(COLOURS)]
        points = " ".join(f"{px},{py}" for px, py in polygon)
        out.append(f'<g class="zone" stroke="{colour}" stroke-width="2">\n')
        out.append(f'<polygon points="{points}" fill="{colour}" fill-opacity="0.35" stroke="none"/>\n')
        for l in solid:
            if (l[0], l[1]) != (l[2], l[3]):
                out.append(_line(l))
        for side in range(6):
            a, b = polygon[side], polygon[(side + 1) % 6]
            if strict[side] and a != b:
                out.append(_line(a + b, ' stroke-dasharray="6 4"'))
        out.append("</g>\n")
    out.append("</g>\n")

    out.append('<g class="axes" stroke="black" stroke-width="1">\n')
    out.append(_line((MARGIN_LEFT, plot_h, MARGIN_LEFT + plot_w, plot_h)))
    out.append(_line((MARGIN_LEFT, 0, MARGIN_LEFT, plot_h)))
    out.append("</g>\n")

    out.append('<g class="labels" fill="black">\n')
    seen = set()
    for _, _, _, labels, _ in pictures:
        for lx, ly, value in labels:
            if (lx, ly, value) in seen:
                continue
            seen.add((lx, ly, value))
            if lx == 0:  # on the vertical axis
                out.append(_text(MARGIN_LEFT - 6, ly + 4, "end", value))
            else:  # on the horizontal axis
                out.append(_text(lx, ly + 14, "middle", value))
    out.append(_text(MARGIN_LEFT + plot_w, plot_h + 30, "end", names[int(x) - 1], "axis-name"))
    out.append(_text(MARGIN_LEFT, -6, "middle", names[int(y) - 1], "axis-name"))
    out.append("</g>\n</g>\n</svg>\n")
    return "".join(out)


def repr_svg(self):
    """The picture Jupyter shows: clocks 1 and 2 (None, so no picture, below two clocks)."""
    if self.dim < 3:
        return None
    return to_svg(self, 1, 2)
