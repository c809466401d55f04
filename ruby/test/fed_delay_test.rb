# frozen_string_literal: true

require_relative "fed_ops_support"

# The delay queries of Fed on points: results as Floats, the outputs for a
# point that no delay brings into the federation, and the point checks.
class FedDelayTest < Minitest::Test
  include FedOpsSupport

  INF = Float::INFINITY

  def test_delays
    f = fed(box(2, 4, 2, 4))
    assert_equal 2.0, f.min_delay([0, 0, 0])
    assert_equal [2.0, 4.0], f.delay([0, 0, 0])
    assert_equal [0.0, 1.0], f.delay([0, 3, 3])
    assert_equal 1.0, f.possible_back_delay([0, 3, 3])
    assert_equal 0.5, f.possible_back_delay([0, 3, 2.5])
    assert_equal 1.0, f.max_back_delay([0, 3, 3], 10)
    assert_equal 0.5, f.max_back_delay([0, 3, 3], 0.5)
    assert_instance_of Float, f.min_delay([0, 2, 2])

    # Out of reach: no delay enters the zone.
    assert_equal INF, f.min_delay([0, 5, 5])
    assert_equal [INF, 0.0], f.delay([0, 5, 5])
    assert_equal [INF, 0.0], f.delay([0, 0, 3])
    assert_equal 0.0, f.possible_back_delay([0, 5, 5])
    assert_equal 3.0, f.max_back_delay([0, 5, 5], 10), "back into the zone, down to its lower bounds"
    assert_equal 0.0, f.max_back_delay([0, 1, 1], 10)
    assert_equal [INF, 0.0], KELVO::Fed.new(3).delay([0, 1, 1])

    # Two DBMs that continue each other: the delay goes through both.
    g = fed(box(1, 2, 1, 2), box(2, 5, 2, 5))
    assert_equal [1.0, 5.0], g.delay([0, 0, 0])
    assert_equal 3.0, g.possible_back_delay([0, 4, 4])
  end

  def test_point_errors
    f = two_boxes
    delays = %i[possible_back_delay min_delay delay]
    [
      [nil, TypeError, "Array of Float expected"],
      [1.5, TypeError, "Array of Float expected"],
      [[1, 1, 1], ArgumentError, "first element must be zero"],
      [[0, 1], ArgumentError, "incompatible dimensions (2 and 3)"],
      [[], ArgumentError, "minimum size is 1"],
      [[0, :a, 1], TypeError, nil],
    ].each do |arg, klass, message|
      assert_rejected(f, klass, message, delays, [arg])
      assert_rejected(f, klass, message, [:max_back_delay], [arg, 1.0])
    end
    # The bound is read after the point's size and before its elements.
    assert_rejected(f, ArgumentError, "incompatible dimensions (2 and 3)", [:max_back_delay], [[0, 1], "x"])
    assert_rejected(f, TypeError, nil, [:max_back_delay], [[1, 1, 1], "x"])
    assert_rejected(f, TypeError, nil, [:max_back_delay], [[0, 1, 1], nil])
    assert_equal 0.0, f.max_back_delay([0, 1.5, 1.5], -Float::INFINITY)
  end
end
