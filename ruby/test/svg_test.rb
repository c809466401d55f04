# frozen_string_literal: true

require_relative "helper"
require "rexml/document"

# Fed#to_svg: a standalone SVG picture of a federation's projection.
class SVGTest < Minitest::Test
  include KelvoTestHelper

  SVG_NS = "http://www.w3.org/2000/svg"

  def parse(svg)
    doc = REXML::Document.new(svg)
    assert_equal ["svg", SVG_NS], [doc.root.name, doc.root.namespace]
    doc
  end

  def elements(doc, path)
    REXML::XPath.match(doc, path, "s" => SVG_NS)
  end

  # 1 <= x <= 3, 2 <= y <= 4; 4 < x <= 8, x - 1 <= y < x + 2; x >= 9,
  # 1 < y < 3.
  def three_zones
    KELVO::Fed.new(3, [
                     matrix(3, [0, 1, -1, false], [1, 0, 3, false], [0, 2, -2, false], [2, 0, 4, false]),
                     matrix(3, [0, 1, -4, true], [1, 0, 8, false], [1, 2, 1, false], [2, 1, 2, true]),
                     matrix(3, [0, 1, -9, false], [0, 2, -1, true], [2, 0, 3, true])
                   ])
  end

  def test_one_polygon_per_dbm
    [KELVO::Fed.new(3), KELVO::Fed.init(3), KELVO::Fed.zero(3), three_zones].each do |f|
      doc = parse(f.to_svg(1, 2, width: 300, height: 200))
      assert_equal f.size, elements(doc, "//s:polygon").size, f.to_s
      assert_equal %w[300 200], [doc.root.attributes["width"], doc.root.attributes["height"]]
    end
    10.times do
      f = KELVO::Fed.random(4)
      assert_equal f.size, elements(parse(f.to_svg(3, 1, width: 240, height: 240)), "//s:polygon").size
    end
  end

  def test_sides_solid_for_non_strict_bounds_and_dashed_for_strict_ones
    doc = parse(three_zones.to_svg(1, 2, width: 420, height: 320, names: %w[x y]))
    zones = elements(doc, "//s:g[@class='zones']/s:g")
    sides = zones.map do |g|
      lines = elements(g, "s:line")
      [lines.count { |l| l.attributes["stroke-dasharray"].nil? }, lines.count { |l| l.attributes["stroke-dasharray"] }]
    end
    # [solid, dashed] per zone: the box has four non-strict sides; the strip
    # two of each (its corners on x = 4 and y = x + 2 are strict); the band
    # open to the right two strict sides and one non-strict.
    assert_equal [[1, 2], [2, 2], [4, 0]].sort, sides.sort
  end

  def test_title_axis_names_and_labels
    f = three_zones
    svg = f.to_svg(1, 2, width: 420, height: 320, names: %w[x y])
    doc = parse(svg)
    assert_equal f.formula(%w[x y]), elements(doc, "/s:svg/s:title").first.text, "escaped and read back"
    texts = elements(doc, "//s:text").map(&:text)
    assert_equal %w[x y], elements(doc, "//s:text[@class='axis-name']").map(&:text)
    assert_empty %w[1 2 3 4 8 9] - texts
    assert_equal texts.size, elements(doc, "//s:text").map { |t| [t.attributes["x"], t.attributes["y"], t.text] }.uniq.size
    assert_equal %w[x1 x3], elements(parse(KELVO::Fed.init(4).to_svg(1, 3, width: 100, height: 100)),
                                     "//s:text[@class='axis-name']").map(&:text)
  end

  def test_errors
    f = three_zones
    e = assert_raises(ArgumentError) { f.to_svg(1, 2, width: 64, height: 200) }
    assert_match(/no room/, e.message)
    assert_raises(ArgumentError) { f.to_svg(1, 2, width: 200, height: 56) }
    assert_error(RangeError, "clock (3) must be < dimension (3)") { f.to_svg(3, 1, width: 200, height: 200) }
    assert_error(ArgumentError, "not enough variable names (2 required)") do
      f.to_svg(1, 2, width: 200, height: 200, names: ["x"])
    end
    assert_raises(ArgumentError) { f.to_svg(1, 2) }
  end
end
