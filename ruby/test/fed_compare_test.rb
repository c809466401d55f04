# frozen_string_literal: true

require_relative "fed_ops_support"

# The comparisons and queries of Fed, with Fed and Matrix operands: exact
# inclusion (also where no single DBM includes another), and what each
# query leaves of its receiver.
class FedCompareTest < Minitest::Test
  include FedOpsSupport

  OPS = %i[< > <= >= ==].freeze

  # [a, b, expected [a < b, a > b, a <= b, a >= b, a == b]]
  def cases
    split = fed(box(0, 1, 0, 2), box(1, 2, 0, 2)) # box(0, 2, 0, 2) as two DBMs
    whole = fed(box(0, 2, 0, 2))
    small = fed(box(1, 2, 1, 2))
    other = fed(box(1, 3, 1, 3))
    empty = KELVO::Fed.new(3)
    [
      [whole, split, [false, false, true, true, true]],
      [split, whole, [false, false, true, true, true]],
      [small, whole, [true, false, true, false, false]],
      [small, split, [true, false, true, false, false]],
      [whole, small, [false, true, false, true, false]],
      [split, small, [false, true, false, true, false]],
      [whole, other, [false, false, false, false, false]],
      [empty, small, [true, false, true, false, false]],
      [small, empty, [false, true, false, true, false]],
      [empty, KELVO::Fed.new(3), [false, false, true, true, true]],
      [small, small, [false, false, true, true, true]],
    ]
  end

  def test_comparisons_with_feds_and_matrices
    cases.each do |a, b, expected|
      before = [a.to_s, b.to_s]
      assert_equal expected, OPS.map { |op| a.send(op, b) }, "#{a} against #{b}"
      assert_equal expected, OPS.map { |op| a.send(op, b.copy) }, "against a copy"
      next unless b.size <= 1

      m = b.empty? ? matrix(3, [1, 1, -1, false]) : b.to_a.first
      assert_equal expected, OPS.map { |op| a.send(op, m) }, "#{a} against the Matrix of #{b}"
      assert_equal before, [a.to_s, b.to_s]
    end
  end

  # With the relation cache on, comparisons with a Fed answer as without it,
  # asked twice, in any order, and after an operand changed; Matrix operands
  # do not use it.
  def test_comparisons_through_the_relation_cache
    KELVO::Fed.relation_cache(true)
    2.times do
      cases.each do |a, b, expected|
        assert_equal expected, OPS.reverse.map { |op| a.send(op, b) }.reverse, "#{a} against #{b}"
        assert_equal expected, OPS.map { |op| a.send(op, b) }
        assert_equal expected[2], a.subtraction_empty?(b)
        assert_equal expected, OPS.map { |op| a.send(op, b.to_a.first) } if b.size == 1
      end
    end
    f = fed(box(1, 2, 1, 2))
    g = fed(box(0, 3, 0, 3))
    assert f < g
    f.up!
    refute f <= g, "a changed federation is a new pair"
    assert f >= g.copy.constrain!(1, 2, 0, false).constrain!(2, 1, 0, false).constrain!(0, 1, -1, false)
  ensure
    KELVO::Fed.relation_cache(false)
  end

  def test_queries_with_operands
    a = fed(box(0, 2, 0, 2))
    [
      [box(1, 3, 1, 3), true], [box(3, 4, 3, 4), false], [box(2, 3, 2, 3), true],
      [matrix(3, [1, 1, -1, false]), false],
    ].each do |m, expected|
      assert_equal expected, a.intersects?(m), m.inspect
      assert_equal expected, a.intersects?(KELVO::Fed.new(m)), m.inspect
    end
    refute KELVO::Fed.new(3).intersects?(a)

    cases.each do |x, y, expected|
      assert_equal expected[2], x.subtraction_empty?(y), "#{x} minus #{y}"
      assert_equal expected[2], x.subtraction_empty?(y.to_a.first) if y.size == 1
    end
  end

  def test_unbounded_and_satisfies
    assert KELVO::Fed.init(3).unbounded?
    refute fed(box(1, 2, 1, 2)).unbounded?
    refute KELVO::Fed.new(3).unbounded?
    assert fed(box(1, 2, 1, 2), matrix(3, [0, 1, -5, false])).unbounded?

    b = fed(box(1, 2, 1, 2))
    [
      [[1, 0, 1, false], true], [[1, 0, 1, true], false], [[0, 1, -2, false], true], [[0, 1, -2, true], false],
      [[1, 2, -1, false], true], [[1, 2, -1, true], false], [[1, 2, KELVO::Constraint.lt(-1)], false],
      [[2, 1, KELVO::Constraint.le(-1)], true], [[1, 1, -1, false], false], [[0, 0, 0, false], true],
    ].each { |args, expected| assert_equal expected, b.satisfies?(*args), args.inspect }
    refute KELVO::Fed.new(3).satisfies?(1, 0, 5, false)
    assert_equal fed(box(1, 2, 1, 2)).to_s, b.to_s
  end

  def test_contains
    f = two_boxes
    [
      [[0, 1.5, 2], true], [[0, 1, 1], true], [[0, 5, 0.5], true], [[0, 3, 1], false],
      [[1e-101, 1, 1], true], [[-1e-101, 1, 1], true], [[0, 2**40, 1], false],
      [[0, Float::INFINITY, 1], false], [[0, Float::NAN, 1], false], [[0, 1r, 3 / 2r], true],
    ].each { |point, expected| assert_equal expected, f.contains?(point), point.inspect }
    refute KELVO::Fed.new(3).contains?([0, 0, 0])

    [
      [nil, TypeError, "Array of Fixnum or Float expected"],
      [{}, TypeError, "Array of Fixnum or Float expected"],
      [[1, 1, 1], ArgumentError, "first element must be zero"],
      [[1e-99, 1, 1], ArgumentError, "first element must be zero"],
      [[Float::NAN, 1, 1], ArgumentError, "first element must be zero"],
      [[0, 1], ArgumentError, "incompatible dimensions (2 and 3)"],
      [[0, 1, 1, 1], ArgumentError, "incompatible dimensions (4 and 3)"],
      [[], ArgumentError, "minimum size is 1"],
      [[0, "a", 1], TypeError, nil],
      [[0, nil, 1], TypeError, nil],
    ].each { |arg, klass, message| assert_rejected(f, klass, message, [:contains?], [arg]) }
  end

  def test_comparison_does_not_answer_false_for_other_objects
    f = two_boxes
    [nil, 1, "Fed", Object.new].each do |x|
      assert_error(TypeError, "KELVO::Matrix or KELVO::Fed expected") { f == x }
      assert_error(TypeError, "KELVO::Matrix or KELVO::Fed expected") { f != x }
    end
  end
end
