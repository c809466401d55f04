# frozen_string_literal: true

require_relative "helper"

# Fed#formula: each DBM's minimal constraints over the caller's clock names,
# DBMs joined by "|", and the checks of the names.
class FormulaTest < Minitest::Test
  include KelvoTestHelper

  XY = %w[x y].freeze

  def fed(dim, *constraints)
    KELVO::Fed.new(matrix(dim, *constraints))
  end

  def test_constraint_texts
    [
      [KELVO::Fed.new(3), XY, "false"],
      [KELVO::Fed.init(3), XY, "true"],
      [KELVO::Fed.init(1), [], "true"],
      [KELVO::Fed.new(interval(1, 4)), ["x"], "(1<=x & x<=4)"],
      [fed(2, [0, 1, -1, true], [1, 0, 4, false]), ["x"], "(1<x & x<=4)"],
      [fed(2, [1, 0, 4, true]), ["x"], "(x<4)"],
      [KELVO::Fed.new(interval(3, 3)), ["x"], "(x==3)"],
      [KELVO::Fed.zero(2), ["x"], "(x==0)"],
      [KELVO::Fed.zero(3), XY, "(x==y & y==0)"],
      [fed(3, [0, 1, -1, false], [1, 0, 3, false], [0, 2, -2, false], [2, 0, 4, false]), XY,
       "(1<=x & 2<=y & x<=3 & y<=4)"],
      [fed(3, [1, 2, 2, false], [2, 1, -2, false]), XY, "(2<=x & x-y==2)"],
      [fed(3, [1, 2, 0, false], [2, 1, 0, false]), XY, "(x==y)"],
      [fed(3, [1, 2, 0, false]), XY, "(x<=y)"],
      [fed(3, [1, 2, 0, true]), XY, "(x<y)"],
      [fed(3, [1, 2, 3, true]), XY, "(x-y<3)"],
      [fed(3, [2, 1, -3, false]), XY, "(y-x<=-3)"]
    ].each do |f, names, text|
      assert_equal text, f.formula(names), f.to_s
    end
  end

  def test_dbms_are_joined_by_a_bar
    f = KELVO::Fed.new(2, [interval(1, 2), interval(4, 5)])
    assert_includes ["(1<=x & x<=2)|(4<=x & x<=5)", "(4<=x & x<=5)|(1<=x & x<=2)"], f.formula(["x"])
    f = KELVO::Fed.new(3, [matrix(3, [1, 2, -1, true]), matrix(3, [2, 1, -1, true])])
    assert_equal %w[(x-y<-1) (y-x<-1)], f.formula(XY).split("|").sort
  end

  def test_the_initial_dbm_makes_the_formula_true
    [[interval(1, 2), matrix(2)], [matrix(2), interval(1, 2)]].each do |ms|
      assert_equal "true", KELVO::Fed.new(2, ms).formula(["x"])
    end
  end

  def test_long_names_are_not_cut
    name = "clock_#{'n' * 300}"
    assert_equal "(1<=#{name} & #{name}<=4)", KELVO::Fed.new(interval(1, 4)).formula([name])
    other = "o" * 400
    assert_equal "(#{name}-#{other}<3)", fed(3, [1, 2, 3, true]).formula([name, other])
  end

  def test_names_keep_their_encoding
    text = KELVO::Fed.new(interval(3, 3)).formula(["ξ"])
    assert_equal ["(ξ==3)", Encoding::UTF_8], [text, text.encoding]
    assert text.valid_encoding?
  end

  def test_name_checks
    f = fed(3, [1, 0, 5, false])
    assert_error(ArgumentError, "not enough variable names (2 required)") { f.formula(["x"]) }
    assert_error(ArgumentError, "not enough variable names (2 required)") { f.formula([]) }
    assert_equal "(x<=5)", f.formula(%w[x y z w]), "extra names are ignored"
    assert_equal "(x<=5)", f.formula(["x", "y", :not_read]), "names past dim - 1 are not read"
    reader = Object.new
    def reader.size = 2
    def reader.[](_) = raise("element read")
    ["x y", nil, :x, { 0 => "x", 1 => "y" }, reader].each do |names|
      assert_error(TypeError, "Array of String expected") { f.formula(names) }
    end
    assert_raises(TypeError) { f.formula([:x, "y"]) }
    assert_raises(TypeError) { f.formula(["x", 2]) }
    assert_error(ArgumentError, "not enough variable names (2 required)") { KELVO::Fed.new(3).formula(["x"]) }
  end

  def test_drawing_and_formula_under_gc_stress
    f = KELVO::Fed.new(3, [matrix(3, [1, 0, 5, false], [2, 1, 1, true]), matrix(3, [0, 1, -7, false])])
    converted = Object.new
    def converted.to_str = "y#{'y' * 40}"
    work = lambda do
      [f.formula(["x" * 300, converted]), f.drawing(10, 200, 100, 1, 2), f.point_drawing([0, 1.5, 2], 2, 1),
       KELVO::Fed.zero(4).formula(%w[a b c])]
    end
    assert_same_under_gc_stress(&work)
  end

  def test_names_converted_by_code_that_changes_things
    f = fed(3, [1, 0, 5, false])
    names = ["x", nil]
    # A name converted by to_str that empties the Array of names: the
    # names already read are kept.
    clearing = Object.new
    clearing.define_singleton_method(:to_str) do
      names.clear
      "y"
    end
    names[1] = clearing
    assert_equal "(x<=5)", f.formula(names)
    # One that grows the receiver: the names no longer suffice.
    growing = Object.new
    growing.define_singleton_method(:to_str) do
      f.set_dim!(5)
      "y"
    end
    assert_error(ArgumentError, "not enough variable names (4 required)") { f.formula(["x", growing]) }
  end
  # inspect: class, dimension, list size and the formula over x1, x2, ...;
  # a long formula is cut so that irb and failure messages stay readable.
  def test_inspect_shows_the_content
    box = fed(3, [0, 1, -1, false], [1, 0, 4, false])
    assert_equal "#<KELVO::Fed dim=3 size=1 (1<=x1 & x1<=4)>", box.inspect
    assert_equal "#<KELVO::Fed dim=3 size=0 false>", KELVO::Fed.new(3).inspect
    assert_equal "#<KELVO::Fed dim=1 size=0 false>", KELVO::Fed.allocate.inspect
    two = KELVO::Fed.new(3, interval3(1, 2), interval3(5, 6))
    assert_equal "#<KELVO::Fed dim=3 size=2 #{two.formula(%w[x1 x2])}>", two.inspect
    assert_equal Encoding::US_ASCII, two.inspect.encoding
    sub = Class.new(KELVO::Fed)
    assert_match(/\A#<#<Class:0x\h+> dim=3 size=1 /, sub.new(box).inspect)

    long = KELVO::Fed.new(40, *(1..39).map { |k| matrix(40, [0, k, -k, false], [k, 0, k + 1, false]) })
    text = long.inspect
    assert_operator text.size, :<, 300
    assert text.start_with?("#<KELVO::Fed dim=40 size=#{long.size} (")
    assert text.end_with?("...>")
    assert_equal "#<KELVO::Fed dim=200 size=1>", KELVO::Fed.zero(200).inspect
    assert_equal "#<KELVO::Fed dim=65535 size=0 false>", KELVO::Fed.new(65_535).inspect
    assert_equal "#<KELVO::Relation Subset>", KELVO::Relation::Subset.inspect
  end

  def interval3(lo, hi)
    matrix(3, [0, 1, -lo, false], [1, 0, hi, false])
  end
end
