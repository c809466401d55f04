# frozen_string_literal: true

require_relative "fed_ops_support"

# Arguments of the Fed operations run Ruby code while they are read (to_int,
# to_f, size, to_a, bound). Such code may redimension, empty or free the
# receiver's federation; the operation must then fail cleanly instead of
# using a dimension it read before, and leave the receiver consistent.
class FedOpsCallbackTest < Minitest::Test
  include FedOpsSupport

  # An object whose conversion (to_int or to_f) runs hook and then gives
  # value.
  def converting(conversion, value, &hook)
    o = Object.new
    o.define_singleton_method(conversion) do
      hook.call
      value
    end
    o
  end

  def int_with(value, &hook) = converting(:to_int, value, &hook)
  def float_with(value, &hook) = converting(:to_f, value, &hook)

  # Calls name with the arguments that make_args builds for the receiver, in
  # both forms, each time on a fresh federation of dimension 3 that the
  # arguments shrink to dimension 2 while they are read.
  def assert_shrunk_receiver_rejected(names, &make_args)
    names.each do |name|
      f = two_boxes
      args = make_args.call(f, -> { f.set_dim!(2).init!; GC.start })
      assert_error(ArgumentError, "incompatible dimensions (3 and 2)") { f.send(name, *args) }
      assert_equal KELVO::Fed.init(2).to_s, f.to_s, name.to_s
    end
  end

  def test_clock_arguments
    %i[free_clock free_clock! free_up! relax_up_clock relax_down_clock!].each do |name|
      assert_shrunk_receiver_rejected([name]) { |_, hook| [int_with(2, &hook)] }
    end
    assert_shrunk_receiver_rejected(%i[update_value update_value! update_increment!]) do |_, hook|
      [2, int_with(1, &hook)]
    end
    assert_shrunk_receiver_rejected(%i[update_clock update_clock!]) { |_, hook| [1, int_with(2, &hook)] }
    assert_shrunk_receiver_rejected(%i[update update!]) { |_, hook| [int_with(2, &hook), 1, 3] }
    assert_shrunk_receiver_rejected([:constrain_clock!]) { |_, hook| [2, int_with(1, &hook)] }
  end

  def test_constraint_arguments
    assert_shrunk_receiver_rejected(%i[constrain! satisfies?]) { |_, hook| [2, 1, int_with(3, &hook), false] }
    assert_shrunk_receiver_rejected(%i[constrain! satisfies?]) do |_, hook|
      [2, 1, FakeConstraint.new(3, false, on_bound: hook)]
    end
  end

  def test_array_arguments
    assert_shrunk_receiver_rejected(%i[up_stop up_stop! down_stop!]) { |_, hook| [[1, int_with(2, &hook)]] }
    assert_shrunk_receiver_rejected(%i[extrapolate_max_bounds diagonal_extrapolate_max_bounds!]) do |_, hook|
      [[0, 1, int_with(2, &hook)]]
    end
    assert_shrunk_receiver_rejected(%i[extrapolate_lu_bounds! diagonal_extrapolate_lu_bounds]) do |_, hook|
      [[0, 1, 1], [0, 1, int_with(2, &hook)]]
    end
    assert_shrunk_receiver_rejected(%i[change_clocks change_clocks!]) { |_, hook| [[int_with(2, &hook), 1]] }
    assert_shrunk_receiver_rejected([:contains?]) { |_, hook| [[0, 1, float_with(1.0, &hook)]] }

    # A clock set read for dimension 3 while the receiver grows.
    f = two_boxes
    assert_error(ArgumentError, "incompatible dimensions (3 and 40)") do
      f.up_stop!([int_with(2) { f.set_dim!(40).init! }])
    end
  end

  def test_matrix_operands
    ops = %i[+ convex_add! | union! - subtract! remove_included_in! & intersection! predt predt! intersects?
             subtraction_empty? < <= >= ==]
    assert_shrunk_receiver_rejected(ops) do |_, hook|
      [FakeMatrix.new(9, box(0, 1, 0, 1).to_a, on_to_a: hook)]
    end
    # A size callback that changes the receiver: the size is checked against
    # the dimension the receiver has afterwards.
    f = two_boxes
    m = FakeMatrix.new(9, box(0, 1, 0, 1).to_a, on_size: -> { f.set_dim!(2) })
    assert_error(ArgumentError, "not a square matrix (9 instead of 2*2)") { f.union!(m) }
    assert_equal [2, 0], [f.dim, f.size]
  end

  # An operand that shares the receiver's record, or is the receiver
  # itself, is read as it was before the operation changed the receiver.
  def test_operand_is_the_receiver_or_shares_it
    f = two_boxes
    g = f.copy
    f.subtract!(g)
    assert f.empty?
    assert_equal two_boxes.to_s, g.to_s
    h = two_boxes
    assert_same h, h.union!(h)
    assert_equal two_boxes.to_s, h.to_s
    assert h.subtract!(h).empty?
  end
end
