# frozen_string_literal: true

require_relative "helper"

# The Ruby classes KELVO::Constraint and KELVO::Matrix.
class MatrixConstraintTest < Minitest::Test
  include KelvoTestHelper

  def test_constraint
    assert_equal [5, false, "<=5"], [C.le(5).bound, C.le(5).strict?, C.le(5).to_s]
    assert_equal [-3, true, "<-3"], [C.lt(-3).bound, C.lt(-3).strict?, C.lt(-3).to_s]
    assert_equal "<INF", C.infinity.to_s
    assert C.infinity.infinite?
    assert_equal C.new(INF, true), C.infinity
    assert_equal "#<KELVO::Constraint <=2>", C.le(2).inspect
    assert_equal C.le(2), C.new(2, false)
    refute_equal C.le(2), C.lt(2)
    assert_equal 1, { C.le(2) => 1 }[C.new(2, false)]
    assert_raises(TypeError) { C.new(1.5, true) }
    assert_raises(TypeError) { C.new(1, nil) }
  end

  def test_matrix_from_cells
    cells = [C.le(0), C.le(-1), C.lt(4), C.le(0)]
    m = KELVO::Matrix.new(cells)
    assert_equal [2, 4, cells], [m.dim, m.size, m.to_a]
    assert_equal C.lt(4), m[1, 0]
    assert_equal [[C.le(0), C.le(-1)], [C.lt(4), C.le(0)]], m.rows
    assert_equal "<=0\t<=-1\n<4\t<=0", m.to_s
    assert_equal "#<KELVO::Matrix dim=2 [<=0, <=-1; <4, <=0]>", m.inspect
    m.to_a << :changed
    assert_equal 4, m.size, "to_a hands out a copy"
    assert_raises(IndexError) { m[2, 0] }
    assert_raises(ArgumentError) { KELVO::Matrix.new(cells.first(3)) }
    assert_raises(ArgumentError) { KELVO::Matrix.new([]) }
    assert_raises(TypeError) { KELVO::Matrix.new([1, 2, 3, 4]) }
  end

  def test_matrix_from_constraints
    m = matrix(3)
    assert_equal [C.le(0), C.le(0), C.le(0), C.infinity, C.le(0), C.infinity], m.to_a.values_at(0, 1, 2, 3, 4, 5)
    m = matrix(3, [1, 0, 5, false], [1, 0, 7, false], [0, 2, KELVO::Constraint.lt(-2)], [1, 0, 5, true])
    assert_equal C.lt(5), m[1, 0], "the tightest bound of a cell wins"
    assert_equal C.lt(-2), m[0, 2]
    assert_equal m, KELVO::Matrix.new(m.to_a)
    assert_equal m.hash, KELVO::Matrix.new(m.to_a).hash
    assert_raises(IndexError) { matrix(2, [2, 0, 1, false]) }
    assert_raises(RangeError) { matrix(0) }
    assert_raises(ArgumentError) { KELVO::Matrix.new(m.to_a, [1, 0, 1, false]) }
  end
  # Objects made by allocate and never initialised: every reader raises the
  # same TypeError, inspect never raises, and a Fed given one passes the
  # error on unchanged, leaving itself as it was.
  def test_uninitialized_objects
    m = KELVO::Matrix.allocate
    c = C.allocate
    %i[dim size to_a rows to_s hash each].each do |name|
      assert_error(TypeError, "uninitialized KELVO::Matrix") { m.send(name) { nil } }
    end
    assert_error(TypeError, "uninitialized KELVO::Matrix") { m[0, 0] }
    assert_error(TypeError, "uninitialized KELVO::Matrix") { m == KELVO::Matrix.new(1) }
    refute_equal KELVO::Matrix.new(1), m
    %i[bound strict? infinite? to_s hash].each do |name|
      assert_error(TypeError, "uninitialized KELVO::Constraint") { c.send(name) }
    end
    refute_equal C.le(0), c
    assert_equal "#<KELVO::Matrix (uninitialized)>", m.inspect
    assert_equal "#<KELVO::Constraint (uninitialized)>", c.inspect

    f = KELVO::Fed.init(2)
    before = f.to_s
    assert_error(TypeError, "uninitialized KELVO::Matrix") { KELVO::Fed.new(m) }
    assert_error(TypeError, "uninitialized KELVO::Matrix") { f.intersection!(m) }
    assert_error(TypeError, "uninitialized KELVO::Constraint") { KELVO::Fed.new(KELVO::Matrix.new([c])) }
    assert_error(TypeError, "uninitialized KELVO::Constraint") { f.constrain!(1, 0, c) }
    assert_equal before, f.to_s

    # Initialised late, they work as any other.
    m.send(:initialize, 2, [1, 0, C.le(4)])
    c.send(:initialize, 4, false)
    assert_equal [2, c], [m.dim, m[1, 0]]
  end
end
