# frozen_string_literal: true

# The machinery of the hostile-input tests: every native method of
# KELVO::Fed and KELVO::Relation, found by reflection so that methods added
# later are covered too, called with arguments that are wrong in every way a
# script can make them wrong. A call must either succeed or raise one of the
# exception classes the binding documents, and one that raises must leave
# its receiver, and every Fed among its arguments, as they were.
require_relative "helper"

# What the hostile callbacks below raise; it must come out of the binding
# unchanged.
class HostileError < StandardError; end

# A Fed subclass whose Ruby-level readers lie or raise: the binding reads a
# Fed only through its native data, never through these.
class LyingFed < KELVO::Fed
  def dim = raise(HostileError, "dim called")
  def size = raise(HostileError, "size called")
  def to_a = raise(HostileError, "to_a called")
  def kind_of?(*) = false
  def is_a?(*) = false
end

# An Array whose size is not its length (the binding asks size).
class LyingArray < Array
  def initialize(elements, size)
    super(elements)
    @lie = size
  end

  def size
    @lie.respond_to?(:call) ? @lie.call : @lie
  end
end

# A number whose to_int / to_f do what the test says (a Numeric, so that
# float conversion asks to_f as integer conversion asks to_int).
class Convertible < Numeric
  def initialize(result) = (@result = result)

  def to_int = (@result.respond_to?(:call) ? @result.call : @result)

  def to_f
    v = to_int
    Integer === v ? v.to_f : v
  end
end

