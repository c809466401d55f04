// The lassos that kelvo-live prints with --trace, replayed on the graph they
// claim to be runs of: the first state is initial, each step is a successor
// by the printed edges (or the tick), the states print as shown, the last
// state is the cycle's first again (same discrete state, same zone), and the
// cycle is accepting: for ndfs one state with every label, for scc each
// label somewhere; with --non-zeno the cycle has a tick, so it takes at
// least one time unit a round.
#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "nonzeno.h"
#include "product.h"
#include "trace_report.h"
#include "small_models.h"
#include "system.h"
#include "zone_graph.h"

namespace {

using namespace checker;
using namespace liveness;

using checker_test::Output;

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Printed {
    std::vector<std::string> states;  // after "[k] "
    std::vector<std::string> steps;   // steps[k] leads to states[k]; steps[0] empty
    size_t cycleFrom = SIZE_MAX;
};

Printed parseLasso(const std::string& text) {
    Printed p;
    std::istringstream in(text);
    std::string line;
    bool cycleNext = false;
    while (std::getline(in, line)) {
        if (line.rfind("  cycle:", 0) == 0) {
            cycleNext = true;
        } else if (line.rfind("  -- ", 0) == 0 && line.size() > 9) {
            p.steps.push_back(line.substr(5, line.size() - 9));
        } else if (line.rfind("  [", 0) == 0) {
            if (cycleNext) p.cycleFrom = p.states.size();
            cycleNext = false;
            if (p.steps.size() < p.states.size() + 1) p.steps.resize(p.states.size() + 1);
            p.states.push_back(line.substr(line.find("] ") + 2));
        }
    }
    return p;
}

// Replays the printed lasso of the model text run with the given options.
void replay(const std::string& name, const std::string& text, const std::string& labels, bool scc, bool nonZeno) {
    SCOPED_TRACE(name + " -l " + labels + (scc ? " -a scc" : "") + (nonZeno ? " --non-zeno" : ""));
    const std::string path = checker_test::testFile("live_", text, "_" + name);
    std::string args = "--trace" + std::string(scc ? " -a scc" : "") + (nonZeno ? " --non-zeno" : "");
    if (!labels.empty()) args += " -l " + labels;
    const Output out = checker_test::runCommand(std::string(KELVO_LIVE) + " --quiet " + args + " " + path + " 2>/dev/null");
    ASSERT_EQ(out.status, 1) << out.text;
    const Printed p = parseLasso(out.text);
    ASSERT_GE(p.states.size(), 2u) << out.text;
    ASSERT_LT(p.cycleFrom, p.states.size() - 1) << out.text;

    System sys = loadSystem(text);
    std::vector<uint32_t> ids;
    for (size_t at = 0; at < labels.size();) {
        size_t end = labels.find(',', at);
        if (end == std::string::npos) end = labels.size();
        ids.push_back((uint32_t)sys.labelId(labels.substr(at, end - at)));
        at = end + 1;
    }
    const bool diagonal = sys.hasDiagonals;
    uint32_t clock = 0;
    if (nonZeno) clock = addTickClock(sys);
    ZoneGraph zg(sys, diagonal ? Extrapolation::None : Extrapolation::LUPlus, false);
    std::unique_ptr<Tick> tick(nonZeno ? new Tick(sys, clock) : nullptr);
    LiveGraph graph(zg, ids, tick.get());
    const uint32_t n = graph.stateSize();
    auto shown = [&](const int32_t* s, const dbm::dbm_t& z) {
        const std::string ints = integersText(sys, s);
        return locationsText(sys, s) + (ints.empty() ? "" : " | " + ints) + " | " + zoneText(sys, z);
    };

    std::vector<std::vector<int32_t>> states;
    std::vector<dbm::dbm_t> zones;
    Successors next;
    graph.initial(next);
    for (size_t k = 0; k < p.states.size(); ++k) {
        if (k > 0) graph.successors(states.back().data(), zones.back(), next);
        bool found = false;
        for (size_t i = 0; i < next.size() && !found; ++i) {
            const int32_t* s = &next.states[i * n];
            const uint32_t* e = &next.edges[next.edgeAt[i]];
            const bool stepMatches = k == 0 || (e[0] == 0 ? p.steps[k].rfind("tick", 0) == 0 : edgesText(sys, e) == p.steps[k]);
            if (!stepMatches || shown(s, next.zones[i]) != p.states[k]) continue;
            states.emplace_back(s, s + n);
            zones.push_back(next.zones[i]);
            found = true;
        }
        ASSERT_TRUE(found) << "state [" << k << "] " << p.states[k] << " after '" << p.steps[k] << "' is no "
                           << (k ? "successor" : "initial state") << "\n" << out.text;
    }
    EXPECT_EQ(states.back(), states[p.cycleFrom]);
    EXPECT_TRUE(zones.back() == zones[p.cycleFrom]);
    uint64_t seen = 0;
    bool oneHasAll = false, ticked = false;
    for (size_t k = p.cycleFrom + 1; k < states.size(); ++k) {
        const uint64_t m = graph.marks(states[k].data());
        seen |= m;
        oneHasAll |= m == graph.allMarks();
        ticked |= p.steps[k].rfind("tick", 0) == 0;
    }
    EXPECT_EQ(seen, graph.allMarks());
    if (!scc) {
        EXPECT_TRUE(oneHasAll);
    }
    if (nonZeno) {
        EXPECT_TRUE(ticked);
    }
}

TEST(Lasso, HandWorkedModelsReplayOnTheirZoneGraph) {
    for (const liveness_test::SmallModel& m : liveness_test::smallModels())
        for (bool scc : {false, true})
            for (bool nonZeno : {false, true}) {
                const bool cycle = scc ? (nonZeno ? m.sccNonZeno : m.scc) : (nonZeno ? m.ndfsNonZeno : m.ndfs);
                if (cycle) replay(m.name, m.text, m.labels, scc, nonZeno);
            }
}

TEST(Lasso, ShippedFamilyModelsReplay) {
    const struct {
        const char* file;
        const char* labels;
    } cases[] = {{"fischer_6.tck", "cs1"},          {"fischer_6.tck", "cs1,cs2"},
                 {"csmacd_4.tck", "transm1"},       {"train_gate_4.tck", "cross1"},
                 {"train_gate_4.tck", "cross1,cross2"}};
    for (const auto& c : cases) {
        const std::string text = readFile(std::string(MODELS_DIR) + "/" + c.file);
        const bool generalised = std::string(c.labels).find(',') != std::string::npos;
        for (bool nonZeno : {false, true}) {
            if (!generalised) replay(c.file, text, c.labels, false, nonZeno);
            replay(c.file, text, c.labels, true, nonZeno);
        }
    }
}

// The cycle leaves a state by its 1101st transition, past the first thousand
// that an expansion stores: the lasso names that step from the cursor.
TEST(Lasso, CycleThroughAStreamedSuccessor) {
    std::string text = "system:streamed\nevent:tau\nclock:1:x\nprocess:P\nlocation:P:a{initial:}\n"
                       "location:P:dead\nlocation:P:b{labels:acc}\n";
    for (int k = 0; k < 1100; ++k) text += "edge:P:a:dead:tau\n";
    text += "edge:P:a:b:tau{provided:x>=1 : do:x=0}\nedge:P:b:a:tau\n";
    for (bool scc : {false, true})
        for (bool nonZeno : {false, true}) replay("streamed", text, "acc", scc, nonZeno);
}

}  // namespace
