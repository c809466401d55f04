// The verdicts of the hand-worked models under every search, abstraction and
// form of the bounds, against the table in small_models.h; the invariant
// checks of the stores after each run.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ndfs.h"
#include "nonzeno.h"
#include "product.h"
#include "scc.h"
#include "small_models.h"
#include "system.h"
#include "zone_graph.h"

namespace {

using namespace checker;
using namespace liveness;
using liveness_test::SmallModel;
using liveness_test::smallModels;

std::vector<uint32_t> labelIds(const System& sys, const std::string& labels) {
    std::vector<uint32_t> ids;
    size_t start = 0;
    while (start < labels.size()) {
        size_t end = labels.find(',', start);
        if (end == std::string::npos) end = labels.size();
        const int32_t id = sys.labelId(labels.substr(start, end - start));
        EXPECT_GE(id, 0) << labels;
        ids.push_back((uint32_t)id);
        start = end + 1;
    }
    return ids;
}

enum class Mode { NdfsSubsumption, NdfsLassoSubsumption, NdfsPlain, Scc };

bool verdict(const SmallModel& m, Extrapolation e, bool global, Mode run, bool nonZeno) {
    System sys = loadSystem(m.text);
    const std::vector<uint32_t> labels = labelIds(sys, m.labels);
    uint32_t clock = 0;
    if (nonZeno) clock = addTickClock(sys);
    ZoneGraph zg(sys, e, global);
    std::unique_ptr<Tick> tick(nonZeno ? new Tick(sys, clock) : nullptr);
    LiveGraph graph(zg, labels, tick.get());
    CycleOptions o;
    o.subsumption = run == Mode::NdfsSubsumption || run == Mode::NdfsLassoSubsumption;
    o.lasso = run != Mode::NdfsSubsumption;
    if (run == Mode::Scc) {
        Scc scc(graph, o);
        const CycleStats s = scc.run();
        EXPECT_TRUE(scc.OK()) << m.name;
        EXPECT_EQ(s.cycle, scc.lasso().OK()) << m.name;
        return s.cycle;
    }
    Ndfs ndfs(graph, o);
    const CycleStats s = ndfs.run();
    EXPECT_TRUE(ndfs.OK()) << m.name;
    if (o.lasso) {
        EXPECT_EQ(s.cycle, ndfs.lasso().OK()) << m.name;
    }
    EXPECT_EQ(s.stored, ndfs.store().size());
    return s.cycle;
}

TEST(Verdicts, HandWorkedModelsUnderEverySearchAndAbstraction) {
    const Extrapolation all[] = {Extrapolation::None, Extrapolation::M, Extrapolation::MPlus, Extrapolation::LU,
                                 Extrapolation::LUPlus};
    const Mode runs[] = {Mode::NdfsSubsumption, Mode::NdfsLassoSubsumption, Mode::NdfsPlain, Mode::Scc};
    for (const SmallModel& m : smallModels()) {
        const bool diagonal = loadSystem(m.text).hasDiagonals;
        for (Extrapolation e : all) {
            if (diagonal && e != Extrapolation::None) continue;  // refused by the tool
            for (bool global : {false, true})
                for (Mode run : runs)
                    for (bool nonZeno : {false, true}) {
                        const bool want = run == Mode::Scc ? (nonZeno ? m.sccNonZeno : m.scc)
                                                          : (nonZeno ? m.ndfsNonZeno : m.ndfs);
                        EXPECT_EQ(verdict(m, e, global, run, nonZeno), want)
                                << m.name << " extrapolation " << (int)e << (global ? " global" : " local")
                                << " run " << (int)run << (nonZeno ? " non-Zeno" : "");
                    }
        }
    }
}

// Fischer's protocol for 3 processes (checker/tests/fischer_3.tck): the
// first process can enter its critical section infinitely often, and
// time-divergently; two processes are never in it at once, so no cycle has
// both labels in one state, but one can visit both. (A waiting process's
// clock is not reset, so the exact zone graph is infinite: only the
// abstractions are compared.)
TEST(Verdicts, FischerUnderEveryAbstraction) {
    std::ifstream in(std::string(CHECKER_TEST_DIR) + "/fischer_3.tck");
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_NE(text.str().find("system:fischer_3"), std::string::npos);
    const struct {
        const char* labels;
        bool ndfs, scc;
    } cases[] = {{"cs1", true, true}, {"cs1,cs2", false, true}, {"cs1,cs2,cs3", false, true}};
    for (const auto& c : cases) {
        const SmallModel m{"fischer_3", text.str(), c.labels, c.ndfs, c.scc, c.ndfs, c.scc};
        for (Extrapolation e : {Extrapolation::M, Extrapolation::MPlus, Extrapolation::LU, Extrapolation::LUPlus})
            for (bool nonZeno : {false, true}) {
                EXPECT_EQ(verdict(m, e, false, Mode::NdfsSubsumption, nonZeno), c.ndfs) << c.labels;
                EXPECT_EQ(verdict(m, e, false, Mode::NdfsPlain, nonZeno), c.ndfs) << c.labels;
                EXPECT_EQ(verdict(m, e, false, Mode::Scc, nonZeno), c.scc) << c.labels;
            }
    }
}

// A limit on visited states stops both searches with truncated set and no cycle claimed.
TEST(Verdicts, VisitLimitStopsWithoutAVerdict) {
    const SmallModel& m = smallModels()[0];
    System sys = loadSystem(m.text);
    // Without labels every state is accepting; a limit of one state stops
    // before the cycle closes.
    ZoneGraph zg(sys, Extrapolation::None, false);
    LiveGraph graph(zg, {}, nullptr);
    CycleOptions o;
    o.maxVisited = 1;
    // The reason is the first one recorded: the limit, or a stop requested
    // before the search (as SIGINT does) that the first visit sees.
    for (StopReason before : {StopReason::None, StopReason::Interrupt}) {
        StopCondition stop;
        if (before != StopReason::None) stop.request(before);
        o.stop = &stop;
        const StopReason expected = before == StopReason::None ? StopReason::States : before;
        auto stopsAtTheLimit = [&](auto& search) {
            const CycleStats s = search.run();
            EXPECT_TRUE(s.truncated);
            EXPECT_FALSE(s.cycle);
            EXPECT_EQ(s.stop, expected);
            EXPECT_EQ(stop.reason(), expected);
            EXPECT_TRUE(search.OK());
        };
        Ndfs ndfs(graph, o);
        stopsAtTheLimit(ndfs);
        Scc scc(graph, o);
        stopsAtTheLimit(scc);
    }
}

}  // namespace