module Hostile
  module_function

  RAISE = -> { raise HostileError, "callback raised" }

  # Exceptions a call may end with: the binding's own, the interpreter's
  # conversion errors (TypeError, RangeError and its FloatDomainError),
  # Ruby's arity errors (ArgumentError), a frozen receiver, a failed
  # allocation, and whatever a callback of the test raised.
  ALLOWED = [ArgumentError, RangeError, TypeError, FrozenError, NoMemoryError, HostileError].freeze

  # Native readers, so that a LyingFed is observed as it is.
  FED_TO_S = KELVO::Fed.instance_method(:to_s)
  FED_DIM = KELVO::Fed.instance_method(:dim)
  FED_SIZE = KELVO::Fed.instance_method(:size)
  RELATION_TO_I = (KELVO::Relation.instance_method(:to_i) if KELVO::Relation.method_defined?(:to_i))

  def native?(method) = method.source_location.nil?

  # The native methods of a class, as [kind, name, arity]: kind :singleton
  # (called on the class) or :instance (called on an object with send, so
  # that initialize and initialize_copy are included).
  def native_methods(klass)
    singletons = klass.singleton_methods(false).map { |m| klass.method(m) }.select { |m| native?(m) }
    names = klass.instance_methods(false) + klass.private_instance_methods(false)
    instances = names.map { |m| klass.instance_method(m) }.select { |m| native?(m) }
    singletons.map { |m| [:singleton, m.name, m.arity] } + instances.map { |m| [:instance, m.name, m.arity] }
  end

  def matrix(dim, *constraints) = KELVO::Matrix.new(dim, *constraints)

  def two_zones(klass = KELVO::Fed)
    klass.new(3, matrix(3, [1, 0, 2, false], [2, 0, 3, true]), matrix(3, [0, 1, -5, false], [1, 2, 1, false]))
  end

  # ---- Receivers --------------------------------------------------------

  # Fresh receivers by name; each call makes new objects.
  FED_RECEIVERS = {
    "two zones" => -> { two_zones },
    "empty" => -> { KELVO::Fed.new(3) },
    "dimension 1" => -> { KELVO::Fed.init(1) },
    "allocated" => -> { KELVO::Fed.allocate },
    "lying subclass" => -> { two_zones(LyingFed) },
    "frozen" => -> { two_zones.freeze },
    "largest dimension" => -> { KELVO::Fed.new(65_535) }
  }.freeze

  # ---- Argument shapes ---------------------------------------------------

  # The valid value of each argument shape for a receiver of dimension dim:
  # the other arguments of a call keep these while one is made hostile.
  def valid(shape, dim)
    case shape
    when :dim then dim
    when :clock then 1
    when :clock2 then dim > 2 ? 2 : 1
    when :index then 1
    when :int, :bound then 2
    when :bool then false
    when :constraint then KELVO::Constraint.le(3)
    when :operand then dim <= 64 ? KELVO::Fed.init(dim) : KELVO::Fed.new(dim)
    when :matrix then matrix([dim, 64].min)
    when :clockset then [1]
    when :bounds then [0] + [5] * (dim - 1)
    when :point then [0] + [1.5] * (dim - 1)
    when :float then 10.0
    when :names then %w[x y z w]
    when :clocklist then [1, nil]
    when :border then 10
    when :pixels then 100
    when :relation then 2
    when :flag then false
    when :fed then KELVO::Fed.init(3)
    else raise "unknown argument shape #{shape}"
    end
  end

  # The argument shapes of every method, one or more signatures each; a
  # shape in brackets is an Array holding one such value. A native method
  # without a row here is called by its arity alone (fallback), with a
  # hostile value in every position.
  SIGNATURES = {
    # Fed, class methods.
    [:singleton, :new] => [[:dim], [:dim, :matrix], [:matrix], [:dim, [:matrix]], [:fed]],
    [:singleton, :zero] => [[:dim]],
    [:singleton, :init] => [[:dim]],
    [:singleton, :random] => [[:dim]],
    [:singleton, :relation_cache] => [[:flag]],
    # Fed, construction and conversion.
    [:instance, :initialize] => [[:dim], [:dim, :matrix], [:matrix], [:dim, [:matrix]], [:fed]],
    [:instance, :initialize_copy] => [[:fed]],
    [:instance, :set_dim!] => [[:dim]],
    # Operands.
    %i[relation + convex_add! & intersection! intersects? subtraction_empty? | union! - subtract!
       predt predt! remove_included_in remove_included_in! < > <= >= ==] => [[:operand], [:matrix]],
    [:instance, :eql?] => [[:fed]],
    # Clocks and values.
    [:instance, :constrain_clock!] => [[:clock, :int]],
    %i[constrain! satisfies?] => [[:index, :index, :constraint], [:index, :index, :bound, :bool]],
    %i[up_stop up_stop! down_stop down_stop!] => [[:clockset]],
    %i[free_clock free_clock! free_up free_up! free_down free_down!
       relax_up_clock relax_up_clock! relax_down_clock relax_down_clock!] => [[:clock]],
    %i[update_value update_value! update_increment update_increment!] => [[:clock, :int]],
    %i[update_clock update_clock!] => [[:clock, :clock2]],
    %i[update update!] => [[:clock, :clock2, :int]],
    # Points and bound vectors.
    %i[contains? possible_back_delay min_delay delay] => [[:point]],
    [:instance, :max_back_delay] => [[:point, :float]],
    %i[extrapolate_max_bounds extrapolate_max_bounds!
       diagonal_extrapolate_max_bounds diagonal_extrapolate_max_bounds!] => [[:bounds]],
    %i[extrapolate_lu_bounds extrapolate_lu_bounds!
       diagonal_extrapolate_lu_bounds diagonal_extrapolate_lu_bounds!] => [[:bounds, :bounds]],
    [:instance, :alu_subset?] => [[:operand, :bounds, :bounds], [:matrix, :bounds, :bounds]],
    [:instance, :am_subset?] => [[:operand, :bounds], [:matrix, :bounds]],
    %i[change_clocks change_clocks!] => [[:clocklist]],
    # Drawings and formulas.
    [:instance, :drawing] => [[:border, :pixels, :pixels, :clock, :clock2]],
    [:instance, :point_drawing] => [[:point, :clock, :clock2]],
    [:instance, :formula] => [[:names]]
  }.each_with_object({}) do |(key, signatures), table|
    keys = key.first.is_a?(Symbol) && %i[singleton instance].include?(key.first) ? [key] : key.map { |n| [:instance, n] }
    keys.each { |k| table[k] = signatures }
  end.freeze

  # Relation: its class method and the operand of & and <=.
  RELATION_SIGNATURES = {
    [:singleton, :new] => [[:relation]],
    [:instance, :&] => [[:relation]],
    [:instance, :<=] => [[:relation]]
  }.freeze

  # Signatures by arity for methods without a row: every position hostile.
  def fallback(arity)
    n = arity.negative? ? [-arity - 1, 3].max : arity
    [[:any] * n]
  end

  # Methods whose success may change the receiver (the others must leave
  # it as it was even when they succeed).
  def changing?(name) = name.end_with?("!") || %i[initialize initialize_copy].include?(name)

  # ---- Hostile values ----------------------------------------------------

  def fake_matrix(size = 9, cells = matrix(3).to_a, **hooks) = FakeMatrix.new(size, cells, **hooks)

  def with_cell(bound, strict, **hooks)
    cells = matrix(3, [1, 0, 3, false]).to_a
    cells[3] = FakeConstraint.new(bound, strict, **hooks)
    fake_matrix(9, cells)
  end

  # Whether a run is reduced to samples, for slow runs such as under
  # valgrind: HOSTILE_SAMPLE set in the environment.
  def sample? = ENV.key?("HOSTILE_SAMPLE")

  # The receivers of a pass: all, or in a reduced run the first.
  def receivers(names = FED_RECEIVERS.keys)
    FED_RECEIVERS.slice(*(sample? ? names.first(1) : names))
  end

  # Every hostile value, as [label, value]; :self stands for the receiver.
  # full: false gives a sample (the default in a reduced run).
  def values(full: !sample?)
    scalars = [nil, true, false, :sym, "3", "", 1.5, -0.0, Float::NAN, Float::INFINITY, -Float::INFINITY, 1e300,
               -1, 0, 1, 2, 3, 4, 65_535, 65_536, 2**31 - 1, 2**31, -2**31, -2**31 - 1, 2**32, 2**32 + 1, 2**32 + 2,
               2**40, 2**63 - 1, 2**63, -2**63 - 1, 2**64, 2**64 + 1, -2**64, 2**100, -2**100,
               Object.new, BasicObject.new, {}, (1..2), [1, 2].each,
               KELVO::Fed, KELVO::Matrix, KELVO::Relation, KELVO::Constraint.le(3)]
    scalars += KELVO::Relation.constants.map { |c| KELVO::Relation.const_get(c) }
    converts = [Convertible.new(2**32 + 1), Convertible.new("1"), Convertible.new(RAISE), Convertible.new(nil),
                Convertible.new(1)]
    arrays = [[], [nil], [0], [0, 0], [0, 1], [0, 1, 2], [0, 2, 1], [0] * 7, [1, 1, 1], [-1], [0, -1, 1],
              [0, 2**32 + 1, 1], [0, 2**40, 0], [0, 2**100, 0], [0, nil, 0], [0, "x", 0], [0, 1.5, 2.5],
              [0, Float::NAN, 1], [Float::NAN, 0, 0], [1e-99, 0, 0], [1e-101, 1, 1], [0, Float::INFINITY, 1],
              [0, 1e300, -1e300], %i[a b c], %w[x y], [[0]], [2, nil], [nil, nil], [5, 0], [2**32 + 1, 0],
              [0, Convertible.new(RAISE), 1], [0, 3, 3, 3, 3], Array.new(70, 1), [0, 1, 2].freeze,
              LyingArray.new([0, 1, 2], 100), LyingArray.new([0, 1, 2], 2**40), LyingArray.new([0, 1, 2], -1),
              LyingArray.new([0, 1, 2], nil), LyingArray.new([0, 1, 2], RAISE), LyingArray.new([0, 1, 2], 2**32 + 3),
              LyingArray.new([0, 1, 2], 1), LyingArray.new([1], 3)]
    feds = [:self, KELVO::Fed.init(1), KELVO::Fed.init(2), KELVO::Fed.init(4), KELVO::Fed.new(3), two_zones,
            two_zones(LyingFed), two_zones.freeze, KELVO::Fed.allocate, KELVO::Fed.init(3), KELVO::Fed.zero(3)]
    matrices = [matrix(3), matrix(2), matrix(4), matrix(3, [1, 0, 2, true], [0, 1, -2, true]),
                fake_matrix(9, on_to_a: RAISE), fake_matrix(9, on_size: RAISE), fake_matrix(9, nil),
                fake_matrix(9, 42), fake_matrix(9, []), fake_matrix(9, matrix(3).to_a.first(8)),
                fake_matrix(9, %i[a] * 9), fake_matrix(9, matrix(3).to_a + [:extra]),
                fake_matrix(-1), fake_matrix(0), fake_matrix(2**40), fake_matrix(2**32 + 9), fake_matrix(nil),
                fake_matrix(9.0), fake_matrix("9"), fake_matrix(1, [KELVO::Constraint.le(0)]),
                fake_matrix(46_340**2), fake_matrix(32_767**2), fake_matrix(2**31 - 1),
                fake_matrix(Convertible.new(RAISE)),
                with_cell(3, false, on_bound: RAISE), with_cell(nil, false), with_cell(2**40, false),
                with_cell(2**100, false), with_cell(1.5, false), with_cell("3", false), with_cell(3, nil),
                with_cell(3, 1), with_cell(3, "true"), with_cell(0x3FFFFFFF, false), with_cell(0x3FFFFFFF, true),
                with_cell(-0x3FFFFFFF, false), with_cell(0x3FFFFFFE, false), with_cell(-0x3FFFFFFE, true),
                with_cell(2**31 - 1, false), with_cell(-2**31, true), KELVO::Matrix.allocate,
                fake_matrix(9, [KELVO::Constraint.allocate] * 9)]
    constraints = [FakeConstraint.new(3, nil), FakeConstraint.new(nil, false), FakeConstraint.new(2**40, true),
                   FakeConstraint.new(0x3FFFFFFF, false), FakeConstraint.new(3, false, on_bound: RAISE),
                   KELVO::Constraint.allocate]
    all = scalars + converts + arrays + feds + matrices + constraints
    # The sample: values that fail at each stage of a conversion, after
    # the binding has made a buffer or called back into Ruby.
    unless full
      all = [:self, nil, 2**32 + 1, [0, nil, 0], LyingArray.new([0, 1, 2], RAISE), Convertible.new(RAISE),
             fake_matrix(9, on_to_a: RAISE), with_cell(3, nil), KELVO::Fed.init(2), matrix(3)]
    end
    all.map { |v| [label(v), v] }
  end

  def label(value)
    return "BasicObject" unless Object === value

    case value
    when FakeMatrix then "FakeMatrix(#{value.instance_variable_get(:@fake_size).inspect})"
    when KELVO::Fed then "#{value.class}(#{FED_DIM.bind_call(value)}#{value.frozen? ? ', frozen' : ''})"
    else
      begin
        value.inspect[0, 60]
      rescue StandardError
        value.class.name
      end
    end
  end

  # A value made for each call from its receiver: a callback in it changes
  # the receiver while the binding converts the arguments.
  Twist = Struct.new(:make)

  # A copy that a callback keeps alive beyond its call.
  KEPT = []

  def number(&block) = Convertible.new(block)

  # Arguments whose callbacks change, freeze, reshape or share away the
  # receiver, or collect garbage, in the middle of a conversion.
  def twists
    {
      "to_int shrinks the receiver" => ->(r) { number { r.set_dim!(1) and 1 } },
      "to_int grows the receiver" => ->(r) { number { r.set_dim!(7).init! and 1 } },
      "to_int empties the receiver" => ->(r) { number { r.empty! and 1 } },
      "to_int freezes the receiver" => ->(r) { number { r.freeze and 1 } },
      "to_int shares the receiver and changes it" => ->(r) { number { KEPT.replace([r.copy]) and r.up! and 2 } },
      "to_int collects garbage" => ->(_) { number { GC.start || 1 } },
      "to_a shrinks the receiver" => ->(r) { fake_matrix(9, on_to_a: -> { r.set_dim!(1) }) },
      "size shrinks the receiver" => ->(r) { fake_matrix(9, on_size: -> { r.set_dim!(2) }) },
      "bound reinitialises the receiver" => ->(r) { with_cell(3, false, on_bound: -> { r.send(:initialize, 9) }) },
      "bound collects garbage" => ->(r) { with_cell(3, false, on_bound: -> { GC.start }) },
      "Array size shrinks the receiver" => ->(r) { LyingArray.new([0, 1, 2], -> { r.set_dim!(1) and 3 }) },
      "Array size grows the receiver" => ->(r) { LyingArray.new([0, 1, 2], -> { r.set_dim!(6).init! and 3 }) },
      "clock set size shrinks the receiver" => ->(r) { LyingArray.new([1, 2], -> { r.set_dim!(2) and 2 }) },
      "clock set element shrinks the receiver" => ->(r) { [1, number { r.set_dim!(2) and 2 }] },
      "element shrinks the receiver" => ->(r) { [0, number { r.set_dim!(1) and 1 }, 1] },
      "element grows the receiver" => ->(r) { [0, 1, number { r.set_dim!(9).init! and 1 }] },
      "element empties the receiver" => ->(r) { [0, number { r.empty! and 1 }, 2] }
    }.map { |label, make| [label, Twist.new(make)] }
  end

  # ---- Observing objects -------------------------------------------------

  def snapshot(obj)
    case obj
    when KELVO::Fed then [FED_DIM.bind_call(obj), FED_SIZE.bind_call(obj), FED_TO_S.bind_call(obj), obj.frozen?]
    when KELVO::Relation then RELATION_TO_I&.bind_call(obj)
    end
  end

  # The calls of a method, as [args, label, the exception class the call
  # must raise or nil (expected_error)]: the valid arguments, each
  # argument position made hostile in turn with the others valid, every
  # position hostile at once, and one argument too few and too many.
  def calls(signatures, dim, hostile)
    out = []
    signatures.each do |shapes|
      base = shapes.map { |s| s.is_a?(Array) ? [valid(s.first, dim)] : (s == :any ? 1 : valid(s, dim)) }
      out << [base, "valid arguments"]
      shapes.each_index do |k|
        hostile.each do |lbl, v|
          args = base.dup
          args[k] = shapes[k].is_a?(Array) ? [v] : v
          out << [args, "argument #{k} = #{lbl}", shapes[k].is_a?(Array) ? nil : expected_error(shapes[k], v, dim)]
        end
      end
      hostile.each { |lbl, v| out << [[v] * shapes.size, "every argument = #{lbl}"] } if shapes.size > 1
      out << [base + [1], "one argument too many"]
      out << [base[0...-1], "one argument too few"] unless shapes.empty?
    end
    out
  end

  INTEGER_SHAPES = %i[clock clock2 index int bound dim border pixels relation].freeze
  ARRAY_SHAPES = %i[clockset bounds point clocklist names].freeze

  # The exception class that a hostile value v must raise in an argument of
  # the given shape (the other arguments valid, the receiver of dimension
  # dim), where the binding's conversions fix it; nil where they do not, or
  # where v may be accepted.
  def expected_error(shape, v, dim)
    return nil if v.equal?(:self) || Convertible === v || Twist === v

    case shape
    when *INTEGER_SHAPES then expected_integer_error(shape, v, dim)
    when :bool then true.equal?(v) || false.equal?(v) ? nil : TypeError
    when *ARRAY_SHAPES then Array === v ? nil : TypeError
    when :fed then KELVO::Fed === v ? nil : TypeError
    when :float then Numeric === v ? nil : TypeError
    when :constraint then KELVO::Constraint === v ? nil : ArgumentError
    when :operand, :matrix
      return TypeError unless KELVO::Fed === v || KELVO::Matrix === v
      return ArgumentError if KELVO::Fed === v && FED_DIM.bind_call(v) != dim
      return TypeError if v.instance_of?(KELVO::Matrix) && v.inspect.include?("uninitialized")
      return ArgumentError if v.instance_of?(KELVO::Matrix) && v.dim != dim

      nil
    end
  end

  def expected_integer_error(shape, v, dim)
    return nil if shape == :relation && KELVO::Relation === v
    # A Constraint in the place of a bound is the (i, j, Constraint) form.
    return nil if shape == :bound && KELVO::Constraint === v
    return TypeError unless Numeric === v

    if Float === v
      return RangeError if v.nan? || v.infinite? || v.abs >= 2**63

      v = v.to_i
    end
    return RangeError unless v.between?(-2**31, 2**31 - 1)

    case shape
    when :clock, :clock2 then RangeError if v < 1 || v >= dim
    when :index then RangeError if v.negative? || v >= dim
    when :dim then RangeError if v < 1 || v > 65_535
    when :relation then RangeError unless v.between?(0, 3)
    when :pixels then ArgumentError unless v.positive?
    end
  end

  # One pass: calls methods and collects what went wrong, as text.
  class Pass
    attr_reader :findings, :calls

    # stress: the GC.stress setting each call runs with (not the making and
    # observing of its objects): true for a full collection at every
    # allocation, 1 for a minor one (young objects are the ones at risk).
    def initialize(stress: false)
      @findings = []
      @calls = 0
      @stress = stress
    end

    # Runs every call of the native methods of klass (Fed or Relation) on
    # every receiver: instance methods on fresh objects from the receiver
    # factories, class methods on each class of singleton_receivers.
    def run(klass, signatures, receivers, singleton_receivers, hostile, only: nil)
      Hostile.native_methods(klass).each do |kind, name, arity|
        next if only && !only.include?(name)

        sigs = signatures.fetch([kind, name]) { Hostile.fallback(arity) }
        # Construction reads its first argument in several ways.
        construction = klass == KELVO::Fed && %i[new initialize].include?(name)
        if kind == :singleton
          singleton_receivers.each do |target|
            Hostile.calls(sigs, 3, hostile).each do |args, lbl, expected|
              attempt(-> { target }, target.inspect, name, args, lbl, construction ? nil : expected)
            end
          end
        else
          receivers.each do |rname, make|
            dim = KELVO::Fed === (d = make.call) ? Hostile::FED_DIM.bind_call(d) : 3
            checked = !construction && EXPECTING.include?(rname)
            Hostile.calls(sigs, dim, hostile).each do |args, lbl, expected|
              attempt(make, rname, name, args, lbl, checked ? expected : nil)
            end
          end
        end
      end
      self
    end

    def report
      return "" if findings.empty?

      "#{findings.size} of #{calls} calls went wrong:\n" + findings.first(40).join("\n")
    end

    private

    # The receivers on which the valid arguments are valid and that are not
    # frozen, so that a hostile argument's own error comes out.
    EXPECTING = ["two zones", "empty", "lying subclass"].freeze

    def attempt(make, rname, name, template, lbl, expected = nil)
      @calls += 1
      receiver = make.call
      sharer = KELVO::Fed === receiver ? receiver.copy : nil
      twisted = (template + Pass.short(template).flatten(1)).any? { |a| Twist === a }
      args = template.map { |a| resolve(a, receiver) }
      watched = [receiver, sharer, *args, *Pass.short(args).flatten(1)].select do |o|
        KELVO::Fed === o || KELVO::Relation === o
      end.uniq(&:__id__)
      before = watched.map { |o| Hostile.snapshot(o) }
      where = "#{rname}.#{name} with #{lbl}"
      begin
        result = invoke(receiver, name, args)
      rescue *ALLOWED => e
        findings << "#{where}: raised #{e.class} (#{e.message}), not #{expected}" if expected && !(expected === e)
        changed = watched.zip(before).reject do |o, b|
          # initialize may have set the dimension and added matrices when
          # a later argument fails.
          Hostile.snapshot(o) == b || (o.equal?(receiver) && (twisted || name == :initialize))
        end
        findings << "#{where}: raised #{e.class} (#{e.message}) and changed #{changed.map { |o, _| Hostile.label(o) }.join(', ')}" unless changed.empty?
        return
      rescue Exception => e # rubocop:disable Lint/RescueException
        findings << "#{where}: raised #{e.class} (#{e.message})"
        return
      ensure
        KELVO::Fed.relation_cache(false) if name == :relation_cache
      end
      findings << "#{where}: succeeded instead of raising #{expected}" if expected
      check_success(where, name, receiver, sharer, watched, before, result, twisted)
    end

    def check_success(where, name, receiver, sharer, watched, before, result, twisted)
      watched.zip(before).each do |o, b|
        next if Hostile.snapshot(o) == b
        next if o.equal?(receiver) && (twisted || Hostile.changing?(name))
        # A merge reduction changes the list every holder of the record sees.
        next if o.equal?(sharer) && name == :merge_reduce!

        findings << "#{where}: succeeded and changed #{o.equal?(receiver) ? 'the receiver' : Hostile.label(o)}"
      end
      return unless KELVO::Fed === result && !result.equal?(receiver)

      Hostile.snapshot(result)
      findings << "#{where}: returned a #{result.class}" unless result.instance_of?(KELVO::Fed) || name == :new
    end

    def invoke(receiver, name, args)
      return receiver.send(name, *args) unless @stress

      GC.stress = @stress
      begin
        receiver.send(name, *args)
      ensure
        GC.stress = false
      end
    end

    # The short Arrays among args, the only ones that hold Feds, :self or
    # twists (the long ones are valid vectors of the largest dimension).
    def self.short(args) = args.select { |a| Array === a && a.length <= 8 }

    def resolve(arg, receiver, nested: false)
      return receiver if arg.equal?(:self)
      return arg.make.call(receiver) if Twist === arg
      if !nested && Array === arg && arg.length <= 8 && arg.any? { |a| a.equal?(:self) || Twist === a }
        return arg.map { |a| resolve(a, receiver, nested: true) }
      end

      arg
    end
  end
end
