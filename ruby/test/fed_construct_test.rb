# frozen_string_literal: true

require_relative "helper"
require "set"

# Making a Fed (new with its argument forms, zero, init, allocate, dup,
# clone) and reading it back (to_s, to_a, size, dim), with the errors of each
# form in the order the binding checks them.
class FedConstructTest < Minitest::Test
  include KelvoTestHelper

  INIT2_TEXT = "Fed(2) { matrix\\\n\t<=0\t<=0 \\\n\t<INF\t<=0 \\\n}"

  def test_dimension_forms
    f = KELVO::Fed.new(3)
    assert_equal [0, 3, true, "Fed(3) {}"], [f.size, f.dim, f.empty?, f.to_s]
    assert_equal 2, KELVO::Fed.new(2.9).dim, "a Float dimension is truncated"
    assert_equal 65_535, KELVO::Fed.new(65_535).dim, "an empty federation needs no DBM record"
  end

  def test_zero_and_init
    assert_equal INIT2_TEXT, KELVO::Fed.init(2).to_s
    assert_equal "Fed(2) { matrix\\\n\t<=0\t<=0 \\\n\t<=0\t<=0 \\\n}", KELVO::Fed.zero(2).to_s
    assert_equal "Fed(1) { matrix\\\n\t<=0 \\\n}", KELVO::Fed.init(1).to_s
    assert_equal "Fed(1) { matrix\\\n\t<=0 \\\n}", KELVO::Fed.zero(1).to_s
    [KELVO::Fed.zero(4), KELVO::Fed.init(4)].each do |f|
      assert_equal [1, 4, false], [f.size, f.dim, f.empty?]
    end
  end

  def test_dimension_errors
    # Fed.new of a dimension stores no zone; zero and init store one, so
    # their limit is that of a stored zone.
    { new: 65_535, zero: 32_767, init: 32_767 }.each do |ctor, limit|
      assert_error(RangeError, "minimal dimension is 1") { KELVO::Fed.send(ctor, 0) }
      assert_error(RangeError, "minimal dimension is 1") { KELVO::Fed.send(ctor, -7) }
      [65_536, 100_000].each do |dim|
        assert_error(RangeError, "maximal dimension is #{limit}") { KELVO::Fed.send(ctor, dim) }
      end
      assert_error(RangeError, "integer 4294967297 out of 32-bit range") { KELVO::Fed.send(ctor, 2**32 + 1) }
      assert_error(RangeError, "integer #{2**70} out of 32-bit range") { KELVO::Fed.send(ctor, 2**70) }
      assert_raises(TypeError) { KELVO::Fed.send(ctor, nil) }
      assert_raises(TypeError) { KELVO::Fed.send(ctor, "3") }
    end
    # A DBM record holds at most dimension 32767.
    assert_error(RangeError, "maximal dimension is 32767") { KELVO::Fed.zero(32_768) }
    assert_error(RangeError, "maximal dimension is 32767") { KELVO::Fed.init(40_000) }
    f = KELVO::Fed.new(40_000)
    assert_error(RangeError, "maximal dimension is 32767") { f.zero! }
    assert_error(RangeError, "maximal dimension is 32767") { f.init! }
    assert_equal [40_000, true], [f.dim, f.empty?]
  end

  def test_argument_count_and_first_argument
    assert_error(ArgumentError, "wrong number of arguments (0 instead of 1+)") { KELVO::Fed.new }
    f = KELVO::Fed.init(2)
    # A Fed is only taken alone; followed by more it is a bad dimension.
    e = assert_raises(TypeError) { KELVO::Fed.new(f, interval(1, 2)) }
    assert_match(/KELVO::Fed/, e.message)
    assert_raises(TypeError) { KELVO::Fed.new(KELVO::Relation::Equal) }
  end

  def test_matrix_first_argument
    f = KELVO::Fed.new(interval(1, 4))
    assert_equal [1, 2], [f.size, f.dim]
    assert_equal "Fed(2) { matrix\\\n\t<=0\t<=-1 \\\n\t<=4\t<=0 \\\n}", f.to_s
    assert_equal 3, KELVO::Fed.new(matrix(3)).dim

    assert_error(ArgumentError, "not a square matrix (8 instead of 2*2)") do
      KELVO::Fed.new(FakeMatrix.new(8))
    end
    assert_error(ArgumentError, "minimum size is 1") { KELVO::Fed.new(FakeMatrix.new(0)) }
    assert_error(ArgumentError, "minimum size is 1") { KELVO::Fed.new(FakeMatrix.new(-4)) }
    assert_error(RangeError, "maximal dimension is 32767") do
      KELVO::Fed.new(FakeMatrix.new(32_768 * 32_768))
    end
  end

  def test_further_arguments
    a = interval(1, 2)
    b = interval(5, 6)
    c = interval(8, 9)
    f = KELVO::Fed.new(2, nil, [a, b], c)
    assert_equal 3, f.size
    assert_equal Set[a, b, c], zones(f)
    assert_equal Set[a, b, c], zones(KELVO::Fed.new(a, b, [c]))
    assert_equal 0, KELVO::Fed.new(2, []).size

    assert_error(TypeError, "KELVO::Matrix expected") { KELVO::Fed.new(3, [nil]) }
    assert_error(TypeError, "KELVO::Matrix expected") { KELVO::Fed.new(3, 5) }
    assert_error(ArgumentError, "not a square matrix (4 instead of 3*3)") { KELVO::Fed.new(3, a) }
    assert_error(ArgumentError, "not a square matrix (4 instead of 3*3)") { KELVO::Fed.new(matrix(3), a) }
    # The type is checked before the size.
    assert_error(TypeError, "KELVO::Matrix expected") { KELVO::Fed.new(2, [a, "x"]) }
  end

  def test_matrices_added_before_a_failure_stay
    f = KELVO::Fed.allocate
    assert_error(TypeError, "KELVO::Matrix expected") { f.send(:initialize, 2, [interval(1, 2), :bad]) }
    assert_equal [2, 1], [f.dim, f.size]
  end

  def test_union_keeps_no_included_zone
    f = KELVO::Fed.new(2, interval(1, 5), interval(2, 3), interval(0, 9))
    assert_equal Set[interval(0, 9)], zones(f)
  end

  def test_cells_are_tightened_and_closed
    # A positive lower bound cell (0, 1) means nothing: it is read as <=0.
    f = KELVO::Fed.new(matrix(2, [0, 1, 5, false]))
    assert_equal C.le(0), f.to_a.first[0, 1]
    # x1 - x2 <= 1 and x2 <= 3 give x1 <= 4.
    f = KELVO::Fed.new(matrix(3, [1, 2, 1, false], [2, 0, 3, false]))
    assert_equal C.le(4), f.to_a.first[1, 0]
    # A diagonal cell below <=0 makes the zone empty, in any dimension.
    [1, 3].each do |dim|
      m = FakeMatrix.new(dim * dim, matrix(dim).to_a.tap { |cells| cells[-1] = C.lt(0) })
      f = KELVO::Fed.new(m)
      assert_equal [true, dim], [f.empty?, f.dim]
    end
    # A contradiction found by the closure empties it as well.
    f = KELVO::Fed.new(matrix(2, [1, 0, 2, false], [0, 1, -3, false]))
    assert_equal [true, 2, "Fed(2) {}"], [f.empty?, f.dim, f.to_s]
    # A further empty Matrix adds nothing.
    assert_equal 1, KELVO::Fed.new(2, interval(1, 2), matrix(2, [1, 0, 2, false], [0, 1, -3, false])).size
  end

  def test_cell_errors_in_order
    good = matrix(2).to_a
    cases = [
      [TypeError, "Array expected", :not_an_array],
      [TypeError, "KELVO::Constraint expected", good.first(3)],
      [TypeError, "KELVO::Constraint expected", [good[0], 1, FakeConstraint.new(0, nil), good[3]]],
      [TypeError, "bool expected", [good[0], FakeConstraint.new(0, nil), 1, good[3]]],
      [TypeError, "bool expected", [good[0], FakeConstraint.new(0, 1), good[2], good[3]]],
      [RangeError, "integer 4294967296 out of 32-bit range", [good[0], FakeConstraint.new(2**32, nil), good[2], good[3]]],
      [RangeError, "bound value (1073741823) out of range", [good[0], good[1], C.le(INF), good[3]]],
      [RangeError, "bound value (-1073741823) out of range", [good[0], good[1], C.lt(-INF), good[3]]],
      [RangeError, "bound value (2000000000) out of range", [good[0], good[1], C.lt(2_000_000_000), good[3]]],
    ]
    cases.each do |klass, message, cells|
      assert_error(klass, message) { KELVO::Fed.new(FakeMatrix.new(4, cells)) }
      assert_error(klass, message) { KELVO::Fed.new(2, FakeMatrix.new(4, cells)) }
    end
    # The bound is converted before strict? is looked at.
    assert_raises(TypeError) { KELVO::Fed.new(FakeMatrix.new(1, [FakeConstraint.new("x", nil)])) }
    # The largest representable bounds are accepted.
    f = KELVO::Fed.new(matrix(2, [1, 0, INF - 1, false], [0, 1, -(INF - 1), false]))
    assert_equal [C.le(-(INF - 1)), C.le(INF - 1)], [f.to_a.first[0, 1], f.to_a.first[1, 0]]
  end

  def test_to_s_of_several_zones
    f = KELVO::Fed.new(2, interval(1, 2), interval(5, 6))
    text = f.to_s
    assert text.start_with?("Fed(2) {[\n matrix\\\n"), text
    assert text.end_with?(" \\\n]}"), text
    assert_equal 1, text.scan(",matrix\\\n").size
    assert_equal 1, text.scan(" matrix\\\n").size
    assert_match(/\t<=0\t<=-5 \\\n\t<=6\t<=0 \\\n/, text)
    assert_match(/\t<=0\t<=-1 \\\n\t<=2\t<=0 \\\n/, text)
    strict = KELVO::Fed.new(matrix(2, [1, 0, 3, true], [0, 1, -1, true]))
    assert_equal "Fed(2) { matrix\\\n\t<=0\t<-1 \\\n\t<3\t<=0 \\\n}", strict.to_s
  end

  def test_to_a_round_trip
    f = KELVO::Fed.new(3, matrix(3, [1, 0, 4, true], [2, 1, -1, false]), matrix(3, [0, 2, -7, true]),
                       KELVO::Fed.init(3).to_a)
    ms = f.to_a
    assert_equal f.size, ms.size
    ms.each do |m|
      assert_kind_of KELVO::Matrix, m
      assert_equal 9, m.size
      assert_equal [m], KELVO::Fed.new(m).to_a, "a Matrix of to_a reads back as the same DBM"
    end
    assert_equal zones(f), zones(KELVO::Fed.new(3, ms))
    # The absent bound comes out as the strict bound INF.
    assert_equal C.new(INF, true), KELVO::Fed.init(2).to_a.first[1, 0]
    assert_equal [], KELVO::Fed.new(4).to_a
  end

  def test_set_dim_and_resets
    f = KELVO::Fed.init(3)
    assert_same f, f.set_dim!(3)
    assert_equal [3, true], [f.dim, f.empty?], "set_dim! empties even at the same dimension"
    assert_same f, f.set_dim!(5)
    assert_equal 5, f.dim
    assert_error(RangeError, "minimal dimension is 1") { f.set_dim!(0) }
    assert_error(RangeError, "maximal dimension is 65535") { f.set_dim!(70_000) }

    assert_same f, f.zero!
    assert_equal KELVO::Fed.zero(5).to_s, f.to_s
    assert_same f, f.init!
    assert_equal KELVO::Fed.init(5).to_s, f.to_s
    assert_same f, f.intern!
    assert_equal KELVO::Fed.init(5).to_s, f.to_s
    assert_same f, f.empty!
    assert_equal [5, true, 0], [f.dim, f.empty?, f.size]
  end

  def test_sharing_between_fed_objects
    f = KELVO::Fed.new(2, interval(1, 2), interval(5, 6))
    text = f.to_s
    [KELVO::Fed.new(f), f.copy, f.dup, f.clone].each do |g|
      assert_equal text, g.to_s
      g.zero!
      assert_equal text, f.to_s, "changing a sharer leaves the original"
    end
    g = f.copy
    f.set_dim!(4)
    assert_equal text, g.to_s, "changing the original leaves the sharer"
    h = KELVO::Fed.init(2)
    h.send(:initialize, h)
    assert_equal INIT2_TEXT, h.to_s, "sharing with itself changes nothing"
    g.intern!
    assert_equal text, g.to_s
  end

  class SubFed < KELVO::Fed
    def extra
      :extra
    end
  end

  def test_subclass
    s = SubFed.new(2, interval(1, 2))
    assert_instance_of SubFed, s
    assert_equal :extra, s.extra
    assert_instance_of SubFed, SubFed.new(s)
    assert_instance_of SubFed, s.dup
    assert_instance_of SubFed, SubFed.allocate
    [SubFed.zero(2), SubFed.init(2), s.copy].each { |f| assert_instance_of KELVO::Fed, f }
    assert_equal s.to_s, KELVO::Fed.new(s).to_s
    assert_equal s.to_s, s.copy.to_s
  end

  def test_allocate_dup_clone_give_whole_objects
    a = KELVO::Fed.allocate
    assert_equal [1, 0, "Fed(1) {}"], [a.dim, a.size, a.to_s]
    a.init!
    assert_equal "Fed(1) { matrix\\\n\t<=0 \\\n}", a.to_s
    f = KELVO::Fed.init(3).freeze
    c = f.clone
    assert c.frozen?
    assert_equal f.to_s, c.to_s
    d = f.dup
    refute d.frozen?
    d.set_dim!(2)
    assert_equal 3, f.dim
  end

  def test_fed_data_is_type_checked
    f = KELVO::Fed.new(2)
    [KELVO::Relation::Equal, Object.new, 3, nil, KELVO::Matrix.new(1)].each do |other|
      assert_raises(TypeError) { f.send(:initialize_copy, other) }
    end
    assert_equal 2, f.dim
  end

  def test_frozen_fed_is_not_changed
    f = KELVO::Fed.init(2).freeze
    [-> { f.set_dim!(3) }, -> { f.empty! }, -> { f.zero! }, -> { f.init! }, -> { f.intern! },
     -> { f.send(:initialize, 3) }, -> { f.send(:initialize_copy, KELVO::Fed.new(2)) }].each do |change|
      assert_raises(FrozenError) { change.call }
    end
    assert_equal INIT2_TEXT, f.to_s
    assert_equal INIT2_TEXT, f.copy.to_s
  end
end
