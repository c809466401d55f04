# frozen_string_literal: true

require_relative "helper"
require "set"

# Conversions call back into Ruby (size, to_a, bound, strict?, to_int, and
# the constructors of Constraint and Matrix in to_a). Code run there may
# change the receiver; the binding must then neither write outside a buffer
# nor use a released federation, and must still leave a consistent Fed.
class CallbackTest < Minitest::Test
  include KelvoTestHelper

  def cells_with_hook(dim, &hook)
    cells = matrix(dim, [1, 0, 3, false]).to_a
    cells[dim] = FakeConstraint.new(cells[dim].bound, cells[dim].strict?, on_bound: hook)
    cells
  end

  def test_receiver_redimensioned_by_size_of_a_further_matrix
    f = KELVO::Fed.allocate
    m = FakeMatrix.new(9, matrix(3).to_a, on_size: -> { f.set_dim!(2) })
    assert_error(ArgumentError, "not a square matrix (9 instead of 2*2)") { f.send(:initialize, 3, m) }
    assert_equal [2, 0], [f.dim, f.size]
  end

  def test_receiver_redimensioned_while_cells_are_read
    f = KELVO::Fed.allocate
    m = FakeMatrix.new(9, cells_with_hook(3) { f.set_dim!(5) })
    assert_error(ArgumentError, "incompatible dimensions (3 and 5)") { f.send(:initialize, 3, m) }
    assert_equal [5, 0], [f.dim, f.size]

    # Shrinking to a dimension whose records are smaller than the Matrix.
    g = KELVO::Fed.allocate
    big = FakeMatrix.new(64, cells_with_hook(8) { g.set_dim!(1).init! })
    assert_error(ArgumentError, "incompatible dimensions (8 and 1)") { g.send(:initialize, 8, big) }
    assert_equal [1, 1], [g.dim, g.size]
  end

  def test_receiver_changed_while_the_first_matrix_is_read
    f = KELVO::Fed.allocate
    m = FakeMatrix.new(9, cells_with_hook(3) { f.send(:initialize, 6, KELVO::Fed.init(6).to_a) })
    f.send(:initialize, m)
    assert_equal [3, 1], [f.dim, f.size]
    assert_equal KELVO::Fed.new(matrix(3, [1, 0, 3, false])).to_s, f.to_s
  end

  def test_receiver_frozen_by_a_callback
    f = KELVO::Fed.allocate
    m = FakeMatrix.new(4, matrix(2).to_a, on_to_a: -> { f.freeze })
    assert_raises(FrozenError) { f.send(:initialize, 2, m) }
    assert_equal [2, 0], [f.dim, f.size]
  end

  def test_shared_federation_released_by_a_callback
    f = KELVO::Fed.new(2, interval(1, 2), interval(5, 6))
    g = f.copy
    m = FakeMatrix.new(4, cells_with_hook(2) { g.set_dim!(2); f.set_dim!(2); GC.start })
    assert_error(TypeError, "KELVO::Matrix expected") { g.send(:initialize, 2, m, :stop) }
    assert_equal 1, g.size
  end

  def test_to_a_reads_a_snapshot
    f = KELVO::Fed.new(3, KELVO::Fed.init(3).to_a, matrix(3, [0, 1, -4, true]))
    expected = zones(f.copy)
    calls = 0
    KELVO::Constraint.define_singleton_method(:new) do |*args|
      calls += 1
      f.set_dim!(1) if calls == 2
      GC.start if calls == 3
      allocate.tap { |c| c.send(:initialize, *args) }
    end
    begin
      assert_equal expected, f.to_a.to_set
    ensure
      KELVO::Constraint.singleton_class.send(:remove_method, :new)
    end
    assert_equal [1, 0], [f.dim, f.size]
  end

  def test_to_int_callback_changes_the_receiver
    f = KELVO::Fed.init(4)
    dim = Object.new
    dim.define_singleton_method(:to_int) do
      f.set_dim!(2)
      3
    end
    f.set_dim!(dim)
    assert_equal [3, true], [f.dim, f.empty?]
  end
end
