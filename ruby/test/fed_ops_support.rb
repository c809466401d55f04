# frozen_string_literal: true

require_relative "helper"

# Zones and federations of dimension 3 shared by the tests of the Fed
# operations, and the assertions they make on them.
module FedOpsSupport
  include KelvoTestHelper

  # The Matrix of dimension 3 with l1 <= x1 <= h1 and l2 <= x2 <= h2 (strict
  # bounds where strict is true).
  def box(l1, h1, l2, h2, strict: false)
    matrix(3, [0, 1, -l1, strict], [1, 0, h1, strict], [0, 2, -l2, strict], [2, 0, h2, strict])
  end

  def fed(*matrices)
    KELVO::Fed.new(3, *matrices)
  end

  # A federation of two DBMs that every operation changes in some way.
  def two_boxes
    fed(box(1, 2, 1, 2), box(4, 6, 0, 1))
  end

  # Asserts which points (Arrays [x1, x2]) the federation contains.
  def assert_points(f, inside, outside, what = nil)
    inside.each { |p| assert f.contains?([0, *p]), "#{what}: #{p} should be inside #{f}" }
    outside.each { |p| refute f.contains?([0, *p]), "#{what}: #{p} should be outside #{f}" }
  end

  # Asserts that the block raises klass with message, in both forms of a
  # pair when bang is given, and that the receiver is left as it was.
  def assert_rejected(f, klass, message, names, args)
    before = f.to_s
    names.each do |name|
      what = -> { "#{name}(#{args.map { |a| a.class.name }.join(', ')})" }
      e = assert_raises(klass) { f.send(name, *args) }
      assert_equal message, e.message, what if message
      assert_equal before, f.to_s, "#{name} changed its receiver before raising"
    end
  end
end

class SubFed < KELVO::Fed
end
