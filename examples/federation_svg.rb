# frozen_string_literal: true

# Draws a federation of three zones over the clocks x and y as an SVG
# picture (the one in the README):
#
#   ruby -Ibuild/release/ruby -Iruby/lib examples/federation_svg.rb [OUT.svg]
#
# Non-strict bounds are solid sides, strict ones dashed; a zone without an
# upper bound runs off the picture's edge.
require "kelvo"

M = KELVO::Matrix

# Constraints [i, j, bound, strict] bound xi - xj; clock 1 is x, clock 2 is y.
box = M.new(3, [0, 1, -1, false], [1, 0, 3, false], [0, 2, -2, false], [2, 0, 4, false])
strip = M.new(3, [0, 1, -4, true], [1, 0, 8, false], [1, 2, 1, false], [2, 1, 2, true])
band = M.new(3, [0, 1, -9, false], [0, 2, -1, true], [2, 0, 3, true])
fed = KELVO::Fed.new(3, [box, strip, band])

out = ARGV[0] || File.expand_path("../docs/images/federation.svg", __dir__)
File.write(out, fed.to_svg(1, 2, width: 420, height: 320, names: %w[x y]))
puts fed.formula(%w[x y])
