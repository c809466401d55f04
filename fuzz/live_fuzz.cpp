// Fuzz target for kelvo-live's searches: any input is read as a model file
// and, when it loads, searched for accepting cycles by every search (nested
// with and without subsumption, with a lasso wanted, and Couvreur's), with
// and without the tick construction, under a small limit on visited states.
// Nothing may crash, hang or leak; the stores' invariant checks must hold; a
// reported lasso must be one; and the searches that finished must agree:
// every nested search gives one verdict, and with at most one label (where
// both forms of acceptance are the same) so does the SCC search.
//
// Limits that keep one input fast (they bound the work, not the behaviour
// under test): those of fuzz_model.h, at most 15 clocks and 300 visited
// states a search.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_model.h"
#include "model_error.h"
#include "ndfs.h"
#include "nonzeno.h"
#include "product.h"
#include "scc.h"
#include "system.h"
#include "zone_graph.h"

namespace {

using namespace checker;
using namespace liveness;

// Runs every search on sys (copied: the tick clock changes it).
void searchAll(System sys, const std::vector<uint32_t>& labels, bool nonZeno) {
    uint32_t clock = 0;
    if (nonZeno) clock = addTickClock(sys);
    const Extrapolation e = sys.hasDiagonals ? Extrapolation::None : Extrapolation::LUPlus;
    ZoneGraph zg(sys, e, labels.size() == 1);
    std::unique_ptr<Tick> tick(nonZeno ? new Tick(sys, clock) : nullptr);
    LiveGraph graph(zg, labels, tick.get());
    int verdict = -1;  // of the searches that finished
    // A stop condition without limits: its polls, in the searches and the
    // cursors, must change no verdict.
    StopCondition unlimited;
    for (int k = 0; k < 4; ++k) {
        CycleOptions o;
        o.subsumption = k != 2;
        o.lasso = k >= 1;
        o.maxVisited = 300;
        if (k % 2 == 1) o.stop = &unlimited;
        CycleStats s;
        try {
            if (k < 3) {
                Ndfs ndfs(graph, o);
                s = ndfs.run();
                if (!ndfs.OK()) __builtin_trap();
                if (s.cycle && o.lasso && !ndfs.lasso().OK()) __builtin_trap();
            } else {
                if (labels.size() > 1) return;
                Scc scc(graph, o);
                s = scc.run();
                if (!scc.OK()) __builtin_trap();
                if (s.cycle && !scc.lasso().OK()) __builtin_trap();
            }
        } catch (const RunError&) {
            return;  // a fault of the model; a search that stops there has no verdict
        }
        if (s.truncated && s.stop != StopReason::States) __builtin_trap();
        if (s.truncated) continue;
        if (verdict >= 0 && verdict != (int)s.cycle) __builtin_trap();
        verdict = s.cycle;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kelvo_fuzz::withSmallModel(data, size, 16, [](const System& sys) {
        const std::vector<uint32_t> all = kelvo_fuzz::firstLabels(sys, MAX_LABELS);
        const std::vector<uint32_t> first(all.begin(), all.begin() + (all.empty() ? 0 : 1));
        for (bool nonZeno : {false, true}) {
            searchAll(sys, first, nonZeno);
            if (all.size() > 1) searchAll(sys, all, nonZeno);
        }
    });
    return 0;
}
