# frozen_string_literal: true

require_relative "fed_ops_support"

# Fed#alu_subset? and Fed#am_subset?: inclusion in the aLU (aM) abstraction
# of some zone of the operand, on fixtures worked by hand, against the
# inclusions it must follow from, and the checks of the arguments.
class FedAbstractionTest < Minitest::Test
  include FedOpsSupport

  def x_is(v) = KELVO::Fed.init(2).constrain_clock!(1, v)

  # Clock x alone: v ≼LU v' when v' = v, L < v' < v or U < v < v'.
  def test_worked_fixtures
    none = -1
    [
      # [zone, covering zone, lower, upper, covered]
      [x_is(5), x_is(4), [0, 3], [0, 10], true],    # L < 4 < 5
      [x_is(5), x_is(4), [0, 4], [0, 10], false],   # L = 4: the lower bound tells them apart
      [x_is(5), x_is(4), [0, 10], [0, 3], false],   # U < 5 but 5 is not below 4
      [x_is(4), x_is(5), [0, 10], [0, 3], true],    # U < 4 < 5
      [x_is(4), x_is(5), [0, 10], [0, 4], false],
      [x_is(4), x_is(5), [0, 3], [0, 10], false],
      # No bound of a kind: every value moves that way.
      [x_is(5), x_is(4), [0, none], [0, 10], true],
      [x_is(0), x_is(4), [0, 10], [0, none], true],
      [x_is(4), x_is(0), [0, none], [0, none], true],   # no L: 0 < 4 moves up
      [x_is(3), x_is(3), [0, 10], [0, 10], true],
      [KELVO::Fed.new(2), x_is(3), [0, 10], [0, 10], true],  # the empty federation is covered
      [x_is(3), KELVO::Fed.new(2), [0, none], [0, none], false]
    ].each do |z, zp, lower, upper, covered|
      what = "#{z.inspect} by #{zp.inspect}, L #{lower}, U #{upper}"
      assert_equal covered, z.alu_subset?(zp, lower, upper), what
      assert_equal covered, z.alu_subset?(zp.to_a.first || matrix(2, [0, 0, -1, false]), lower, upper), "#{what}, Matrix"
    end
    assert x_is(5).am_subset?(x_is(4), [0, 3])
    refute x_is(5).am_subset?(x_is(4), [0, 5])
  end

  def test_a_federation_needs_a_cover_for_every_zone
    f = fed(box(0, 1, 0, 1), box(7, 8, 7, 8))
    low = fed(box(0, 2, 0, 2))
    high = fed(box(5, 9, 5, 9))
    refute f.alu_subset?(low, [0, 9, 9], [0, 9, 9])
    refute f.alu_subset?(high, [0, 9, 9], [0, 9, 9])
    assert f.alu_subset?(low | high, [0, 9, 9], [0, 9, 9])
  end

  # Known relations: inclusion in a zone implies aLU inclusion, and so does inclusion
  # in the diagonal LU extrapolation; aLU inclusion with smaller bounds is
  # coarser; aM is aLU with L = U = M. The converse of the first two fails
  # on the fixtures at the end.
  def test_implied_by_the_inclusions_it_coarsens
    srand(17)
    60.times do
      g = KELVO::Fed.random(3)
      # Inside one zone of g: zone by zone included (a subset of the union
      # alone need not be).
      f = KELVO::Fed.new(g.to_a.sample) & KELVO::Fed.random(3)
      h = KELVO::Fed.random(3)
      lower = [0] + Array.new(2) { rand(-1..60) }
      upper = [0] + Array.new(2) { rand(-1..60) }
      smaller = [lower, upper].map { |b| b.map { |v| v.positive? ? rand(-1..v) : v } }
      what = "#{f.inspect} #{g.inspect} #{h.inspect} #{lower} #{upper}"
      assert f.alu_subset?(g, lower, upper), what
      covered = h.alu_subset?(g, lower, upper)
      assert covered, what if h <= g.diagonal_extrapolate_lu_bounds(lower, upper)
      assert h.alu_subset?(g, *smaller), "#{what} #{smaller}" if covered
      assert_equal h.alu_subset?(g, lower, lower), h.am_subset?(g, lower), what
    end
    refute x_is(5) <= x_is(4)
    assert x_is(5).alu_subset?(x_is(4), [0, 3], [0, 10])
    # y == 3 lies above U(y) = 2, so every v in z is matched by v' with the
    # same x and a y large enough for x - y <= -1; ExtraLU+ keeps the
    # diagonal, which (5, 3) violates.
    z = KELVO::Fed.new(matrix(3, [0, 1, -1, false], [2, 0, 3, false], [0, 2, -3, false]))
    zp = KELVO::Fed.new(matrix(3, [1, 2, -1, false]))
    lower = [0, 1, 4]
    upper = [0, 4, 2]
    assert z.alu_subset?(zp, lower, upper)
    refute z <= zp.diagonal_extrapolate_lu_bounds(lower, upper)
  end

  def test_arguments
    f = fed(box(1, 2, 1, 2))
    [
      [[nil, [0, 1, 1], [0, 1, 1]], TypeError, "KELVO::Matrix or KELVO::Fed expected"],
      [[KELVO::Fed.init(2), [0, 1], [0, 1]], ArgumentError, "incompatible dimensions (3 and 2)"],
      [[f, [0, 1], [0, 1, 1]], ArgumentError, "incompatible dimensions (2 and 3)"],
      [[f, [0, 1, 1], nil], TypeError, "Array of Fixnum expected"],
      [[f, [1, 1, 1], [0, 1, 1]], ArgumentError, "first element must be zero"],
      [[f, [0, 1, KELVO::Constraint::INF_VALUE], [0, 1, 1]], RangeError, "bound value (1073741823) out of range"]
    ].each do |args, klass, message|
      assert_rejected(f, klass, message, [:alu_subset?], args)
    end
    assert_rejected(f, RangeError, "bound value (1073741824) out of range", [:am_subset?], [f, [0, 2**30, 1]])
    assert f.freeze.alu_subset?(f, [0, 1, 1], [0, 1, 1]), "a query: frozen receivers answer"
    # A conversion that shrinks the receiver is caught before the test runs.
    g = fed(box(1, 2, 1, 2))
    shrink = Object.new
    shrink.define_singleton_method(:to_int) { g.set_dim!(2) && 1 }
    assert_error(ArgumentError, "incompatible dimensions (3 and 2)") { g.alu_subset?(g.copy, [0, shrink, 1], [0, 1, 1]) }
  end
end
