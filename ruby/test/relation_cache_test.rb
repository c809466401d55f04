# frozen_string_literal: true

# Fed#relation with and without the relation cache, the cache's table and
# the directions it computes (seen through the test build of the
# extension), and Fed#eql? and Fed#hash.
require "KELVO_probe"
require_relative "helper"

class RelationCacheTest < Minitest::Test
  include KelvoTestHelper

  P = KELVOProbe
  R = KELVO::Relation
  Fed = KELVO::Fed
  KNOWN_LE = 1
  KNOWN_GE = 2

  def teardown
    Fed.relation_cache(false)
  end

  # Each query with the cache off and on (twice: the second answer comes
  # from the entry).
  def relation_codes(a, b)
    Fed.relation_cache(false)
    off = a.relation(b).to_i
    Fed.relation_cache(true)
    on = [a.relation(b).to_i, a.relation(b).to_i]
    Fed.relation_cache(false)
    [off, *on]
  end

  def fed2(*intervals)
    Fed.new(2, *intervals.map { |lo, hi| interval(lo, hi) })
  end

  def test_relation_on_concrete_zones
    f = fed2([0, 4])
    cases = [
      ["a copy", f, f.copy, "Equal"],
      ["the same zone built again", f, fed2([0, 4]), "Equal"],
      ["a union of two halves", f, fed2([0, 2], [2, 4]), "Equal"],
      ["a strictly included zone", f, fed2([1, 2]), "Superset"],
      ["a strictly including zone", fed2([1, 2]), f, "Subset"],
      ["an overlapping zone", f, fed2([3, 6]), "Different"],
      ["a disjoint zone", f, fed2([5, 6]), "Different"],
      ["an empty federation", f, Fed.new(2), "Superset"],
      ["from an empty federation", Fed.new(2), f, "Subset"],
      ["two empty federations", Fed.new(2), Fed.new(2), "Equal"],
      ["zones of dimension 3", Fed.init(3), Fed.zero(3), "Superset"]
    ]
    cases.each do |name, a, b, want|
      code = R.new(R.const_get(want)).to_i
      assert_equal [code] * 3, relation_codes(a, b), name
      assert_instance_of R, a.relation(b)
    end
  end

  def test_relation_with_a_matrix_is_never_cached
    f = fed2([0, 4], [6, 8])
    cases = [
      [interval(0, 8), "Subset"],
      [interval(6, 8), "Superset"],
      [interval(2, 7), "Different"],
      [matrix(2, [1, 0, 1, false], [0, 1, -2, false]), "Superset"], # empty zone
      [matrix(2), "Subset"]
    ]
    Fed.relation_cache(true)
    cases.each do |m, want|
      assert_equal want, f.relation(m).to_s, m.inspect
      assert_equal want, Fed.new(2, f.to_a).relation(m).to_s
    end
    assert_equal 0, P.cache_state[0]
    assert_equal "Equal", Fed.new(2).relation(matrix(2, [1, 0, 1, false], [0, 1, -2, false])).to_s
  end

  def test_relation_operand_errors
    f = fed2([0, 4])
    [false, true].each do |cached|
      Fed.relation_cache(cached)
      assert_error(TypeError, "KELVO::Matrix or KELVO::Fed expected") { f.relation(nil) }
      assert_error(TypeError, "KELVO::Matrix or KELVO::Fed expected") { f.relation(R::Equal) }
      assert_error(ArgumentError, "incompatible dimensions (2 and 3)") { f.relation(Fed.init(3)) }
      assert_error(ArgumentError, "not a square matrix (9 instead of 2*2)") { f.relation(matrix(3)) }
      assert_error(ArgumentError, "minimum size is 1") { f.relation(FakeMatrix.new(0)) }
      assert_error(TypeError, "KELVO::Constraint expected") { f.relation(FakeMatrix.new(4, [nil] * 4)) }
      # A Matrix whose to_a changes the receiver's dimension.
      g = fed2([0, 4])
      tricky = FakeMatrix.new(4, interval(0, 1).to_a, on_to_a: -> { g.set_dim!(3) })
      assert_error(ArgumentError, "incompatible dimensions (2 and 3)") { g.relation(tricky) }
      assert_equal 3, g.dim
    end
    assert_equal [0, 255, true, true], P.cache_state
  end

  # Federations over a small grid, so that every relation code comes up.
  def random_feds(seed)
    rng = Random.new(seed)
    feds = Array.new(24) do
      Array.new(rng.rand(0..3)) do
        lo = rng.rand(0..4)
        [lo, lo + rng.rand(0..3)]
      end
    end.map { |zones| fed2(*zones) }
    feds + feds.first(4).map(&:copy) + [Fed.new(2, feds[5].to_a.reverse)]
  end

  def test_cache_gives_the_answers_of_no_cache
    feds = random_feds(20_251_222)
    expected = feds.map { |a| feds.map { |b| a.relation(b).to_i } }
    assert_equal [0, 1, 2, 3], expected.flatten.uniq.sort, "the fixture meets every code"

    Fed.relation_cache(true)
    2.times do |round|
      feds.each_with_index do |a, i|
        feds.each_with_index do |b, j|
          assert_equal expected[i][j], a.relation(b).to_i, "round #{round}, #{i} against #{j}"
        end
      end
    end
    # The directions asked alone, on a fresh cache, then the whole relation.
    Fed.relation_cache(true)
    feds.each_with_index do |a, i|
      feds.each_with_index do |b, j|
        code = expected[i][j]
        assert_equal (code & 2) != 0, P.cache_le(a, b), "le #{i} #{j}"
        assert_equal (code & 1) != 0, P.cache_ge(a, b), "ge #{i} #{j}"
        assert_equal code, a.relation(b).to_i
      end
    end
    state = P.cache_state
    assert state[3], "table invariants"
    assert_operator state[0], :<, feds.size**2, "equal federations share entries"
  end

  def test_only_missing_directions_are_computed
    f = fed2([0, 4])
    g = fed2([1, 2])
    Fed.relation_cache(true)
    refute P.cache_le(f, g)
    assert_equal [KNOWN_LE, 0], P.cache_entry(f, g), "le computes one direction"
    assert_equal "Superset", f.relation(g).to_s
    assert_equal [KNOWN_LE | KNOWN_GE, 1], P.cache_entry(f, g), "relation adds the missing one"
    assert_equal "Superset", f.relation(g).to_s
    assert_equal [1, 255, true, true], P.cache_state, "one entry for the pair"

    assert P.cache_ge(g, f) == false && P.cache_le(g, f)
    assert_equal [KNOWN_LE | KNOWN_GE, 2], P.cache_entry(g, f), "the reversed pair is an entry of its own"
    assert P.cache_ge(f, g)
    assert_equal "Different", fed2([0, 1]).relation(fed2([1, 2])).to_s
    assert_equal [KNOWN_LE | KNOWN_GE, 0], P.cache_entry(fed2([0, 1]), fed2([1, 2]))
    assert_equal 3, P.cache_state[0]
  end

  def test_entries_follow_the_zones_not_the_objects
    Fed.relation_cache(true)
    f = fed2([0, 4])
    g = fed2([1, 2])
    assert_equal "Superset", f.relation(g).to_s
    # The same zones built again, in another list order, find the entry.
    assert_equal "Superset", fed2([0, 4]).relation(fed2([1, 2])).to_s
    assert_equal "Equal", fed2([0, 1], [3, 4]).relation(fed2([3, 4], [0, 1])).to_s
    assert_equal 2, P.cache_state[0]
    # A federation that changes meets another entry.
    g.init!
    assert_equal "Subset", f.relation(g).to_s
    f.zero!
    assert_equal "Subset", f.relation(g).to_s
    assert_equal "Superset", g.relation(f).to_s
    assert_equal [5, 255, true, true], P.cache_state
  end

  def test_table_doubles_at_its_256th_entry
    Fed.relation_cache(true)
    f = Fed.init(2)
    zones = (0...300).map { |k| fed2([k, k + 1]) }
    zones.each_with_index do |z, k|
      assert_equal "Superset", f.relation(z).to_s
      entries, mask, may_grow, ok = P.cache_state
      assert_equal k + 1, entries
      assert_equal k + 1 < 256 ? 255 : 511, mask, "after #{k + 1} entries"
      assert may_grow
      assert ok, "invariants after #{k + 1} entries"
    end
    # Every entry is still found after the move to the new buckets.
    zones.each { |z| assert_equal "Superset", f.relation(z).to_s }
    assert_equal [300, 511, true, true], P.cache_state
  end

  def test_switching_the_cache
    assert_nil P.cache_state, "off at start-up and after each test"
    assert_same Fed, Fed.relation_cache(true)
    fed2([0, 1]).relation(fed2([0, 2]))
    assert_equal 1, P.cache_state[0]
    Fed.relation_cache(true)
    assert_equal [0, 255, true, true], P.cache_state, "a new cache starts empty"
    [false, nil, 1, :yes, "true"].each do |flag|
      Fed.relation_cache(true)
      Fed.relation_cache(flag)
      assert_nil P.cache_state, "relation_cache(#{flag.inspect}) turns the cache off"
    end
    sub = Class.new(Fed)
    assert_same sub, sub.relation_cache(true)
    refute_nil P.cache_state
  end

  # The cache holds the DBM records of its pairs: dropping every Fed and
  # collecting leaves the entries valid, and releasing the cache releases
  # the records.
  def test_cache_outlives_its_federations
    pairs = -> { 20.times { |k| assert_equal "Subset", fed2([k, k + 1]).relation(fed2([k, k + 3])).to_s } }
    GC.start
    before = P.interned_records
    Fed.relation_cache(true)
    pairs.call
    GC.start
    # (Margins for Feds that the conservative collector keeps alive.)
    assert_operator P.interned_records, :>=, before + 36, "the cache keeps its records"
    pairs.call
    assert_equal [20, 255, true, true], P.cache_state
    Fed.relation_cache(false)
    GC.start
    assert_operator P.interned_records, :<=, before + 4, "released with the cache"
  end

  def test_eql_and_hash
    a = fed2([0, 1], [3, 4])
    b = fed2([3, 4], [0, 1])
    refute_equal a.to_a, b.to_a, "the fixture has two list orders"
    assert a.eql?(b)
    assert_equal a.hash, b.hash
    assert a.eql?(a.copy)
    assert_equal({ a => :x }, { b => :x })
    assert_equal :x, { a => :x }[b]

    cases = [
      ["another zone", fed2([0, 1], [3, 5])],
      ["fewer zones", fed2([0, 1])],
      ["an empty federation", Fed.new(2)],
      ["a changed copy", a.copy.init!]
    ]
    cases.each { |name, other| refute a.eql?(other), name }
    assert Fed.new(2).eql?(Fed.new(2))
    assert_equal Fed.new(3).hash, Fed.new(3).hash
    assert_kind_of Integer, a.hash

    # Regression: empty federations of different dimensions were one key.
    refute Fed.new(2).eql?(Fed.new(3))
    assert_equal 2, { Fed.new(2) => 2, Fed.new(3) => 3 }.size

    # A frozen Fed is compared and hashed (interning changes no zone).
    frozen = fed2([3, 4], [0, 1]).freeze
    assert frozen.eql?(a)
    assert_equal a.hash, frozen.hash
    assert_equal "Equal", frozen.relation(a).to_s
  end

  def test_eql_refuses_other_objects
    f = fed2([0, 1])
    [nil, 1, "fed", interval(0, 1), Object.new].each do |other|
      assert_raises(TypeError, other.inspect) { f.eql?(other) }
    end
    # Objects wrapping other data are refused, not read as federations.
    e = assert_raises(TypeError) { f.eql?(R::Equal) }
    assert_match(/KELVO::Relation/, e.message)
    assert_raises(TypeError) { f.eql?(Struct.new(:x).new(1)) }
    assert Class.new(Fed).new(2, interval(0, 1)).eql?(f), "a subclass is a Fed"
  end

  def workload(round)
    feds = [fed2([round, round + 2]), fed2([round + 1, round + 2]), fed2([round, round + 1], [round + 1, round + 2])]
    Fed.relation_cache(round.odd?)
    codes = feds.product(feds).map { |a, b| a.relation(b).to_i }
    codes << feds[0].relation(interval(round, round + 3)).to_s
    begin
      feds[0].relation(FakeMatrix.new(4, [nil] * 4))
    rescue TypeError
      codes << :refused
    end
    codes << feds[0].eql?(feds[2]) << (feds[0].hash == feds[2].hash)
    codes << (R.new(round % 4) & R::Subset).to_s << (R.new(round % 4) <= R::Equal)
    codes
  end

  def test_workload_under_gc_stress
    assert_same_under_gc_stress { (0...4).map { |r| workload(r) } }
    assert P.cache_state[3]
  end
end
