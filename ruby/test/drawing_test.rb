# frozen_string_literal: true

require_relative "helper"

# Fed#drawing and Fed#point_drawing: the pixel geometry of a two-clock
# projection, the drawing frame that every drawing replaces and every point
# drawing reads, and the checks of both, in the order they run.
class DrawingTest < Minitest::Test
  include KelvoTestHelper

  # 1 <= x1 <= 3, 2 <= x2 <= 4 (closed: x1 - x2 <= 1, x2 - x1 <= 3).
  def box
    KELVO::Fed.new(matrix(3, [0, 1, -1, false], [1, 0, 3, false], [0, 2, -2, false], [2, 0, 4, false]))
  end

  # The frame's scale, read back through a point drawing: the x pixel of
  # time 100 on clock 1, less the border.
  def scale_of_frame(border)
    KELVO::Fed.new(2).point_drawing([0, 100], 1, 1)[0][0] + 5 - border
  end

  def test_box_gives_the_worked_geometry
    guides = [[30, 40, 30, 120], [70, 40, 70, 120], [10, 80, 70, 80], [10, 40, 70, 40], [30, 120, 70, 80],
              [10, 60, 30, 40]]
    polygon = [[30, 80], [70, 80], [70, 80], [70, 40], [30, 40], [30, 40]]
    edges = [[30, 80, 30, 40], [70, 80, 70, 40], [30, 80, 70, 80], [70, 40, 30, 40], [70, 80, 70, 80],
             [30, 40, 30, 40]]
    labels = [[30, 120, 1], [70, 120, 3], [0, 80, 2], [0, 40, 4], [30, 120, 1], [0, 60, 3]]
    assert_equal [[guides, polygon, edges, labels]], box.drawing(10, 120, 120, 1, 2)
    assert_equal [[25, 75, 35, 85], [25, 85, 35, 75]], box.point_drawing([0, 1, 2], 1, 2)
  end

  def test_unbounded_zone_reaches_the_edges_of_the_picture
    # No upper bound and no diagonal: range 6, scale 20; the right side is
    # at border + width, the top at 0.
    assert_equal [[[[10, 0, 10, 120], [10, 120, 130, 120]],
                   [[10, 120], [130, 120], [130, 120], [130, 0], [10, 0], [10, 0]],
                   [[10, 120, 10, 0], [10, 120, 130, 120]],
                   [[10, 120, 0], [0, 120, 0]]]],
                 KELVO::Fed.init(3).drawing(10, 120, 120, 1, 2)
  end

  def test_diagonal_labels_sit_on_the_axis_the_diagonal_crosses
    # 0 <= x <= 2, 3 <= y <= 6, x - y <= -3 (closed: y - x <= 6); range 7,
    # scale 20.
    f = KELVO::Fed.new(matrix(3, [1, 0, 2, false], [2, 0, 6, false], [1, 2, -3, false]))
    guides, polygon, edges, labels = f.drawing(10, 140, 140, 1, 2).first
    assert_equal [[10, 80], [10, 80], [50, 40], [50, 20], [10, 20], [10, 20]], polygon
    # x - y <= -3 crosses the vertical axis at y = 3; y - x <= 6 there too.
    assert_equal [[10, 140, 0], [50, 140, 2], [0, 80, 3], [0, 20, 6], [0, 80, 3], [0, 20, 6]], labels
    assert_equal [10, 80, 50, 40], guides[4]
    assert_equal 6, edges.size
    # With the clocks swapped, y - x <= 6 crosses the horizontal axis at 3.
    labels = f.drawing(10, 140, 140, 2, 1).first.last
    assert_equal [[70, 140, 3], [130, 140, 6], [0, 140, 0], [0, 100, 2], [130, 140, 6], [70, 140, 3]], labels
  end

  def test_strict_bounds_have_no_edge
    # 1 < x1 < 3, 2 <= x2 < 4: the closure makes both diagonals strict.
    f = KELVO::Fed.new(matrix(3, [0, 1, -1, true], [1, 0, 3, true], [0, 2, -2, false], [2, 0, 4, true]))
    _, polygon, edges, = f.drawing(10, 120, 120, 1, 2).first
    assert_equal [polygon[0] + polygon[1]], edges, "only the lower bound of x2 is non-strict"
  end

  def test_extent_and_scale
    # [zone, range]; the scale is 120 / range with width = height = 120.
    cases = [
      [KELVO::Fed.new(3), 6],
      [box, 6],
      [KELVO::Fed.new(matrix(3, [1, 0, 50, false], [2, 0, 20, false])), 60], # larger upper bound
      [KELVO::Fed.new(matrix(3, [1, 0, 50, false])), 60],                   # the only upper bound
      [KELVO::Fed.new(matrix(3, [2, 0, 50, false])), 60],
      # Neither clock bounded: 1.2 times the larger diagonal magnitude, 61.
      [KELVO::Fed.new(matrix(3, [1, 2, 30, false], [2, 1, 10, false])), 43],
      [KELVO::Fed.new(matrix(3, [1, 2, -3, true], [2, 1, 30, false])), 43],
      # Several DBMs: the largest extent of all.
      [KELVO::Fed.new(3, [matrix(3, [1, 0, 50, false]), matrix(3, [0, 1, -60, false], [1, 0, 100, false])]), 120]
    ]
    cases.each do |fed, range|
      fed.drawing(10, 120, 240, 1, 2)
      assert_equal (100 * (120.0 / range)).to_i, scale_of_frame(10), "range #{range} for #{fed}"
    end
  end

  def test_the_smaller_scale_wins
    # Range 6: horizontal scale 40, vertical 10.
    guides, polygon, = KELVO::Fed.init(3).drawing(0, 240, 60, 1, 2).first
    assert_equal 100 * 10, scale_of_frame(0)
    assert_equal [[0, 60], [240, 60], [240, 60], [240, 0], [0, 0], [0, 0]], polygon
    assert_equal [0, 0, 0, 60], guides.first
  end

  def test_absent_upper_bounds_end_one_unit_beyond_the_picture
    # x - y <= 2, y - x <= 1, neither clock bounded: range 6, scale 20, and
    # the absent bounds become 120 / 20 + 1 = 7.
    f = KELVO::Fed.new(matrix(3, [1, 2, 2, false], [2, 1, 1, false]))
    guides, polygon, edges, labels = f.drawing(10, 120, 120, 1, 2).first
    assert_equal [[10, 120], [50, 120], [150, 20], [150, -20], [130, -20], [10, 100]], polygon
    assert_equal [[10, 100, 10, 120], [10, 120, 50, 120], [50, 120, 150, 20], [10, 100, 130, -20]], guides
    assert_equal [[10, 120, 10, 100], [10, 120, 50, 120], [50, 120, 150, 20], [130, -20, 10, 100]], edges
    assert_equal [[10, 120, 0], [0, 120, 0], [50, 120, 2], [0, 100, 1]], labels
  end

  def test_empty_federation_sets_the_frame
    assert_equal [], KELVO::Fed.new(3).drawing(7, 60, 30, 2, 1)
    assert_equal [[7, 25, 17, 35], [7, 35, 17, 25]], KELVO::Fed.new(3).point_drawing([0, 1, 0], 1, 2),
                 "border 7, height 30, scale 30 / 6 = 5"
  end

  def test_frame_is_shared_by_every_fed
    box.drawing(10, 120, 120, 1, 2)
    other = KELVO::Fed.zero(5)
    assert_equal [[25, 75, 35, 85], [25, 85, 35, 75]], other.point_drawing([0, 1, 2, 99, 99], 1, 2)
    assert_equal [[-1005, 1995, -995, 2005], [-1005, 2005, -995, 1995]],
                 other.point_drawing([0, -50.5, 0, 0, -94], 1, 4)
  end

  def test_drawing_errors_in_order
    f = box
    [
      [TypeError, nil, ["a", 120, 120, 1, 2]],
      [TypeError, nil, [10, nil, 120, 1, 2]],
      [TypeError, nil, [10, 120, "a", 1, 2]],
      [ArgumentError, "width (0) must be > 0", [10, 0, 120, 1, 2]],
      [ArgumentError, "width (-5) must be > 0", [10, -5, -5, 1, 2]],
      [ArgumentError, "height (0) must be > 0", [10, 120, 0, 1, 2]],
      [RangeError, "reference clock (0) forbidden", [10, 120, 120, 0, 3]],
      [RangeError, "clock must be positive", [10, 120, 120, -1, 2]],
      [RangeError, "clock (3) must be < dimension (3)", [10, 120, 120, 3, 0]],
      [RangeError, "reference clock (0) forbidden", [10, 120, 120, 1, 0]]
    ].each do |klass, message, args|
      e = assert_raises(klass, args.inspect) { f.drawing(*args) }
      assert_equal message, e.message, args.inspect if message
    end
  end

  def test_failed_clock_check_keeps_the_scale_but_not_border_and_height
    box.drawing(10, 120, 120, 1, 2) # scale 20
    assert_raises(RangeError) { box.drawing(50, 999, 70, 1, 7) }
    assert_equal [[65, 25, 75, 35], [65, 35, 75, 25]], box.point_drawing([0, 1, 2], 1, 2)
    # A zero width is refused before the height replaces the frame's.
    assert_raises(ArgumentError) { box.drawing(60, 0, 90, 1, 2) }
    assert_equal [[75, 25, 85, 35], [75, 35, 85, 25]], box.point_drawing([0, 1, 2], 1, 2)
  end

  def test_clocks_are_checked_again_after_conversions_that_change_the_receiver
    f = box
    shrink = Object.new
    shrink.define_singleton_method(:to_int) do
      f.set_dim!(2)
      2
    end
    e = assert_raises(RangeError) { f.drawing(10, 120, 120, 1, shrink) }
    assert_equal "clock (2) must be < dimension (2)", e.message
  end

  def test_point_drawing_checks
    f = box
    f.drawing(10, 120, 120, 1, 2)
    reader = Object.new
    def reader.[](_)
      raise "element read"
    end
    [{ 1 => 1, 2 => 2 }, nil, 5, reader].each do |point|
      e = assert_raises(TypeError) { f.point_drawing(point, 1, 2) }
      assert_equal "Array of Fixnum or Float expected", e.message
    end
    assert_error(RangeError, "reference clock (0) forbidden") { f.point_drawing([0, 1, 2], 0, 9) }
    assert_error(RangeError, "clock (3) must be < dimension (3)") { f.point_drawing([0, 1, 2], 1, 3) }
    assert_raises(TypeError) { f.point_drawing([0, 1], 1, 2) } # no element 2
    assert_raises(TypeError) { f.point_drawing([0, "1", 2], 1, 2) }
    [Float::INFINITY, -Float::INFINITY, Float::NAN, 1e300].each do |v|
      assert_raises(RangeError) { f.point_drawing([0, v, 2], 1, 2) }
    end
    # Neither size nor the first element are checked.
    assert_equal [[25, 75, 35, 85], [25, 85, 35, 75]], f.point_drawing([7, 1, 2, 3, 4], 1, 2)
    assert_equal [[54, 65, 64, 75], [54, 75, 64, 65]], f.point_drawing([0, 2.49, 2.51], 1, 2), "truncated" 
  end
end
