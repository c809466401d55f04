"""SVG pictures: a well-formed document with one polygon per zone, strict
sides dashed and the library's geometry."""

import xml.etree.ElementTree as ET

import pytest

from kelvo import Federation, Zone

NS = {"s": "http://www.w3.org/2000/svg"}
BOX = Zone(3, [(0, 1, -1, False), (1, 0, 3, False), (0, 2, -2, False), (2, 0, 4, False)])
STRIP = Zone(3, [(0, 1, -4, True), (1, 0, 8, False), (1, 2, 1, False), (2, 1, 2, True)])
BAND = Zone(3, [(0, 1, -9, False), (0, 2, -1, True), (2, 0, 3, True)])


def test_document():
    f = Federation([BOX, STRIP, BAND])
    doc = ET.fromstring(f.to_svg(1, 2, width=420, height=320, names=["x", "y"]))
    assert doc.get("width") == "420" and doc.find("s:title", NS).text == f.formula(["x", "y"])
    zones = doc.findall(".//s:g[@class='zone']", NS)
    assert len(zones) == 3
    dashed = sorted(len(z.findall("s:line[@stroke-dasharray]", NS)) for z in zones)
    assert dashed == [0, 2, 2]  # the box has no strict side, the strip and the band two each
    names = [t.text for t in doc.findall(".//s:text[@class='axis-name']", NS)]
    assert names == ["x", "y"]
    # The polygons are the library's geometry.
    for z, (_, polygon, _, _, _) in zip(zones, f.drawing(1, 2, 48, 356, 264)):
        points = z.find("s:polygon", NS).get("points")
        assert points == " ".join(f"{px},{py}" for px, py in polygon)


def test_zone_and_notebook_pictures():
    assert BOX.to_svg(2, 1).startswith("<?xml") and BOX._repr_svg_().startswith("<?xml")
    assert Zone.universe(2)._repr_svg_() is None
    ET.fromstring(Federation.empty(4)._repr_svg_())


@pytest.mark.parametrize("call, error", [
    (lambda: BOX.to_svg(1, 2, width=50, height=300), ValueError),
    (lambda: BOX.to_svg(0, 2), ValueError),
    (lambda: BOX.to_svg(1, 3), ValueError),
    (lambda: BOX.to_svg(1, 2, names=["x"]), ValueError),
    (lambda: BOX.drawing(1, 2, 0, 0, 10), ValueError),
    (lambda: BOX.drawing(1, 2, 0, 10**20, 10), ValueError),
])
def test_errors(call, error):
    with pytest.raises(error):
        call()
