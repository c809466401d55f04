"""The README's first look in Python: the zones of examples/first_look.cpp."""

from kelvo import Federation

reach = Federation.zero(3).up()                    # clocks x1, x2 start at 0, time passes
reach = reach.constrain(1, 0, 4).reset(2, 0).up()  # guard x1 <= 4, reset x2, time passes
early = Federation.universe(3).constrain(1, 0, 2, strict=True)  # x1 < 2
late = reach - early
print(late.formula(["x1", "x2"]))                  # (2<=x1 && x1-x2<=4 && x2<=x1)
print(late <= reach, [0, 3, 1] in late)            # True True
