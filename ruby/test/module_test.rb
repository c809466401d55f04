# frozen_string_literal: true

require_relative "helper"

# What the entry point defines: constants, classes, Relation constants and
# the registration of the methods.
class ModuleTest < Minitest::Test
  def test_versions
    version = File.read(File.expand_path("../../VERSION", __dir__)).strip
    assert_equal [version, version], [KELVO::VERSION, KELVO::KELVO_VERSION]
    assert_equal "0.11", KELVO::RKELVO_VERSION
    assert [KELVO::VERSION, KELVO::KELVO_VERSION].all?(&:frozen?)
  end

  def test_classes
    %i[Matrix Constraint Relation Fed].each do |name|
      klass = KELVO.const_get(name)
      assert_instance_of Class, klass
      assert_equal Object, klass.superclass
    end
  end

  def test_relation_constants
    names = %i[Different Subset Superset Equal]
    relations = names.map { |n| KELVO::Relation.const_get(n) }
    relations.each { |r| assert_instance_of KELVO::Relation, r }
    assert_equal 4, relations.map(&:object_id).uniq.size
    assert_raises(TypeError) { KELVO::Relation.allocate }
  end

  def test_fed_methods_registered
    singleton = %i[new zero init]
    instance = %i[to_s to_a size dim set_dim! copy empty? empty! intern! zero! init!]
    singleton.each { |m| assert_respond_to KELVO::Fed, m }
    assert_equal instance.sort, (KELVO::Fed.public_instance_methods(false) & instance).sort
    assert_equal [-1, 1, 1], singleton.map { |m| KELVO::Fed.method(m).arity }
    assert_equal [0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0], instance.map { |m| KELVO::Fed.instance_method(m).arity }
    assert_equal [:initialize, :initialize_copy].sort, (KELVO::Fed.private_instance_methods(false) & %i[initialize initialize_copy]).sort
  end
end
