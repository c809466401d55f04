# frozen_string_literal: true

require_relative "helper"
require "fiddle"

# Fed.random: a few random DBMs from the C library's rand(), which the
# binding never seeds; the tests seed it through libc's srand.
class FedRandomTest < Minitest::Test
  include KelvoTestHelper

  SRAND = Fiddle::Function.new(Fiddle.dlopen(nil)["srand"], [Fiddle::TYPE_INT], Fiddle::TYPE_VOID)

  def test_random_federations_are_closed_valid_zones_within_range
    SRAND.call(20_261_222)
    sizes = []
    100.times do
      f = KELVO::Fed.random(4)
      assert_equal [KELVO::Fed, 4], [f.class, f.dim]
      sizes << f.size
      f.to_a.each do |m|
        assert_equal [m], KELVO::Fed.new(m).to_a, "closed and non-empty"
        finite = m.to_a.reject(&:infinite?)
        assert finite.all? { |c| c.bound.abs <= 100 }, m.inspect
        assert (0...4).all? { |i| m[i, i] == KELVO::Constraint.le(0) && m[0, i].bound <= 0 }, m.inspect
      end
    end
    assert_equal (1..5).to_a, sizes.uniq.sort, "between 1 and 5 DBMs, all counts seen"
  end

  def test_dimension_one_is_the_single_point
    f = KELVO::Fed.random(1)
    assert_equal KELVO::Fed.zero(1).to_a, f.to_a
  end

  def test_same_generator_state_gives_the_same_federation
    [2, 3, 7].each do |dim|
      SRAND.call(dim)
      first = Array.new(5) { KELVO::Fed.random(dim).to_a }
      SRAND.call(dim)
      assert_equal first, Array.new(5) { KELVO::Fed.random(dim).to_a }
    end
  end

  def test_class_and_dimension_checks
    assert_equal KELVO::Fed, Class.new(KELVO::Fed).random(2).class
    assert_error(RangeError, "minimal dimension is 1") { KELVO::Fed.random(0) }
    assert_error(RangeError, "maximal dimension is 32767") { KELVO::Fed.random(65_536) }
    assert_error(RangeError, "maximal dimension is 32767") { KELVO::Fed.random(40_000) }
    assert_raises(TypeError) { KELVO::Fed.random("3") }
  end
end
