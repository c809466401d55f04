// Diagnostics: one format for every message, and a place in the text for the
// faults met while running a model's code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discrete_semantics.h"
#include "model_error.h"
#include "system.h"

namespace {

using namespace checker;

TEST(Diagnostics, OneFormatForEveryKind) {
    const struct {
        Diagnostic d;
        const char* line;
    } cases[] = {
            {{Severity::Error, {4, 12}, "undeclared event 'e'"}, "m.tck:4:12: undeclared event 'e'"},
            {{Severity::Warning, {1, 1}, "w"}, "m.tck:1:1: warning: w"},
            {{Severity::Note, {9, 26}, "n"}, "m.tck:9:26: note: n"},
            {{Severity::Error, {}, "out of memory"}, "m.tck: out of memory"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatDiagnostic("m.tck", c.d), c.line);
}

// The only step of the model runs into a fault; the fault is placed at the
// text of the first guard, update or invariant of the edge or location.
TEST(Diagnostics, ARunFaultIsPlacedAtTheCodeThatRan) {
    const struct {
        const char* invariant;  // of the target location, line 7
        const char* edge;       // attributes of the edge, line 8
        uint32_t line;
        const char* at;         // the text the fault is placed at
        const char* names;      // a part of the message
    } cases[] = {
            {"", "{provided: v == 0 : provided: 1 / v > 0}", 8, "v == 0",
             "in the guard of edge P:a->b@e (line 8): division by zero"},
            {"", "{do: nop : do: v = a[v + 2]}", 8, "nop", "in the update of edge P:a->b@e (line 8): index 2 outside"},
            {"{invariant: : invariant: a[v] == 0}", "{do: v = 2}", 7, "a[v]",
             "in the invariant of location P:b (line 7): index 2 outside"},
    };
    for (const auto& c : cases) {
        const std::string target = std::string("location:P:b") + c.invariant;
        const std::string edge = std::string("edge:P:a:b:e") + c.edge;
        const System sys = loadSystem("system:s\nevent:e\nint:1:0:3:0:v\nint:2:0:3:0:a\nprocess:P\n"
                                      "location:P:a{initial:}\n" + target + "\n" + edge + "\n");
        DiscreteSemantics discrete(sys);
        std::vector<int32_t> state, next(discrete.stateSize());
        std::vector<uint32_t> steps;
        discrete.initialStates(state);
        discrete.transitions(state.data(), steps);
        ASSERT_EQ(steps.size(), 2u);
        MachineBuffers step, invariants;
        try {
            if (discrete.guards(state.data(), &steps[1], steps[0], step))
                discrete.update(state.data(), &steps[1], steps[0], next.data(), step, invariants);
            ADD_FAILURE() << "no fault for " << c.edge;
        } catch (const RunError& e) {
            EXPECT_NE(std::string(e.what()).find(c.names), std::string::npos) << e.what();
            const std::string& line = c.line == 7 ? target : edge;
            EXPECT_EQ(e.position.line, c.line) << e.what();
            EXPECT_EQ(e.position.column, line.find(c.at) + 1) << e.what();
        }
    }
}

}  // namespace
