// The checker as a library (checker/api.h): loads a model (the file given,
// or a two-process mutual exclusion written here), asks whether both
// processes can be in their critical sections at once, prints the verdict,
// the statistics and the run to the reached state, then steps through the
// zone graph from the initial state and counts the discrete states it
// meets. Exit status: 0 when it ran, 2 for a model that does not load.
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "checker/api.h"

namespace {

// Two processes that take turns by a shared integer but wait too little:
// the critical sections can overlap.
const char* const MODEL =
        "system:broken_mutex\n"
        "event:tau\n"
        "int:1:0:2:0:id\n"
        "process:P\nclock:1:x\n"
        "location:P:idle{initial:}\nlocation:P:req{invariant:x<=2}\nlocation:P:wait\nlocation:P:cs{labels:p_cs}\n"
        "edge:P:idle:req:tau{provided:id==0 : do:x=0}\nedge:P:req:wait:tau{provided:x<=2 : do:x=0;id=1}\n"
        "edge:P:wait:cs:tau{provided:x>1&&id==1}\nedge:P:cs:idle:tau{do:id=0}\n"
        "process:Q\nclock:1:y\n"
        "location:Q:idle{initial:}\nlocation:Q:req{invariant:y<=2}\nlocation:Q:wait\nlocation:Q:cs{labels:q_cs}\n"
        "edge:Q:idle:req:tau{provided:id==0 : do:y=0}\nedge:Q:req:wait:tau{provided:y<=2 : do:y=0;id=2}\n"
        "edge:Q:wait:cs:tau{provided:y>1&&id==2}\nedge:Q:cs:idle:tau{do:id=0}\n";

}  // namespace

int main(int argc, char** argv) {
    checker::Model model;
    try {
        model = argc > 1 ? checker::Model::load(argv[1]) : checker::Model::fromText(MODEL, "broken_mutex");
    } catch (const checker::LoadError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }

    checker::RunOptions options;
    options.labels = argc > 2 ? argv[2] : "p_cs,q_cs";
    options.haveLabels = true;
    options.trace = true;  // keep the graph for the trace
    const checker::Result result = model.check(options);
    std::printf("%s: both critical sections %s\n", model.name().c_str(),
                result.reachable() ? "can be taken at once" : "exclude each other");
    std::printf("visited %llu, stored %llu symbolic states\n", (unsigned long long)result.statistics().visited,
                (unsigned long long)result.statistics().stored);
    for (const checker::TraceStep& step : result.trace()) {
        for (uint32_t e : step.edges) std::printf("  -> %s\n", model.edge(e).text.c_str());
        std::printf("  %s  %s  %s\n", step.state.locationsText().c_str(), step.state.integersText().c_str(),
                    step.state.zoneText().c_str());
    }

    // Stepping: a search of our own over the symbolic states, with the
    // zones extrapolated as the checker's search does (so that it ends),
    // counting the discrete states it meets.
    std::set<std::pair<std::vector<int32_t>, std::string>> seen;
    std::set<std::vector<int32_t>> discrete;
    std::vector<checker::State> todo = model.initial();
    while (!todo.empty()) {
        const checker::State s = todo.back();
        todo.pop_back();
        if (!seen.insert({s.discrete(), s.zoneText()}).second) continue;
        discrete.insert(s.discrete());
        for (checker::Successor& next : model.successors(s)) todo.push_back(next.state);
    }
    std::printf("stepping: %zu discrete states\n", discrete.size());
    return 0;
}
