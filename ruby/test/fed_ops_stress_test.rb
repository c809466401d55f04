# frozen_string_literal: true

require_relative "fed_ops_support"

# Every Fed operation with arguments of every wrong kind must raise an
# ordinary Ruby error and leave a usable receiver, and the operations must
# hold up with the collector running at every allocation.
class FedOpsStressTest < Minitest::Test
  include FedOpsSupport

  # The operations of Fed beyond construction, with their arities.
  OPERATIONS = %i[
    unbounded? convex_hull convex_hull! + convex_add! constrain_clock! constrain! & intersection! intersects?
    up up! up_stop up_stop! down down! down_stop down_stop! free_clock free_clock! free_up free_up!
    free_down free_down! free_all_up free_all_up! free_all_down free_all_down! update_value update_value!
    update_clock update_clock! update_increment update_increment! update update! satisfies? relax_up
    relax_up! relax_down relax_down! relax_up_clock relax_up_clock! relax_down_clock relax_down_clock!
    relax_all relax_all! subtraction_empty? | union! - subtract! merge_reduce! convex_reduce!
    partition_reduce! expensive_reduce! expensive_convex_reduce! predt predt! remove_included_in
    remove_included_in! < > <= >= == contains? possible_back_delay min_delay max_back_delay delay
    extrapolate_max_bounds extrapolate_max_bounds! diagonal_extrapolate_max_bounds
    diagonal_extrapolate_max_bounds! extrapolate_lu_bounds extrapolate_lu_bounds!
    diagonal_extrapolate_lu_bounds diagonal_extrapolate_lu_bounds! change_clocks change_clocks!
  ].freeze

  def junk
    [nil, true, false, 0, 1, 2, -1, 3, 2**31, 2**70, -(2**70), 1.5, Float::NAN, -Float::INFINITY, "1", :a,
     [], [nil], [0], [0, 1], [0, 1, 2], [0, 2**40, 1], [0, 0.5, Float::NAN], [2, nil], { 0 => 1 }, Object.new,
     KELVO::Fed.init(3), KELVO::Fed.new(3), KELVO::Fed.zero(2), box(0, 1, 0, 1), matrix(2), FakeMatrix.new(9),
     FakeMatrix.new(9, [nil] * 9), KELVO::Relation::Equal, KELVO::Constraint.new(1, true), KELVO::Fed.init(1),
     KELVO::Matrix.new(1), KELVO::Fed.zero(2).to_a.first, [0.0], [1]]
  end

  def test_wrong_arguments_never_crash
    rng = Random.new(20_261_222)
    pool = junk
    OPERATIONS.each do |name|
      assert KELVO::Fed.public_method_defined?(name), name.to_s
      arity = KELVO::Fed.instance_method(name).arity
      counts = arity.negative? ? [0, 1, 2, 3, 4, 5] : [arity]
      counts.each do |n|
        tuples = case n
                 when 0 then [[]]
                 when 1 then pool.map { |x| [x] }
                 else Array.new(150) { Array.new(n) { pool.sample(random: rng) } }
                 end
        tuples.each do |args|
          f = [two_boxes, KELVO::Fed.new(3), KELVO::Fed.init(3), KELVO::Fed.init(1), KELVO::Fed.zero(2)]
              .sample(random: rng)
          dim = f.dim
          begin
            f.send(name, *args)
          rescue ArgumentError, RangeError, TypeError
            nil
          end
          assert_equal dim, f.dim, "#{name} left a receiver of another dimension" unless name.start_with?("change_clocks")
          f.to_s
          f.to_a
        end
      end
    end
  end

  def workload(round)
    a = two_boxes
    b = fed(box(round, round + 2, 0, 3))
    m = box(0, round + 1, 1, 2)
    c = (a | b) - m
    d = a.up.free_clock(1).update_value(2, round) + m
    e = a.copy.down!.constrain!(1, 2, round, false).extrapolate_max_bounds!([0, 3, 3]).change_clocks([2, nil, 1])
    f = b.relax_all.up_stop([2]).remove_included_in(m).predt(a & m)
    g = a.copy
    g.union!(b).subtract!(a).union!(g).update!(1, 2, 1)
    [c, d, e, f, g].map(&:to_s) +
      [a < b, a <= c, c >= m, a == a.copy, a.intersects?(m), c.subtraction_empty?(b), a.contains?([0, 1.5, 1.5]),
       d.satisfies?(0, 1, -1, false), e.unbounded?, a.delay([0, 0, 0]), a.max_back_delay([0, 2, 2], 5),
       a.possible_back_delay([0, 5, 0.5]), c.copy.merge_reduce!.expensive_reduce!.to_s]
  end

  def test_operations_under_gc_stress
    assert_same_under_gc_stress { (0...3).map { |r| workload(r) } }
  end
end
