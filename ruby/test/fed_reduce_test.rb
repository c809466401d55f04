# frozen_string_literal: true

require_relative "fed_ops_support"

# The reductions of Fed: each keeps the valuations, never lengthens the
# list, changes the federation record that the receiver shares with other
# Feds in place, and returns the receiver.
class FedReduceTest < Minitest::Test
  include FedOpsSupport

  REDUCTIONS = %i[merge_reduce! convex_reduce! partition_reduce! expensive_reduce! expensive_convex_reduce!].freeze

  GRID = (0..14).flat_map { |i| (0..14).map { |j| [0, i / 2.0, j / 2.0] } }.freeze

  def points_of(f)
    GRID.select { |p| f.contains?(p) }
  end

  # Federations whose lists some reduction can shorten: two halves of a
  # box, a box covered by two others, a DBM included in another one that
  # union would have dropped (added through intern-free initialize), and
  # disjoint boxes that none may merge.
  def federations
    [
      fed(box(0, 1, 0, 2), box(1, 2, 0, 2)),
      fed(box(0, 1, 0, 2), box(1, 2, 0, 2), box(0, 2, 0, 1)),
      fed(box(0, 2, 0, 2), box(2, 4, 0, 2), box(0, 4, 2, 4)),
      fed(box(0, 1, 0, 1), box(3, 4, 3, 4)),
      two_boxes,
      KELVO::Fed.new(3),
      KELVO::Fed.init(3),
    ]
  end

  def test_reductions_keep_valuations_and_shorten_shared_lists
    REDUCTIONS.each do |name|
      federations.each do |f|
        points = points_of(f)
        size = f.size
        shared = f.copy
        assert_same f, f.send(name), name.to_s
        assert_equal points, points_of(f), "#{name} changed the valuations of #{f}"
        assert_operator f.size, :<=, size, name.to_s
        assert_equal f.to_s, shared.to_s, "#{name} works on the shared record"
      end
    end
  end

  def test_what_reductions_merge
    halves = fed(box(0, 1, 0, 2), box(1, 2, 0, 2))
    assert_equal 1, halves.copy.merge_reduce!.size
    assert_equal 1, halves.copy.convex_reduce!.size
    covered = fed(box(0, 1, 0, 2), box(1, 2, 0, 2), box(0, 2, 0, 1))
    assert_operator covered.copy.expensive_reduce!.size, :<=, 2
    assert_equal 1, covered.copy.expensive_convex_reduce!.size
    apart = fed(box(0, 1, 0, 1), box(3, 4, 3, 4))
    REDUCTIONS.each { |name| assert_equal 2, apart.copy.send(name).size, name.to_s }
  end

  def test_merge_reduce_is_seen_by_every_sharer
    a = fed(box(0, 1, 0, 2), box(1, 2, 0, 2))
    b = a.copy
    c = KELVO::Fed.new(a)
    a.merge_reduce!
    assert_equal [1, 1, 1], [a.size, b.size, c.size]
    assert_equal points_of(fed(box(0, 2, 0, 2))), points_of(b)
    # A change through b afterwards is still b's own.
    b.up!
    assert_equal 1, a.size
    refute a.contains?([0, 5, 5])
  end

  def test_frozen_receiver
    f = fed(box(0, 1, 0, 2), box(1, 2, 0, 2)).freeze
    REDUCTIONS.each { |name| assert_raises(FrozenError, name.to_s) { f.send(name) } }
    assert_equal 2, f.size
  end
end
