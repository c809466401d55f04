#include "run.h"

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdlib>

#include "clockbounds.h"
#include "deadlock.h"
#include "field.h"
#include "query.h"

namespace checker {

namespace {

template <class T>
struct Name {
    const char* name;
    T value;
};

const Name<Algorithm> ALGORITHMS[] = {{"zones", Algorithm::Zones}, {"local", Algorithm::Local}};
const Name<Extrapolation> EXTRAPOLATIONS[] = {{"none", Extrapolation::None},
                                              {"M", Extrapolation::M},
                                              {"M+", Extrapolation::MPlus},
                                              {"LU", Extrapolation::LU},
                                              {"LU+", Extrapolation::LUPlus}};
// The names of -c; ALU then splits into aLU and aM by the bounds of -e.
const Name<Cover> COVERS[] = {
        {"none", Cover::None}, {"inclusion", Cover::Inclusion}, {"union", Cover::Union}, {"alu", Cover::ALU}};
const Name<Order> ORDERS[] = {{"bfs", Order::BFS}, {"dfs", Order::DFS}, {"rw", Order::RW}};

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

// Returns: " (did you mean 'a', 'b' or 'c'?)": the declared labels nearest
// to label by edit distance (query.h).
std::string closestLabels(const std::string& label, const System& sys) {
    if (sys.labels.empty()) return " (the model has no labels)";
    return didYouMean(label, sys.labels);
}

}  // namespace

const char* algorithmName(Algorithm a) { return nameOf(ALGORITHMS, a); }
const char* extrapolationName(Extrapolation e) { return nameOf(EXTRAPOLATIONS, e); }

const char* coverName(Cover c) {
    switch (c) {
        case Cover::ALU: return "aLU";
        case Cover::AM: return "aM";
        case Cover::Sync: return "sync-aLU";
        default: return nameOf(COVERS, c);
    }
}

const char* orderName(Order o) { return nameOf(ORDERS, o); }

bool parseAlgorithm(const std::string& text, Algorithm* out) { return parse(ALGORITHMS, text, out); }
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

namespace {

// The keys of -s rw (waiting.h): the environment variable KELVO_RW names a
// variant (rounds, both, ranking, waiting) to compare them; it is not an
// option of the programs. Unset: rounds.
RankingWaiting rankingWaitingVariant() {
    const char* text = std::getenv("KELVO_RW");
    RankingWaiting variant = RankingWaiting::Rounds;
    if (text != nullptr && *text != 0 && !parseRankingWaiting(text, &variant))
        throw OptionError(std::string("KELVO_RW='") + text + "': expected rounds, both, ranking or waiting");
    return variant;
}

// SEARCH of the report: the order, and a variant of rw other than rounds.
std::string searchSetting(Order order) {
    std::string name = orderName(order);
    if (order != Order::RW) return name;
    static const char* const variants[] = {"rounds", "both", "ranking", "waiting"};
    const RankingWaiting v = rankingWaitingVariant();
    return v == RankingWaiting::Rounds ? name : name + ":" + variants[(int)v];
}

// A note when the clock-bound analysis leaves clocks without a finite
// bound (a rising cycle of copies): the abstraction does not reduce them,
// so the search need not end.
void noteUnboundedClocks(const System& sys, const char* what, std::vector<Diagnostic>& notes) {
    const ClockBounds bounds(sys);
    if (bounds.unbounded().empty()) return;
    std::string clocks;
    for (size_t k = 0; k < bounds.unbounded().size(); ++k)
        clocks += (k ? ", " : "") + sys.clockNames[bounds.unbounded()[k]];
    const uint32_t edge = bounds.risingEdge();
    const Position at = edge == UINT32_MAX ? Position{} : sys.edges[edge].updateAt;
    notes.push_back(Diagnostic{Severity::Warning, at,
                               "clock copies around a cycle raise the bounds of " + clocks +
                                       " without end (their offsets add up to a rise" +
                                       (edge == UINT32_MAX ? std::string() : ", as in " + sys.describeEdge(edge)) +
                                       "): " + what + " does not reduce these clocks, so the search may not end; " +
                                       "--max-states or --time-limit bound it"});
}

// The plan of -a local.
Plan resolveLocal(const RunOptions& o, const System& sys) {
    if (o.extrapolationGiven || o.coverGiven || o.globalBounds)
        throw OptionError("-a local covers by sync-subsumption with the local LU bounds and extrapolates nothing: "
                          "-e, -c and --global-bounds do not apply to it",
                          Position{}, true);
    if (!o.dot.empty())
        throw OptionError("--dot is not available with -a local; use -a zones", Position{}, true);
    // The goal tests read ordinary zones; a local-time zone is not one.
    if (o.haveQuery || o.deadlock)
        throw OptionError("-q and --deadlock are not available with -a local; use -a zones", Position{}, true);
    const std::string why = LocalZoneGraph::unsupported(sys);
    if (!why.empty()) throw OptionError("-a local is not sound for this model: " + why + "; use -a zones");
    Plan plan;
    plan.algorithm = Algorithm::Local;
    plan.extrapolation = Extrapolation::None;
    SearchOptions& so = plan.search;
    so.cover = Cover::Sync;
    so.order = o.order;
    so.rankingWaiting = rankingWaitingVariant();
    so.all = o.all;
    so.keepGraph = o.keepGraph || o.trace;
    so.maxVisited = o.maxVisited;
    plan.maxMemoryBytes = o.maxMemoryMiB << 20;
    plan.timeLimit = o.timeLimit;
    if (o.haveLabels) so.labels = resolveLabels(o.labels, sys);
    noteUnboundedClocks(sys, "sync-subsumption", plan.notes);
    plan.settings = {{"ALGORITHM", algorithmName(Algorithm::Local)},
                     {"EXTRAPOLATION", extrapolationName(Extrapolation::None)},
                     {"CLOCK_BOUNDS", "local"},
                     {"COVER", coverName(Cover::Sync)},
                     {"SEARCH", searchSetting(o.order)}};
    return plan;
}

Plan resolveZones(const RunOptions& o, const System& sys) {
    Plan plan;
    plan.extrapolation = o.extrapolation;
    plan.globalBounds = o.globalBounds;
    std::shared_ptr<Query> query;
    if (o.haveQuery) {
        try {
            query = std::make_shared<Query>(o.query, sys);
        } catch (const ModelError& e) {
            throw OptionError(formatDiagnostic("query", e.diagnostic()));
        }
        plan.queryAtoms = query->clockAtoms();
    }
    Extrapolation asked = o.extrapolation;
    if (o.deadlock) {
        if (o.extrapolationGiven && (asked == Extrapolation::LU || asked == Extrapolation::LUPlus))
            throw OptionError(std::string("--deadlock needs -e none, M or M+ (with -c alu: aM): the ") +
                                      extrapolationName(asked) +
                                      " abstraction may add valuations that cannot act, i.e. false deadlocks",
                              Position{}, true);
        if (!o.extrapolationGiven) asked = plan.extrapolation = Extrapolation::MPlus;
    }
    // Diagonal constraints of the model or the formula rule out extrapolation.
    const bool diagonals = sys.hasDiagonals || (query && query->hasDiagonal());
    const std::string whose =
            sys.hasDiagonals ? "the model has diagonal constraints" : "the query has a diagonal clock constraint";
    const Position where = sys.hasDiagonals ? sys.firstDiagonal : Position{};
    Cover cover = o.cover;
    // Diagonal constraints of the model: the zones are split along them
    // before the extrapolation (diagonal.h), unless the split does not apply
    // to the model or the formula has a diagonal constraint of its own; then
    // only the exact zone graph is sound.
    const bool queryDiagonal = query && query->hasDiagonal();
    const std::string noSplit = queryDiagonal     ? std::string("the query has a diagonal clock constraint")
                                : !sys.hasDiagonals ? std::string()
                                : !o.splitDiagonals ? std::string("the split along them serves reachability only")
                                                    : DiagonalConstraints::unsupported(sys);
    const bool split = diagonals && noSplit.empty() && cover != Cover::ALU && cover != Cover::AM &&
                       asked != Extrapolation::None;
    const std::string why = sys.hasDiagonals && !queryDiagonal ? " (" + noSplit + ")" : std::string();
    if (diagonals && !noSplit.empty() && cover != Cover::ALU && cover != Cover::AM) {
        if (o.extrapolationGiven && o.extrapolation != Extrapolation::None)
            throw OptionError(whose + ", for which extrapolation " + extrapolationName(o.extrapolation) +
                                      " is not sound here" + why + "; use -e none",
                              where);
        if (!o.extrapolationGiven)
            plan.notes.push_back(Diagnostic{Severity::Note, where,
                                            whose + why + "; the zones are not extrapolated (the search may "
                                                          "not end)"});
        plan.extrapolation = Extrapolation::None;
    }
    if (split)
        plan.notes.push_back(Diagnostic{
                Severity::Note, sys.firstDiagonal,
                std::string("the model has diagonal constraints; each zone is split along them before the ") +
                        extrapolationName(asked) +
                        " extrapolation, so that every piece decides each one (sound, and the search ends)"});
    if (cover == Cover::ALU || cover == Cover::AM) {
        // The zones are extrapolated by -e and covered by the abstraction
        // of the same bounds (aLU for LU and LU+, aM for M and M+): the
        // covering decisions are those on exact zones. With a the
        // abstraction of the bounds of a state and E its extrapolation,
        //   Z <= E(Z) <= a(Z)   (E is one of the extrapolations that a
        //                        contains), and a(a(Z)) = a(Z) (a(Z) is the
        //                        set of valuations that a valuation of Z
        //                        simulates, and simulation is transitive),
        // so a(E(Z)) = a(Z). A new zone Z' is covered by a stored Z when
        // Z' <= a(Z); then E(Z') <= a(Z') <= a(a(Z)) = a(Z), and conversely
        // E(Z') <= a(Z) gives Z' <= a(Z): the test on the extrapolated
        // zones answers as on the exact ones. And the successors agree up to
        // the abstraction: post(Z) <= post(E(Z)) <= post(a(Z)) <= a'(post(Z))
        // (the simulation of the bounds is one of the time-abstract moves,
        // the bounds of the target state being those of a'), so
        // a'(E'(post(E(Z)))) = a'(post(Z)) and, by induction along the
        // search, every node has the same abstraction as on exact zones,
        // hence the same visited, stored and covered counts. Extrapolated
        // zones repeat from one discrete state to another, so the store
        // keeps each once. And since the test answers the same on Z' and
        // E(Z'), it is made on the exact successor and E applied to the
        // stored ones alone.
        if (diagonals)
            throw OptionError(whose + ", for which " + coverName(cover) +
                                      " covering is not sound; use -c inclusion or -c union (the default"
                                      " extrapolates split zones)",
                              where);
        if (asked == Extrapolation::None)
            throw OptionError("-c alu takes its bounds from -e LU, LU+, M or M+, not none", Position{}, true);
        if (asked == Extrapolation::M || asked == Extrapolation::MPlus) cover = Cover::AM;
        // The graph's zones stay exact and the covering is tested on them;
        // only the zones that are stored are extrapolated (most successors
        // are covered: extrapolating them all costs up to half the time).
        plan.extrapolation = Extrapolation::None;
        plan.search.storedExtrapolation = asked;
    }
    if (plan.extrapolation != Extrapolation::None)
        noteUnboundedClocks(sys, "the extrapolation", plan.notes);
    else if (cover == Cover::ALU || cover == Cover::AM)
        noteUnboundedClocks(sys, cover == Cover::ALU ? "aLU covering" : "aM covering", plan.notes);
    SearchOptions& so = plan.search;
    so.cover = cover;
    so.order = o.order;
    so.rankingWaiting = rankingWaitingVariant();
    so.all = o.all;
    so.keepGraph = o.keepGraph || o.trace || !o.dot.empty();
    so.maxVisited = o.maxVisited;
    plan.maxMemoryBytes = o.maxMemoryMiB << 20;
    plan.timeLimit = o.timeLimit;
    if (o.haveLabels) so.labels = resolveLabels(o.labels, sys);
    if (query) so.tests.push_back(query);
    if (o.deadlock) so.tests.push_back(std::make_shared<Deadlock>(sys));
    plan.deadlock = o.deadlock;
    const Extrapolation shown = so.storedExtrapolation != Extrapolation::None ? so.storedExtrapolation : plan.extrapolation;
    plan.settings = {{"EXTRAPOLATION", extrapolationName(shown)},
                     {"CLOCK_BOUNDS", o.globalBounds ? "global" : "local"},
                     {"COVER", coverName(cover)},
                     {"SEARCH", searchSetting(o.order)}};
    if (split) plan.settings.push_back({"DIAGONALS", "split"});
    return plan;
}

}  // namespace

Plan resolve(const RunOptions& o, const System& sys) {
    Plan plan = o.algorithm == Algorithm::Local ? resolveLocal(o, sys) : resolveZones(o, sys);
    plan.threads = o.threads == 0 ? usableCores() : o.threads;
    if (plan.threads > 1 && o.order != Order::BFS)
        throw OptionError(std::string("-s ") + orderName(o.order) + " searches with one thread only; use -j 1 (or -s bfs)",
                          Position{}, true);
    if (plan.threads > 1 && !o.dot.empty())
        throw OptionError("--dot writes the graph of a search with one thread only; use -j 1", Position{}, true);
    if (plan.threads > 1) plan.settings.push_back({"THREADS", std::to_string(plan.threads)});
    return plan;
}

CheckRun runCheck(const System& sys, const Plan& plan) {
    CheckRun run;
    run.stop.reset(new StopCondition(plan.maxMemoryBytes, plan.timeLimit, plan.interrupt));
    SearchOptions options = plan.search;
    options.stop = run.stop.get();
    run.graph.reset(new ZoneGraph(sys, plan.extrapolation, plan.globalBounds, plan.queryAtoms));
    if (plan.algorithm == Algorithm::Local) run.local.reset(new LocalZoneGraph(sys));
    SymbolicGraph& graph = run.local ? (SymbolicGraph&)*run.local : *run.graph;
    if (plan.threads <= 1) {
        run.search.reset(new Search(graph, options));
        run.stats = run.search->run();
    } else {
        ParallelSearch::GraphMaker makeGraph = [&]() -> std::unique_ptr<SymbolicGraph> {
            if (plan.algorithm == Algorithm::Local) return std::unique_ptr<SymbolicGraph>(new LocalZoneGraph(sys));
            return std::unique_ptr<SymbolicGraph>(
                    new ZoneGraph(sys, plan.extrapolation, plan.globalBounds, plan.queryAtoms));
        };
        run.parallel.reset(new ParallelSearch(sys, makeGraph, options, plan.threads));
        run.stats = run.parallel->run();
        SearchOptions holder = plan.search;
        holder.cover = Cover::None;
        holder.keepGraph = true;
        run.search.reset(new Search(graph, holder, run.parallel->runToReached()));
    }
    run.settings = plan.settings;
    run.deadlock = plan.deadlock;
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
