# frozen_string_literal: true

# The argument conversions shared by all methods, run one by one through the
# test build of the extension: results, messages, exception classes and the
# order of the checks.
require "KELVO_probe"
require_relative "helper"

class ConvertTest < Minitest::Test
  include KelvoTestHelper

  P = KELVOProbe

  def test_value2int
    [[7, 7], [-(2**31), -(2**31)], [2**31 - 1, 2**31 - 1], [3.99, 3], [-2.5, -2]].each do |v, want|
      assert_equal want, P.value2int(v)
    end
    to_int = Object.new
    def to_int.to_int = 12
    assert_equal 12, P.value2int(to_int)
    assert_error(RangeError, "integer 2147483648 out of 32-bit range") { P.value2int(2**31) }
    assert_error(RangeError, "integer -2147483649 out of 32-bit range") { P.value2int(-(2**31) - 1) }
    assert_error(RangeError, "integer #{2**64} out of 32-bit range") { P.value2int(2**64) }
    assert_raises(RangeError) { P.value2int(1e12) }
    [nil, "1", :a, true, Object.new].each { |v| assert_raises(TypeError) { P.value2int(v) } }
  end

  def test_dimension_checks
    assert_equal [1, 65_535], [P.check_dim(1), P.check_dim(65_535)]
    assert_error(RangeError, "minimal dimension is 1") { P.check_dim(0) }
    assert_error(RangeError, "maximal dimension is 65535") { P.check_dim(65_536) }
    assert_nil P.check_dims(3, 3)
    assert_error(ArgumentError, "incompatible dimensions (2 and 3)") { P.check_dims(2, 3) }
    assert_nil P.check_size(9, 3)
    assert_error(ArgumentError, "not a square matrix (8 instead of 3*3)") { P.check_size(8, 3) }
  end

  def test_clock_and_index
    assert_equal [1, 2], [P.check_clock(1, 3), P.check_clock(2, 3)]
    assert_error(RangeError, "reference clock (0) forbidden") { P.check_clock(0, 3) }
    assert_error(RangeError, "clock must be positive") { P.check_clock(-1, 3) }
    assert_error(RangeError, "clock (3) must be < dimension (3)") { P.check_clock(3, 3) }
    assert_error(RangeError, "integer 4294967299 out of 32-bit range") { P.check_clock(2**32 + 3, 3) }
    assert_equal [0, 2], [P.check_index(0, 3), P.check_index(2, 3)]
    assert_error(RangeError, "index must be positive") { P.check_index(-1, 3) }
    assert_error(RangeError, "index (3) must be < dimension (3)") { P.check_index(3, 3) }
  end

  def test_bool_argc_size_and_operand
    assert_equal [1, 0], [P.value2bool(true), P.value2bool(false)]
    [nil, 0, 1, "true"].each { |v| assert_error(TypeError, "bool expected") { P.value2bool(v) } }
    assert_nil P.check_argc(1, 1)
    assert_error(ArgumentError, "wrong number of arguments (2 instead of 3+)") { P.check_argc(2, 3) }
    assert_equal 3, P.call_size([1, 2, 3])
    assert_error(ArgumentError, "minimum size is 1") { P.call_size([]) }
    assert_raises(NoMethodError) { P.call_size(nil) }
    assert P.check_fed_matrix(KELVO::Fed.new(2))
    refute P.check_fed_matrix(matrix(2))
    [nil, [], KELVO::Relation::Equal].each do |v|
      assert_error(TypeError, "KELVO::Matrix or KELVO::Fed expected") { P.check_fed_matrix(v) }
    end
  end

  def test_points
    assert_equal [1e-101, 1.5, 2.0], P.value2doublearray([1e-101, 1.5, 2], 3)
    assert_error(ArgumentError, "first element must be zero") { P.value2doublearray([1e-99, 1], 2) }
    assert_error(ArgumentError, "first element must be zero") { P.value2doublearray([Float::NAN, 1], 2) }
    assert_raises(TypeError) { P.value2doublearray([0, "x"], 2) }
    assert_raises(TypeError) { P.value2doublearray([0], 2) }
  end

  def test_bound_vectors_in_check_order
    assert_equal [0, 5, -3], P.check_intarray([0, 5, -3], 3)
    assert_error(TypeError, "Array of Fixnum expected") { P.check_intarray({ 0 => 1 }, 3) }
    assert_error(TypeError, "Array of Fixnum expected") { P.check_intarray(nil, 3) }
    assert_error(ArgumentError, "minimum size is 1") { P.check_intarray([], 3) }
    assert_error(ArgumentError, "incompatible dimensions (2 and 3)") { P.check_intarray([0, 5], 3) }
    assert_error(ArgumentError, "first element must be zero") { P.check_intarray([1, 5, 5], 3) }
    # Every element is converted before the first one is looked at.
    assert_raises(TypeError) { P.check_intarray([1, 5, nil], 3) }
    assert_error(RangeError, "integer 4294967296 out of 32-bit range") { P.check_intarray([0, 2**32, 1], 3) }
  end

  def test_clock_sets
    assert_equal [0b100], P.array2bits([2, 2], 3)
    assert_equal [0b110], P.array2bits([1, 2], 3)
    assert_equal [1 << 31, 1], P.array2bits([31, 32], 40)
    msg = "Invalid clock argument (%d). Clock must be > 0 and < 3."
    assert_error(ArgumentError, format(msg, 0)) { P.array2bits([0], 3) }
    assert_error(ArgumentError, format(msg, -1)) { P.array2bits([-1], 3) }
    assert_error(ArgumentError, format(msg, 3)) { P.array2bits([1, 3], 3) }
    assert_error(TypeError, "Array of Fixnum expected") { P.array2bits(1, 3) }
    assert_error(ArgumentError, "minimum size is 1") { P.array2bits([], 3) }
  end

  def test_relations
    assert_equal [0, 2, 1, 3], %w[Different Subset Superset Equal].map { |n| P.check_relation(KELVO::Relation.const_get(n)) }
    assert_equal [0, 3], [P.check_relation(0), P.check_relation(3)]
    [4, -1, 2**31 - 1].each do |v|
      assert_error(RangeError, "integer must be between 0 and 3") { P.check_relation(v) }
    end
    assert_raises(TypeError) { P.check_relation(nil) }
  end

  def test_read_matrix
    assert_equal [1, 1, 7, 1], P.read_matrix(matrix(2, [1, 0, 3, false]), 2)
    assert_equal [1, 1, 0x7FFFFFFE, 1], P.read_matrix(matrix(2), 2)
    assert_nil P.read_matrix(FakeMatrix.new(1, [C.lt(0)]), 1)
    assert_error(RangeError, "maximal dimension is 32767") { P.read_matrix(matrix(2), 32_768) }
  end

  # Failing conversions leave no federation record or list node behind.
  def test_raising_leaves_nothing_behind
    a = interval(1, 2)
    failing = [
      -> { KELVO::Fed.new(2, a, [a, :bad]) },
      -> { KELVO::Fed.new(FakeMatrix.new(4, [C.le(0), C.le(0), C.le(INF), C.le(0)])) },
      -> { KELVO::Fed.new(2, a, FakeMatrix.new(4, [C.le(0)])) },
      -> { KELVO::Fed.init(2).set_dim!(nil) },
    ]
    run = -> { 50.times { failing.each { |f| assert_raises(StandardError) { f.call } } } }
    run.call
    GC.start
    before = P.live_records
    run.call
    GC.start
    after = P.live_records
    assert_operator after[0], :<=, before[0] + 10, "federation records"
    assert_operator after[1], :<=, before[1] + 10, "list nodes"
  end
end
