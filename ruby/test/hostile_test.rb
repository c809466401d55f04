# frozen_string_literal: true

require_relative "hostile"

# Every native method of Fed and Relation against hostile arguments and
# receivers (see hostile.rb): each call succeeds or raises a documented
# exception class, and a call that raises changes nothing.
class HostileTest < Minitest::Test
  FED_SINGLETON_RECEIVERS = [KELVO::Fed, LyingFed].freeze
  RELATION_RECEIVERS = KELVO::Relation.constants.to_h { |c| [c.to_s, -> { KELVO::Relation.const_get(c) }] }

  def test_fed_methods
    pass = Hostile::Pass.new.run(KELVO::Fed, Hostile::SIGNATURES, Hostile.receivers, FED_SINGLETON_RECEIVERS,
                                 Hostile.values)
    assert pass.findings.empty?, pass.report
  end

  # Callbacks that change the receiver while its method converts the
  # arguments: the receiver may end up changed, but the call must still
  # succeed or raise a documented class, and another holder of the
  # receiver's federation must see no change.
  def test_fed_methods_with_callbacks_that_change_the_receiver
    receivers = Hostile.receivers(["two zones", "lying subclass"])
    pass = Hostile::Pass.new.run(KELVO::Fed, Hostile::SIGNATURES, receivers, [], Hostile.twists)
    assert pass.findings.empty?, pass.report
  end

  def test_fed_comparisons_with_the_relation_cache
    skip "no relation cache" unless KELVO::Fed.respond_to?(:relation_cache)
    KELVO::Fed.relation_cache(true)
    begin
      pass = Hostile::Pass.new.run(KELVO::Fed, Hostile::SIGNATURES, Hostile.receivers.first(2).to_h, [],
                                   Hostile.values, only: %i[< > <= >= == relation])
    ensure
      KELVO::Fed.relation_cache(false)
    end
    assert pass.findings.empty?, pass.report
  end

  def test_relation_methods
    pass = Hostile::Pass.new.run(KELVO::Relation, Hostile::RELATION_SIGNATURES, RELATION_RECEIVERS,
                                 [KELVO::Relation, Class.new(KELVO::Relation)], Hostile.values)
    assert pass.findings.empty?, pass.report
  end

  # A changing method on a frozen Fed raises FrozenError and leaves it as it
  # was, even with valid arguments.
  def test_changing_methods_refuse_a_frozen_receiver
    Hostile.native_methods(KELVO::Fed).each do |kind, name, arity|
      next unless kind == :instance && Hostile.changing?(name)

      Hostile::SIGNATURES.fetch([kind, name]) { Hostile.fallback(arity) }.each do |shapes|
        f = Hostile.two_zones.freeze
        args = shapes.map { |s| s.is_a?(Array) ? [Hostile.valid(s.first, 3)] : Hostile.valid(s, 3) }
        before = Hostile.snapshot(f)
        assert_raises(FrozenError, "#{name}(#{args.inspect})") { f.send(name, *args) }
        assert_equal before, Hostile.snapshot(f), name
      end
    end
  end

  # Native methods work only on objects of their own class: Ruby refuses
  # to bind them elsewhere, and the binding checks the data type of every
  # receiver it unwraps.
  def test_methods_bound_onto_other_objects
    strangers = [Object.new, KELVO::Matrix.new(3), KELVO::Constraint.le(1), 3, nil]
    fed_native = Hostile.native_methods(KELVO::Fed).select { |kind, _, _| kind == :instance }.map { |_, n, _| n }
    relation_native = Hostile.native_methods(KELVO::Relation).select { |kind, _, _| kind == :instance }.map { |_, n, _| n }
    strangers += KELVO::Relation.constants.map { |c| KELVO::Relation.const_get(c) }.first(1)
    [[KELVO::Fed, fed_native, strangers], [KELVO::Relation, relation_native, [Hostile.two_zones, Object.new]]]
      .each do |klass, names, others|
      names.each do |name|
        method = klass.instance_method(name)
        others.each do |other|
          next if klass === other

          assert_raises(TypeError, "#{klass}##{name} bound to #{other.class}") { method.bind(other) }
          assert_raises(TypeError, "#{klass}##{name} defined on Object") do
            Class.new { define_method(:borrowed, method) }
          end
        end
      end
    end
    %i[zero init random new].each do |name|
      next unless KELVO::Fed.respond_to?(name)

      assert_raises(TypeError, "Fed.#{name} bound to Object") { KELVO::Fed.method(name).unbind.bind(Object) }
    end
  end

  # Bound onto a subclass instance they work, and their results are plain
  # Feds whatever the receiver's class (new alone makes the subclass).
  def test_class_methods_called_on_a_subclass
    assert_instance_of LyingFed, LyingFed.new(3)
    %i[zero init random].each do |name|
      next unless KELVO::Fed.respond_to?(name)

      assert_instance_of KELVO::Fed, LyingFed.send(name, 3), name
    end
  end

  # Relations are made only by the binding.
  def test_relations_cannot_be_allocated
    assert_raises(TypeError) { KELVO::Relation.allocate }
    assert_raises(TypeError) { Class.new(KELVO::Relation).allocate }
    KELVO::Relation.constants.each do |c|
      r = KELVO::Relation.const_get(c)
      assert_raises(TypeError, c) { r.dup }
      assert_raises(TypeError, c) { r.clone }
    end
  end
end

