#!/usr/bin/python3
"""Trains, a gate and its controller at a level crossing.

A train signals approach, enters the crossing more than 2 time units later
and leaves it (exit) within 5 of the approach. The controller counts the
trains near the crossing: on the first approach it sends lower to the gate
within 1, on the last exit raise within 1. The gate comes down within 1 of
lower (DOWN, the default) and goes up within 1 to 2 of raise; a lower that
meets the gate going up or still down sends it down again.

  Train:      far -approach!-> near (x <= 5) -> in when x > 2 (x <= 5)
              -exit!-> far; x := 0 on approach
  Controller: idle -approach?-> lowering (z <= 1) -lower!-> busy
              busy -exit?-> raising (z <= 1) on the last train -raise!-> idle;
              an approach while lowering or busy is counted, while raising
              it turns the controller back to lowering
  Gate:       up -lower?-> coming_down (y <= DOWN) -> down -raise?->
              going_up (y <= 2) -> up when y >= 1

Labels: crossing:open (some train in the crossing while the gate is not
down): not reachable; with --broken the gate may take 2 to come down and a
train can be in the crossing before it is: reachable.
"""

import modelfile


def train(p):
    p.clock("x")
    p.location("far", initial=True)
    p.location("near", invariant="x<=5")
    p.location("in", invariant="x<=5", labels="crossing")
    p.edge("far", "near", update="x=0", sync="approach!")
    p.edge("near", "in", guard="x>2")
    p.edge("in", "far", sync="exit!")


def controller(p):
    p.clock("z")
    p.location("idle", initial=True)
    p.location("lowering", invariant="z<=1")
    p.location("busy")
    p.location("raising", invariant="z<=1")
    p.edge("idle", "lowering", update="z=0;near=1", sync="approach?")
    p.edge("lowering", "busy", sync="lower!")
    p.edge("lowering", "lowering", update="near=near+1", sync="approach?")
    p.edge("busy", "busy", update="near=near+1", sync="approach?")
    p.edge("busy", "busy", guard="near>1", update="near=near-1", sync="exit?")
    p.edge("busy", "raising", guard="near==1", update="z=0;near=0", sync="exit?")
    p.edge("raising", "idle", sync="raise!")
    p.edge("raising", "lowering", update="z=0;near=1", sync="approach?")


def gate(p):
    p.clock("y")
    p.location("up", initial=True, labels="open")
    p.location("coming_down", invariant="y<=DOWN", labels="open")
    p.location("down")
    p.location("going_up", invariant="y<=2", labels="open")
    p.edge("up", "coming_down", update="y=0", sync="lower?")
    p.edge("coming_down", "down")
    p.edge("down", "down", sync="lower?")
    p.edge("down", "going_up", update="y=0", sync="raise?")
    p.edge("going_up", "up", guard="y>=1")
    p.edge("going_up", "coming_down", update="y=0", sync="lower?")


def model(n, broken):
    modeling = modelfile.modeling()
    net = modeling.Network("train_gate_controller_%d%s" % (n, "_broken" if broken else ""),
                           labels=["crossing", "open"],
                           comment="train-gate-controller, %d trains%s"
                           % (n, ", the gate slow to come down" if broken else ""))
    net.constant("DOWN", 2 if broken else 1)
    net.int("near", 0, n)
    for c in ("approach", "exit", "lower", "raise"):
        net.channel(c)
    for i in range(1, n + 1):
        net.process("Train%d" % i, train)
    net.process("Controller", controller)
    net.process("Gate", gate)
    return net


def main():
    p = modelfile.parser(__doc__, 2)
    p.add_argument("--broken", action="store_true",
                   help="the gate takes up to 2 to come down: a train can cross while it is open")
    a = modelfile.parse(p)
    model(a.n, a.broken).write()


if __name__ == "__main__":
    main()
