#include "run.h"

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>

#include "field.h"

namespace checker {

namespace {

template <class T>
struct Name {
    const char* name;
    T value;
};

const Name<Extrapolation> EXTRAPOLATIONS[] = {{"none", Extrapolation::None},
                                              {"M", Extrapolation::M},
                                              {"M+", Extrapolation::MPlus},
                                              {"LU", Extrapolation::LU},
                                              {"LU+", Extrapolation::LUPlus}};
// The names of -c; ALU then splits into aLU and aM by the bounds of -e.
const Name<Cover> COVERS[] = {
        {"none", Cover::None}, {"inclusion", Cover::Inclusion}, {"union", Cover::Union}, {"alu", Cover::ALU}};
const Name<Order> ORDERS[] = {{"bfs", Order::BFS}, {"dfs", Order::DFS}};

bool sameIgnoringCase(const std::string& a, const char* b) {
    size_t k = 0;
    for (; k < a.size() && b[k] != '\0'; ++k)
        if (std::tolower((unsigned char)a[k]) != std::tolower((unsigned char)b[k])) return false;
    return k == a.size() && b[k] == '\0';
}

template <class T, size_t N>
bool parse(const Name<T> (&names)[N], const std::string& text, T* out) {
    for (const Name<T>& n : names)
        if (sameIgnoringCase(text, n.name)) {
            *out = n.value;
            return true;
        }
    return false;
}

template <class T, size_t N>
const char* nameOf(const Name<T> (&names)[N], T value) {
    for (const Name<T>& n : names)
        if (n.value == value) return n.name;
    return "?";
}

size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// Returns: " (did you mean 'a', 'b' or 'c'?)": the declared labels nearest
// to label by edit distance, at most three, in declaration order.
std::string closestLabels(const std::string& label, const System& sys) {
    if (sys.labels.empty()) return " (the model has no labels)";
    size_t best = SIZE_MAX;
    for (const std::string& l : sys.labels) best = std::min(best, editDistance(label, l));
    std::vector<std::string> near;
    for (const std::string& l : sys.labels)
        if (editDistance(label, l) == best && near.size() < 3) near.push_back("'" + l + "'");
    std::string text = " (did you mean ";
    for (size_t k = 0; k < near.size(); ++k) {
        if (k) text += k + 1 == near.size() ? " or " : ", ";
        text += near[k];
    }
    return text + "?)";
}

}  // namespace

const char* extrapolationName(Extrapolation e) { return nameOf(EXTRAPOLATIONS, e); }

const char* coverName(Cover c) {
    switch (c) {
        case Cover::ALU: return "aLU";
        case Cover::AM: return "aM";
        default: return nameOf(COVERS, c);
    }
}

const char* orderName(Order o) { return nameOf(ORDERS, o); }

bool parseExtrapolation(const std::string& text, Extrapolation* out) { return parse(EXTRAPOLATIONS, text, out); }
bool parseCover(const std::string& text, Cover* out) { return parse(COVERS, text, out); }
bool parseOrder(const std::string& text, Order* out) { return parse(ORDERS, text, out); }

std::vector<uint32_t> resolveLabels(const std::string& list, const System& sys) {
    std::vector<uint32_t> ids;
    // `:` too, as in the `#labels=L1:L2` line of generated models.
    for (const Field& name : split(Field{list, Position{}}, ",:")) {
        const std::string& label = name.text;
        if (label.empty()) continue;
        const int32_t id = sys.labelId(label);
        if (id < 0) throw OptionError("no location carries the label '" + label + "'" + closestLabels(label, sys));
        if (std::find(ids.begin(), ids.end(), (uint32_t)id) == ids.end()) ids.push_back((uint32_t)id);
    }
    if (ids.size() > 64) throw OptionError("at most 64 different labels", Position{}, true);
    return ids;
}

Plan resolve(const RunOptions& o, const System& sys) {
    Plan plan;
    plan.extrapolation = o.extrapolation;
    plan.globalBounds = o.globalBounds;
    Cover cover = o.cover;
    if (sys.hasDiagonals && cover != Cover::ALU && cover != Cover::AM) {
        if (o.extrapolationGiven && o.extrapolation != Extrapolation::None)
            throw OptionError(std::string("the model has diagonal constraints, for which extrapolation ") +
                                      extrapolationName(o.extrapolation) + " is not sound; use -e none",
                              sys.firstDiagonal);
        if (!o.extrapolationGiven)
            plan.notes.push_back(Diagnostic{Severity::Note, sys.firstDiagonal,
                                            "the model has diagonal constraints; the zones are not extrapolated "
                                            "(the bound-based extrapolations are not sound for them)"});
        plan.extrapolation = Extrapolation::None;
    }
    if (cover == Cover::ALU || cover == Cover::AM) {
        // The zones stay exact; the bounds of -e serve the covering test.
        if (sys.hasDiagonals)
            throw OptionError(std::string("the model has diagonal constraints, for which ") + coverName(cover) +
                                      " covering is not sound; use -c inclusion or -c union",
                              sys.firstDiagonal);
        if (o.extrapolation == Extrapolation::None)
            throw OptionError("-c alu takes its bounds from -e LU, LU+, M or M+, not none", Position{}, true);
        if (o.extrapolation == Extrapolation::M || o.extrapolation == Extrapolation::MPlus) cover = Cover::AM;
        plan.extrapolation = Extrapolation::None;
    }
    SearchOptions& so = plan.search;
    so.cover = cover;
    so.order = o.order;
    so.all = o.all;
    so.keepGraph = o.keepGraph || o.trace || !o.dot.empty();
    so.maxVisited = o.maxVisited;
    if (o.haveLabels) so.labels = resolveLabels(o.labels, sys);
    plan.threads = o.threads == 0 ? usableCores() : o.threads;
    if (plan.threads > 1 && o.order == Order::DFS)
        throw OptionError("-s dfs searches with one thread only; use -j 1 (or breadth first)", Position{}, true);
    if (plan.threads > 1 && !o.dot.empty())
        throw OptionError("--dot writes the graph of a search with one thread only; use -j 1", Position{}, true);
    plan.settings = {{"EXTRAPOLATION", extrapolationName(plan.extrapolation)},
                     {"CLOCK_BOUNDS", o.globalBounds ? "global" : "local"},
                     {"COVER", coverName(cover)},
                     {"SEARCH", orderName(o.order)}};
    if (plan.threads > 1) plan.settings.push_back({"THREADS", std::to_string(plan.threads)});
    return plan;
}

CheckRun runCheck(const System& sys, const Plan& plan) {
    CheckRun run;
    run.graph.reset(new ZoneGraph(sys, plan.extrapolation, plan.globalBounds));
    if (plan.threads <= 1) {
        run.search.reset(new Search(*run.graph, plan.search));
        run.stats = run.search->run();
    } else {
        run.parallel.reset(new ParallelSearch(sys, plan.extrapolation, plan.globalBounds, plan.search, plan.threads));
        run.stats = run.parallel->run();
        SearchOptions holder = plan.search;
        holder.cover = Cover::None;
        holder.keepGraph = true;
        holder.progress = nullptr;
        run.search.reset(new Search(*run.graph, holder, run.parallel->runToReached()));
    }
    run.settings = plan.settings;
    return run;
}

CheckRun runCheck(const System& sys, const RunOptions& options) { return runCheck(sys, resolve(options, sys)); }

std::function<void(const Progress&)> progressPrinter(FILE* out) {
    uint64_t lastVisited = 0;
    double lastTime = 0;
    return [out, lastVisited, lastTime](const Progress& p) mutable {
        std::fprintf(out,
                     "[%7.1f s] visited %" PRIu64 " (%.0f/s), stored %" PRIu64 ", waiting %zu, memory %ld KiB\n",
                     p.seconds, p.visited, (double)(p.visited - lastVisited) / (p.seconds - lastTime), p.stored,
                     p.waiting, maxRssKiB());
        lastVisited = p.visited;
        lastTime = p.seconds;
    };
}

uint32_t usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int n = CPU_COUNT(&set);
    return n > 0 ? (uint32_t)n : 1;
}

long maxRssKiB() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace checker
