# frozen_string_literal: true

require_relative "fed_ops_support"

# The transforming operations of Fed in both forms: what each computes, that
# the constant form leaves its receiver alone and gives what the changing
# form gives on a copy, and the checks of their arguments.
class FedOpsTest < Minitest::Test
  include FedOpsSupport

  # [constant name, changing name, arguments] of every pair.
  def pairs
    g = fed(box(0, 3, 0, 3))
    m = box(4, 6, 0, 1)
    [
      [:convex_hull, :convex_hull!, []],
      [:+, :convex_add!, [m]], [:+, :convex_add!, [g]],
      [:|, :union!, [box(0, 9, 0, 1)]], [:|, :union!, [g]],
      [:-, :subtract!, [m]], [:-, :subtract!, [g]],
      [:remove_included_in, :remove_included_in!, [m]], [:remove_included_in, :remove_included_in!, [g]],
      [:up, :up!, []], [:up_stop, :up_stop!, [[1]]], [:down, :down!, []], [:down_stop, :down_stop!, [[2, 1]]],
      [:free_clock, :free_clock!, [1]], [:free_up, :free_up!, [2]], [:free_down, :free_down!, [1]],
      [:free_all_up, :free_all_up!, []], [:free_all_down, :free_all_down!, []],
      [:update_value, :update_value!, [1, 7]], [:update_clock, :update_clock!, [1, 2]],
      [:update_increment, :update_increment!, [2, 1]], [:update, :update!, [1, 2, 4]],
      [:relax_up, :relax_up!, []], [:relax_down, :relax_down!, []],
      [:relax_up_clock, :relax_up_clock!, [1]], [:relax_down_clock, :relax_down_clock!, [2]],
      [:relax_all, :relax_all!, []],
      [:extrapolate_max_bounds, :extrapolate_max_bounds!, [[0, 3, 3]]],
      [:diagonal_extrapolate_max_bounds, :diagonal_extrapolate_max_bounds!, [[0, 3, 3]]],
      [:extrapolate_lu_bounds, :extrapolate_lu_bounds!, [[0, 10, 10], [0, 3, 3]]],
      [:diagonal_extrapolate_lu_bounds, :diagonal_extrapolate_lu_bounds!, [[0, 10, 10], [0, 3, 3]]],
      [:change_clocks, :change_clocks!, [[2, nil]]], [:change_clocks, :change_clocks!, [[]]],
      [:&, :intersection!, [m]], [:&, :intersection!, [g]], [:predt, :predt!, [m]], [:predt, :predt!, [g]],
    ]
  end

  def test_constant_form_equals_copy_then_changing_form
    pairs.each do |const, bang, args|
      what = "#{const}(#{args.inspect})"
      [two_boxes, fed(box(1, 2, 1, 2, strict: true)), KELVO::Fed.new(3), KELVO::Fed.init(3)].each do |f|
        shared = f.copy
        before = f.to_s
        r = f.send(const, *args)
        assert_instance_of KELVO::Fed, r, what
        refute_same f, r, what
        assert_equal before, f.to_s, "#{what} changed its receiver"

        c = f.copy
        assert_same c, c.send(bang, *args), "#{bang} returns its receiver"
        assert_equal r.to_s, c.to_s, what
        assert_equal [before, before], [f.to_s, shared.to_s], "#{bang} on a copy changed the original"

        s = SubFed.new(f)
        assert_instance_of KELVO::Fed, s.send(const, *args), what
        assert_instance_of SubFed, s.send(bang, *args), what
      end
    end
  end

  def test_zone_operations
    z = fed(box(1, 2, 1, 2))
    s = fed(box(1, 2, 1, 2, strict: true))
    # [receiver, method, arguments, points inside, points outside]
    [
      [z, :up, [], [[5, 5], [1.5, 2.5]], [[5, 1], [0.5, 0.5]]],
      [z, :down, [], [[0.5, 0.5], [0, 1]], [[3, 3], [0, 1.5]]],
      [z, :up_stop, [[1]], [[1.5, 10]], [[10, 10], [1.5, 0.5]]],
      [z, :down_stop, [[2]], [[0, 1.5]], [[0, 0], [0, 3]]],
      [z, :free_clock, [1], [[100, 1.5], [0, 1.5]], [[1.5, 3]]],
      [z, :free_up, [1], [[100, 1.5]], [[0.5, 1.5]]],
      [z, :free_down, [1], [[0, 1.5]], [[3, 1.5]]],
      [z, :free_all_up, [], [[100, 1], [1, 100]], [[0, 1.5]]],
      [z, :free_all_down, [], [[0, 0], [2, 0]], [[3, 1]]],
      [z, :update_value, [1, 7], [[7, 1.5]], [[6, 1.5], [7, 3]]],
      [z, :update_clock, [1, 2], [[1.5, 1.5]], [[1, 2]]],
      [z, :update_increment, [2, 3], [[1, 4.5]], [[1, 2]]],
      [z, :update_increment, [2, -1], [[1, 0.5]], [[1, 1.5]]],
      [z, :update, [1, 2, 4], [[5.5, 1.5]], [[5.5, 1.2]]],
      # relax_up makes the upper bounds non-strict, relax_down the lower ones.
      [s, :relax_up, [], [[2, 1.5], [2, 2]], [[1, 1.5]]],
      [s, :relax_down, [], [[1, 1.5], [1, 1]], [[2, 1.5]]],
      [s, :relax_up_clock, [1], [[2, 1.5]], [[1.5, 2], [1, 1.5]]],
      [s, :relax_down_clock, [2], [[1.5, 1]], [[1, 1.5], [1.5, 2]]],
      [s, :relax_all, [], [[1, 1], [2, 2], [2, 1]], [[2.5, 1]]],
      [two_boxes, :convex_hull, [], [[3, 1]], [[7, 1], [1, 3]]],
      [z, :+, [box(4, 6, 0, 1)], [[3, 1]], [[7, 1]]],
      [z, :+, [fed(box(4, 6, 0, 1))], [[3, 1]], [[7, 1]]],
      [z, :|, [box(4, 6, 0, 1)], [[1.5, 1.5], [5, 0.5]], [[3, 1]]],
      [fed(box(0, 4, 0, 4)), :-, [box(1, 2, 1, 2)], [[0.5, 0.5], [3, 3]], [[1.5, 1.5], [1, 1], [2, 2]]],
      [fed(box(0, 4, 0, 4)), :-, [fed(box(1, 2, 1, 2))], [[3, 3]], [[1.5, 1.5]]],
      [two_boxes, :remove_included_in, [box(0, 3, 0, 3)], [[5, 0.5]], [[1.5, 1.5]]],
      [two_boxes, :remove_included_in, [fed(box(3, 7, 0, 3))], [[1.5, 1.5]], [[5, 0.5]]],
      [fed(box(4, 6, 0, 1)), :extrapolate_max_bounds, [[0, 3, 3]], [[100, 0.5]], [[3, 0.5]]],
      [fed(box(4, 6, 0, 1)), :diagonal_extrapolate_max_bounds, [[0, 3, 3]], [[100, 0.5]], [[2, 0.5]]],
      # The lower bound of x1 (4) passes U = 3 but its upper bound (6) does
      # not pass L = 10; swapped, the upper bound goes and the lower stays.
      [fed(box(4, 6, 0, 1)), :extrapolate_lu_bounds, [[0, 10, 10], [0, 3, 3]], [[3.5, 0.5]], [[7, 0.5]]],
      [fed(box(4, 6, 0, 1)), :extrapolate_lu_bounds, [[0, 3, 3], [0, 10, 10]], [[7, 0.5]], [[3.5, 0.5]]],
      [fed(box(4, 6, 0, 1)), :diagonal_extrapolate_lu_bounds, [[0, 10, 10], [0, 3, 3]], [[3.5, 0.5]], [[7, 0.5]]],
      [fed(box(4, 6, 0, 1)), :diagonal_extrapolate_lu_bounds, [[0, 3, 3], [0, 10, 10]], [[7, 0.5]], [[3.5, 0.5]]],
      [two_boxes, :&, [box(0, 3, 0, 3)], [[1.5, 1.5]], [[5, 0.5], [0.5, 0.5]]],
      [two_boxes, :&, [fed(box(0, 5, 0, 1))], [[1.5, 1], [4.5, 0.5]], [[1.5, 1.5], [5.5, 0.5]]],
      [two_boxes, :&, [matrix(3, [1, 1, -1, false])], [], [[1.5, 1.5]]],
      # From x1 <= 1 or x1 >= 2 a delay reaches 3 <= x1 <= 4 avoiding the bad
      # states 1 <= x1 <= 2 only from above them.
      [fed(matrix(3, [0, 1, -3, false], [1, 0, 4, false])), :predt, [matrix(3, [0, 1, -1, false], [1, 0, 2, false])],
       [[2.5, 0], [3.5, 7], [2.5, 2.5]], [[0.5, 0], [1.5, 0], [2, 0], [5, 0]]],
      [fed(matrix(3, [0, 1, -3, false], [1, 0, 4, false])), :predt, [KELVO::Fed.new(3)], [[0, 0], [3.5, 0]], [[5, 0]]],
      [fed(box(1, 2, 4, 5)), :change_clocks, [[2, nil]], [[4.5, 100], [4.5, 0]], [[1.5, 4.5]]],
      [fed(box(1, 2, 4, 5)), :change_clocks, [[0, 1]], [[0, 1.5]], [[1, 1.5]]],
    ].each do |f, name, args, inside, outside|
      assert_points(f.send(name, *args), inside, outside, "#{name}(#{args.inspect})")
    end
    assert_equal 1, two_boxes.remove_included_in(box(0, 3, 0, 3)).size
    assert_equal 2, fed(box(1, 2, 1, 2), box(4, 6, 0, 1)).size
  end

  # The cells themselves, through to_s: the delay of the zero zone is the
  # diagonal where all clocks are equal; constraining writes the bound
  # with its strictness.
  def test_texts
    assert_equal "Fed(3) { matrix\\\n\t<=0\t<=0\t<=0 \\\n\t<INF\t<=0\t<=0 \\\n\t<INF\t<=0\t<=0 \\\n}",
                 KELVO::Fed.zero(3).up.to_s
    assert_equal "Fed(2) { matrix\\\n\t<=0\t<=-5 \\\n\t<=5\t<=0 \\\n}", KELVO::Fed.init(2).constrain_clock!(1, 5).to_s
    assert_equal "Fed(3) { matrix\\\n\t<=0\t<=0\t<=0 \\\n\t<INF\t<=0\t<3 \\\n\t<INF\t<INF\t<=0 \\\n}",
                 KELVO::Fed.init(3).constrain!(1, 2, 3, true).to_s
  end

  def test_union_and_remove_with_empty_operands
    empty_zone = matrix(3, [1, 1, -1, false]) # a diagonal below zero: the empty zone
    f = two_boxes
    assert_equal f.to_s, f.remove_included_in(empty_zone).to_s
    assert_equal f.to_s, (f | empty_zone).to_s
    assert_equal f.to_s, (f - empty_zone).to_s
    assert_equal f.to_s, (f | KELVO::Fed.new(3)).to_s
    assert (f - f).empty?
    assert_equal f.to_s, f.copy.union!(f).to_s, "a union with itself changes nothing"
    g = f.copy
    assert g.subtract!(g).empty?, "the receiver as its own operand"
    assert_equal [2, false], [f.size, f.empty?]
  end

  def test_change_clocks_dimensions
    f = fed(box(1, 2, 4, 5))
    assert_equal "Fed(1) { matrix\\\n\t<=0 \\\n}", f.change_clocks([]).to_s
    g = f.change_clocks([1, 1, 2])
    assert_equal 4, g.dim
    assert g.contains?([0, 1.5, 1.5, 4.5])
    refute g.contains?([0, 1.5, 1, 4.5])
    e = KELVO::Fed.new(3).change_clocks!([nil] * 5)
    assert_equal [6, true], [e.dim, e.empty?]
    assert_equal 40_000, KELVO::Fed.new(2).change_clocks([nil] * 39_999).dim, "an empty federation needs no record"
  end

  # A reset whose new bounds would leave the range of bound values is
  # rejected before it writes anything.
  def test_resets_within_the_bound_range
    f = fed(box(4, 6, 0, 1))
    top = KELVO::Constraint::INF_VALUE - 1
    [
      [%i[update_increment update_increment!], [1, top - 5], "bound value (1073741823) out of range"],
      [%i[update_increment update_increment!], [1, top], "bound value (1073741828) out of range"],
      [%i[update update!], [1, 2, top], "bound value (1073741823) out of range"],
      [%i[update update!], [2, 1, top - 5], "bound value (1073741823) out of range"],
      [%i[update_value update_value!], [1, -top], "bound value (1073741823) out of range"],
    ].each { |names, args, message| assert_rejected(f, RangeError, message, names, args) }
    assert_points(f.update_increment(1, 1000), [[1005, 0.5]], [[6, 0.5]])
    assert_points(KELVO::Fed.new(3).update_increment(1, top), [], [[0, 0]])
  end

  # Clocks are never negative: a reset, increment or copy that could give a
  # clock a negative value is rejected before it writes anything, exactly
  # when some zone lets the source go below the shift. Before, such resets
  # gave a DBM with negative values that reported points it did not hold.
  def test_resets_that_could_make_a_clock_negative_are_rejected
    x2_is_3 = KELVO::Fed.zero(3).update_value!(2, 3)
    x2_above_3 = fed(matrix(3, [0, 2, -3, true]))
    [
      # [receiver, names, arguments, rejected]
      [KELVO::Fed.zero(2), %i[update_value update_value!], [1, -3], true],
      [KELVO::Fed.zero(2), %i[update_value update_value!], [1, 0], false],
      [x2_is_3, %i[update_increment update_increment!], [1, -1], true],
      [x2_is_3, %i[update_increment update_increment!], [2, -3], false],
      [x2_is_3, %i[update_increment update_increment!], [2, -4], true],
      [x2_is_3, %i[update update!], [1, 2, -3], false],
      [x2_is_3, %i[update update!], [1, 2, -4], true],
      [x2_is_3, %i[update update!], [2, 2, -4], true],
      # x2 > 3: x1 := x2 - 3 is positive, x1 := x2 - 4 may be -0.5.
      [x2_above_3, %i[update update!], [1, 2, -3], false],
      [x2_above_3, %i[update update!], [1, 2, -4], true],
      # One zone of several is enough.
      [fed(box(4, 6, 4, 6), box(0, 1, 4, 6)), %i[update_increment update_increment!], [1, -2], true],
      [fed(box(4, 6, 4, 6), box(3, 4, 4, 6)), %i[update_increment update_increment!], [1, -3], false],
      # Nothing to move: the empty federation takes any reset.
      [KELVO::Fed.new(3), %i[update_value update_value!], [1, -3], false],
    ].each do |f, names, args, rejected|
      if rejected
        assert_rejected(f, RangeError, "clock (#{args.first}) could become negative", names, args)
      else
        names.each { |name| f.copy.send(name, *args) }
      end
    end
    r = x2_is_3.update_increment(2, -3)
    assert_points(r, [[0, 0]], [[0, 1]])
    assert_equal KELVO::Relation::Equal.to_i, r.relation(KELVO::Fed.zero(3)).to_i
  end

  def test_constrain
    c = KELVO::Constraint.new(3, false)
    a = KELVO::Fed.init(3).constrain!(1, 2, c)
    b = KELVO::Fed.init(3).constrain!(1, 2, 3, false)
    assert_equal a.to_s, b.to_s
    assert_points(a, [[5, 2], [0, 0]], [[5, 1]])
    assert_equal a.to_s, KELVO::Fed.init(3).constrain!(1, 2, c, :ignored, nil).to_s, "arguments after a Constraint are ignored"
    assert_points(KELVO::Fed.init(3).constrain!(1, 2, 3, true), [[4.5, 2]], [[5, 2]])
    assert_points(KELVO::Fed.init(3).constrain!(0, 1, -2, false), [[2, 0]], [[1.5, 0]], "index 0 bounds x1 from below")
    assert KELVO::Fed.init(3).constrain!(1, 1, -1, false).empty?
    assert KELVO::Fed.init(3).constrain!(1, 0, 2, false).constrain!(0, 1, -3, false).empty?
    inf = KELVO::Constraint::INF_VALUE
    assert_equal KELVO::Fed.init(3).to_s, KELVO::Fed.init(3).constrain!(1, 2, inf, true).to_s
    f = KELVO::Fed.init(3)
    assert_same f, f.constrain!(2, 0, 1, false)

    g = KELVO::Fed.init(3)
    assert_same g, g.constrain_clock!(1, 5)
    assert_points(g, [[5, 0], [5, 9]], [[4, 0], [6, 0]])
    assert KELVO::Fed.zero(3).constrain_clock!(2, 1).empty?
  end

  def test_constrain_errors
    f = two_boxes
    c = KELVO::Constraint.new(3, false)
    both = [:constrain!, :satisfies?]
    [
      [[1], ArgumentError, "wrong number of arguments (1 instead of 3+)"],
      [[], ArgumentError, "wrong number of arguments (0 instead of 3+)"],
      [[1, 2, 3], ArgumentError, "wrong number of arguments (3 instead of 4)"],
      [[1, 2, 3, false, 5], ArgumentError, "wrong number of arguments (5 instead of 4)"],
      [[1, 2, 3, nil], TypeError, "bool expected"],
      [[1, 2, 3, 1], TypeError, "bool expected"],
      [[1, 2, KELVO::Constraint.allocate], TypeError, nil],
      [[-1, 2, c], RangeError, "index must be positive"],
      [[3, 0, c], RangeError, "index (3) must be < dimension (3)"],
      [[0, 3, c], RangeError, "index (3) must be < dimension (3)"],
      [[3, 2, 1], RangeError, "index (3) must be < dimension (3)"],
      [[nil, 2, c], TypeError, nil],
      [[2**40, 2, c], RangeError, "integer 1099511627776 out of 32-bit range"],
      [[1, 2, 2**30, false], RangeError, "bound value (1073741824) out of range"],
      [[1, 2, -(2**30) + 1, false], RangeError, "bound value (-1073741823) out of range"],
      [[1, 2, KELVO::Constraint::INF_VALUE, false], RangeError, "bound value (1073741823) out of range"],
      [[1, 2, 2**70, false], RangeError, "integer #{2**70} out of 32-bit range"],
      [[1, 2, "3", false], TypeError, nil],
      [[1, 2, FakeConstraint.new(3, nil)], TypeError, "bool expected"],
      [[1, 2, FakeConstraint.new(nil, true)], TypeError, nil],
    ].each { |args, klass, message| assert_rejected(f, klass, message, both, args) }

    [
      [[1, -1], RangeError, "clock cannot be negative"],
      [[0, 5], RangeError, "reference clock (0) forbidden"],
      [[-1, 5], RangeError, "clock must be positive"],
      [[3, 5], RangeError, "clock (3) must be < dimension (3)"],
      [[1, nil], TypeError, nil],
      [[1, 2**30], RangeError, "bound value (1073741824) out of range"],
      [[1, 2**33], RangeError, "integer 8589934592 out of 32-bit range"],
    ].each { |args, klass, message| assert_rejected(f, klass, message, [:constrain_clock!], args) }
  end

  def test_argument_errors_of_pairs
    f = two_boxes
    clock_pairs = [%i[free_clock free_clock!], %i[free_up free_up!], %i[free_down free_down!],
                   %i[relax_up_clock relax_up_clock!], %i[relax_down_clock relax_down_clock!]]
    clock_errors = [
      [0, RangeError, "reference clock (0) forbidden"],
      [-1, RangeError, "clock must be positive"],
      [3, RangeError, "clock (3) must be < dimension (3)"],
      [2**31, RangeError, "integer 2147483648 out of 32-bit range"],
      [2**70, RangeError, "integer #{2**70} out of 32-bit range"],
      [nil, TypeError, nil], ["1", TypeError, nil], [[1], TypeError, nil],
    ]
    clock_pairs.each do |names|
      clock_errors.each { |arg, klass, message| assert_rejected(f, klass, message, names, [arg]) }
    end

    # Clocks are checked in order, the value last.
    [
      [%i[update_value update_value!], [0, nil], RangeError, "reference clock (0) forbidden"],
      [%i[update_value update_value!], [1, nil], TypeError, nil],
      [%i[update_value update_value!], [1, 2**30], RangeError, "bound value (1073741824) out of range"],
      [%i[update_increment update_increment!], [3, 1], RangeError, "clock (3) must be < dimension (3)"],
      [%i[update_increment update_increment!], [1, -(2**30)], RangeError, "bound value (-1073741824) out of range"],
      [%i[update_clock update_clock!], [1, 0], RangeError, "reference clock (0) forbidden"],
      [%i[update_clock update_clock!], [-1, 0], RangeError, "clock must be positive"],
      [%i[update_clock update_clock!], [2, 3], RangeError, "clock (3) must be < dimension (3)"],
      [%i[update update!], [1, 0, nil], RangeError, "reference clock (0) forbidden"],
      [%i[update update!], [1, 2, nil], TypeError, nil],
      [%i[update update!], [1, 2, 2**32], RangeError, "integer 4294967296 out of 32-bit range"],
    ].each { |names, args, klass, message| assert_rejected(f, klass, message, names, args) }

    [%i[up_stop up_stop!], %i[down_stop down_stop!]].each do |names|
      [
        [[], ArgumentError, "minimum size is 1"],
        [nil, TypeError, "Array of Fixnum expected"],
        [{ 1 => 1 }, TypeError, "Array of Fixnum expected"],
        [1, TypeError, "Array of Fixnum expected"],
        [[0], ArgumentError, "Invalid clock argument (0). Clock must be > 0 and < 3."],
        [[1, 3], ArgumentError, "Invalid clock argument (3). Clock must be > 0 and < 3."],
        [[-1], ArgumentError, "Invalid clock argument (-1). Clock must be > 0 and < 3."],
        [[nil], TypeError, nil],
        [[2**40], RangeError, "integer 1099511627776 out of 32-bit range"],
      ].each { |arg, klass, message| assert_rejected(f, klass, message, names, [arg]) }
    end
    assert_equal two_boxes.up_stop([2]).to_s, two_boxes.up_stop([2, 2]).to_s

    vector_errors = [
      [[0, 5], ArgumentError, "incompatible dimensions (2 and 3)"],
      [[1, 5, 5], ArgumentError, "first element must be zero"],
      [[0, 5, 5, 5], ArgumentError, "incompatible dimensions (4 and 3)"],
      [[], ArgumentError, "minimum size is 1"],
      [{}, TypeError, "Array of Fixnum expected"],
      [nil, TypeError, "Array of Fixnum expected"],
      [[0, nil, 1], TypeError, nil],
      [[0, 2**35, 1], RangeError, "integer 34359738368 out of 32-bit range"],
    ]
    [%i[extrapolate_max_bounds extrapolate_max_bounds!],
     %i[diagonal_extrapolate_max_bounds diagonal_extrapolate_max_bounds!]].each do |names|
      vector_errors.each { |arg, klass, message| assert_rejected(f, klass, message, names, [arg]) }
    end
    [%i[extrapolate_lu_bounds extrapolate_lu_bounds!],
     %i[diagonal_extrapolate_lu_bounds diagonal_extrapolate_lu_bounds!]].each do |names|
      vector_errors.each do |arg, klass, message|
        assert_rejected(f, klass, message, names, [arg, [0, 1, 1]])
        assert_rejected(f, klass, message, names, [[0, 1, 1], arg])
      end
      # The first vector is checked before the second.
      assert_rejected(f, TypeError, "Array of Fixnum expected", names, [nil, [0]])
    end
    g = KELVO::Fed.init(2)
    assert_rejected(g, ArgumentError, "incompatible dimensions (1 and 2)", [:extrapolate_lu_bounds], [[0, 5], [0]])

    [
      [nil, TypeError], [3, TypeError], [{}, TypeError], ["ab", TypeError],
      [[3], RangeError], [[-1], RangeError], [[1, 2**40], RangeError], [["1"], TypeError], [[1.5, :x], TypeError],
    ].each { |arg, klass| assert_rejected(f, klass, nil, %i[change_clocks change_clocks!], [arg]) }
    huge = Class.new(Array) { def size = 70_000 }.new
    assert_rejected(f, RangeError, "size (70000) must be between 0 and 65534", %i[change_clocks change_clocks!], [huge])
    negative = Class.new(Array) { def size = -1 }.new
    assert_rejected(f, RangeError, "size (-1) must be between 0 and 65534", %i[change_clocks change_clocks!], [negative])
    assert_rejected(f, RangeError, "maximal dimension is 32767", %i[change_clocks change_clocks!], [[nil] * 40_000])
  end

  def test_operand_errors
    f = two_boxes
    operand_methods = %i[+ convex_add! | union! - subtract! remove_included_in remove_included_in! & intersection!
                         predt predt! intersects? subtraction_empty? < > <= >= ==]
    [
      [nil, TypeError, "KELVO::Matrix or KELVO::Fed expected"],
      [3, TypeError, "KELVO::Matrix or KELVO::Fed expected"],
      [box(1, 2, 1, 2).to_a, TypeError, "KELVO::Matrix or KELVO::Fed expected"],
      [KELVO::Relation::Equal, TypeError, "KELVO::Matrix or KELVO::Fed expected"],
      [KELVO::Fed.init(2), ArgumentError, "incompatible dimensions (3 and 2)"],
      [KELVO::Fed.new(4), ArgumentError, "incompatible dimensions (3 and 4)"],
      [matrix(2), ArgumentError, "not a square matrix (4 instead of 3*3)"],
      [FakeMatrix.new(0), ArgumentError, "minimum size is 1"],
      [FakeMatrix.new(2**40), RangeError, "integer 1099511627776 out of 32-bit range"],
      [FakeMatrix.new(9, :cells), TypeError, "Array expected"],
      [FakeMatrix.new(9, box(1, 2, 1, 2).to_a.first(8)), TypeError, "KELVO::Constraint expected"],
      [FakeMatrix.new(9, [FakeConstraint.new(0, :yes)] * 9), TypeError, "bool expected"],
      [FakeMatrix.new(9, [FakeConstraint.new(2**31, false)] * 9), RangeError, nil],
    ].each { |arg, klass, message| assert_rejected(f, klass, message, operand_methods, [arg]) }
  end

  def test_frozen_receiver
    f = two_boxes.freeze
    assert_equal two_boxes.up.to_s, f.up.to_s
    refute f.up.frozen?
    [[:up!], [:free_clock!, 1], [:union!, box(0, 1, 0, 1)], [:constrain!, 1, 2, 3, false],
     [:constrain_clock!, 1, 1], [:change_clocks!, [1]], [:extrapolate_max_bounds!, [0, 1, 1]]].each do |name, *args|
      assert_raises(FrozenError, name.to_s) { f.send(name, *args) }
    end
    assert_equal two_boxes.to_s, f.to_s
  end
end
