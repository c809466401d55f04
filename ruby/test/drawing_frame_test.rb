# frozen_string_literal: true

require_relative "helper"

# The drawing frame before any drawing of the process: all zero. A file of
# its own, since any drawing in the same process replaces the frame.
class DrawingFrameTest < Minitest::Test
  def test_point_drawing_before_any_drawing
    assert_equal [[-5, -5, 5, 5], [-5, 5, 5, -5]], KELVO::Fed.init(3).point_drawing([0, 1, 2], 1, 2)
    assert_equal [[-5, -5, 5, 5], [-5, 5, 5, -5]], KELVO::Fed.new(2).point_drawing([0, -1e9], 1, 1)
  end
end
