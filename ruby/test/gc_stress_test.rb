# frozen_string_literal: true

require_relative "helper"

# Building, copying, converting and dropping Fed objects with the collector
# running at every allocation: a Fed or buffer released too early, or a
# value the binding holds without the collector seeing it, shows up here
# (under the sanitizers as a use after free).
class GcStressTest < Minitest::Test
  include KelvoTestHelper

  def workload(round)
    a = interval(round, round + 2)
    f = KELVO::Fed.new(2, a, interval(round + 5, round + 6))
    g = f.copy
    h = KELVO::Fed.new(g).dup
    h.zero!
    k = KELVO::Fed.new(2, f.to_a, g.to_a, [h.to_a.first])
    begin
      KELVO::Fed.new(2, [a, FakeMatrix.new(4, [a.to_a[0], :bad])])
    rescue TypeError
      nil
    end
    [f.to_s, g.clone.to_s, k.size, KELVO::Fed.init(3).to_a.size]
  end

  def test_workload_under_gc_stress
    assert_same_under_gc_stress { (0...4).map { |r| workload(r) } }
  end

  # The classes the binding keeps (Matrix and Constraint for to_a, Fed for
  # every new Fed) stay where it finds them when the heap is compacted.
  def test_workload_after_compaction
    skip "no compaction" unless GC.respond_to?(:compact)
    expected = workload(1)
    GC.compact
    assert_equal expected, workload(1)
  end
end
