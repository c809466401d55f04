# frozen_string_literal: true

require_relative "hostile"

# Reduced hostile passes (every native method, a sample of the hostile
# values) with the collector running at every allocation of each call: a
# raise that leaves a buffer, a Fed or a callback's result unreachable to
# the collector while the binding still uses it shows up here, under the
# sanitizers as a use after free. Minor collections at every allocation
# cover the sample on two receivers; full ones, much slower, a smaller
# sample on one receiver.
class HostileGcStressTest < Minitest::Test
  RELATIONS = { "Equal" => -> { KELVO::Relation::Equal } }.freeze

  def pass(stress, receivers, values)
    fed = Hostile::Pass.new(stress: stress).run(KELVO::Fed, Hostile::SIGNATURES, receivers, [KELVO::Fed], values)
    relation = Hostile::Pass.new(stress: stress).run(KELVO::Relation, Hostile::RELATION_SIGNATURES, RELATIONS,
                                                     [KELVO::Relation], values)
    assert fed.findings.empty?, fed.report
    assert relation.findings.empty?, relation.report
  end

  def test_minor_collections_at_every_allocation
    pass(1, Hostile::FED_RECEIVERS.slice("two zones", "lying subclass"), Hostile.values(full: false))
  end

  def test_callbacks_that_change_the_receiver_under_minor_collections
    fed = Hostile::Pass.new(stress: 1).run(KELVO::Fed, Hostile::SIGNATURES, Hostile::FED_RECEIVERS.slice("two zones"),
                                           [], Hostile.twists)
    assert fed.findings.empty?, fed.report
  end

  def test_full_collections_at_every_allocation
    # A Matrix that fails once its buffer is made, and the receiver as its
    # own operand.
    values = [[":self", :self], ["cell strict? nil", Hostile.with_cell(3, nil)]]
    pass(true, Hostile::FED_RECEIVERS.slice("two zones"), values)
  end
end
