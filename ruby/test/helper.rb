# frozen_string_literal: true

# Shared by the tests: minitest, the library, and small builders of zones.
require "minitest/autorun"
require "kelvo"

module KelvoTestHelper
  C = KELVO::Constraint
  INF = KELVO::Constraint::INF_VALUE

  # A Matrix of dimension dim tightened by constraints [i, j, bound, strict].
  def matrix(dim, *constraints)
    KELVO::Matrix.new(dim, *constraints)
  end

  # The Matrix of dimension 2 with lo <= x1 <= hi.
  def interval(lo, hi)
    matrix(2, [0, 1, -lo, false], [1, 0, hi, false])
  end

  # Asserts that the block raises klass with exactly message.
  def assert_error(klass, message, &block)
    e = assert_raises(klass, &block)
    assert_equal message, e.message
    e
  end

  # Asserts that work gives the same result under GC.stress as without it:
  # with a collection at every allocation, any object the binding failed to
  # keep alive would be gone or reused.
  def assert_same_under_gc_stress(&work)
    expected = work.call
    GC.stress = true
    begin
      got = work.call
    ensure
      GC.stress = false
    end
    assert_equal expected, got
  end

  # The zones of a federation as a set of Matrices (the list order carries
  # no meaning).
  def zones(fed)
    fed.to_a.to_set
  end
end

# A Matrix whose size and cells are whatever the test says, with hooks that
# run inside the binding's calls to size and to_a.
class FakeMatrix < KELVO::Matrix
  def initialize(size, cells = [], on_size: nil, on_to_a: nil) # rubocop:disable Lint/MissingSuper
    @fake_size = size
    @fake_cells = cells
    @on_size = on_size
    @on_to_a = on_to_a
  end

  def size
    @on_size&.call
    @fake_size
  end

  def to_a
    @on_to_a&.call
    @fake_cells
  end
end

# A Constraint whose bound and strict? return anything, with a hook that
# runs inside the binding's call to bound.
class FakeConstraint < KELVO::Constraint
  def initialize(bound, strict, on_bound: nil) # rubocop:disable Lint/MissingSuper
    @fake_bound = bound
    @fake_strict = strict
    @on_bound = on_bound
  end

  def bound
    @on_bound&.call
    @fake_bound
  end

  def strict?
    @fake_strict
  end
end
