# The Ruby example of the README: the same zones as examples/first_look.cpp.
require "kelvo"
include KELVO

reach = Fed.zero(3).up                       # clocks x1, x2 start at 0, time passes
reach.constrain!(1, 0, 4, false)             # guard x1 <= 4
reach.update_value!(2, 0)                    # reset x2
reach.up!
early = Fed.init(3).constrain!(1, 0, 2, true) # x1 < 2
late = reach - early
puts late.formula(["x1", "x2"])              # => the zone with 2 <= x1
puts late <= reach, late.contains?([0, 3, 1])
