# frozen_string_literal: true

require_relative "helper"

# KELVO::Relation: the four constants, new, to_i, to_s, & and <=, and the
# arguments they refuse.
class RelationTest < Minitest::Test
  R = KELVO::Relation
  NAMES = %w[Different Superset Subset Equal].freeze

  # The <= table: receiver's code by row, argument's code by column.
  WEAKER = [
    [true, false, false, false],
    [false, true, false, true],
    [false, false, true, true],
    [false, false, false, true]
  ].freeze

  def test_constants_carry_their_codes
    assert_equal [0, 1, 2, 3], [R::Different, R::Superset, R::Subset, R::Equal].map(&:to_i)
    assert_equal NAMES, [R::Different, R::Superset, R::Subset, R::Equal].map(&:to_s)
    assert_equal [R], [R::Different, R::Superset, R::Subset, R::Equal].map(&:class).uniq
  end

  def test_new_from_codes_and_relations
    4.times do |code|
      r = R.new(code)
      assert_instance_of R, r
      assert_equal [code, NAMES[code]], [r.to_i, r.to_s]
      assert_equal code, R.new(r).to_i
    end
    assert_equal 2, R.new(2.9).to_i, "integer conversion truncates"
    # Relation defines no ==: equal codes are still different objects.
    refute_equal R::Equal, R.new(3)
    refute_same R::Equal, R.new(R::Equal)
    # Whatever the receiver, the result is a KELVO::Relation.
    assert_instance_of R, Class.new(R).new(1)
  end

  def test_and_is_the_bitwise_and_as_a_new_object
    4.times do |a|
      4.times do |b|
        r = R.new(a) & R.new(b)
        assert_instance_of R, r
        assert_equal a & b, r.to_i, "#{a} & #{b}"
        assert_equal a & b, (R.new(a) & b).to_i, "#{a} & integer #{b}"
      end
    end
    r = R::Equal & R::Subset
    assert_equal 2, r.to_i
    refute_same R::Subset, r
  end

  def test_weaker_table
    4.times do |a|
      4.times do |b|
        assert_equal WEAKER[a][b], R.new(a) <= R.new(b), "#{a} <= #{b}"
        assert_equal WEAKER[a][b], R.new(a) <= b, "#{a} <= integer #{b}"
      end
    end
    assert(R::Subset <= R::Equal)
    refute(R::Equal <= R::Subset)
    refute(R::Different <= R::Superset)
    assert(R::Different <= 0)
  end

  def test_bad_codes
    ops = {
      "new" => ->(v) { R.new(v) },
      "&" => ->(v) { R::Equal & v },
      "<=" => ->(v) { R::Equal <= v }
    }
    ops.each do |name, op|
      [4, -1, 2**31 - 1, -(2**31)].each do |v|
        e = assert_raises(RangeError, "#{name}(#{v})") { op.call(v) }
        assert_equal "integer must be between 0 and 3", e.message
      end
      assert_raises(RangeError, "#{name} huge") { op.call(2**64) }
      [nil, "1", :a, Object.new, KELVO::Fed.new(1)].each do |v|
        assert_raises(TypeError, "#{name}(#{v.inspect})") { op.call(v) }
      end
    end
  end

  def test_relations_are_made_by_the_binding_only
    assert_raises(TypeError) { R.allocate }
    assert_raises(TypeError) { R::Equal.dup }
    assert_raises(TypeError) { R::Equal.clone }
    # A method of Relation bound to another object reads no foreign data.
    assert_raises(TypeError) { R.instance_method(:to_i).bind_call(Object.new) }
  end
end
