// kelvo next to the Parma Polyhedra Library on the same random zones.
//
//   kelvo_bench [--dims=3,5,10,20,40] [--ops=closure,reset,...]
//               [--budget=SECONDS] [--cap=SECONDS] [--zones=N] [--smoke] [--help]
//
// For each operation and dimension it prints kelvo's median ns per operation
// on non-strict zones and on zones with strict and non-strict bounds, the
// peer's figure on the non-strict zones, their ratio (peer / kelvo, so larger
// means kelvo is faster) and, for closure, a hand-vectorised reference
// closure. The federation rows subtract a federation of up to two DBMs from
// another and test exactly whether a federation covers another that no single
// DBM of it includes; their peer is PPL's Pointset_Powerset<NNC_Polyhedron>
// (difference_assign, geometrically_covers). The peer runs in a child process
// that is stopped after --cap seconds ("> cap"). Before timing, every result of both libraries is checked
// to agree; a disagreement is printed and makes the exit status 1.
//
// --smoke is a very short pass over dimensions 3 and 5, for CI: it checks
// that everything runs and agrees, and its figures mean nothing.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness.h"
#include "reference_closure.h"
#include "zones.h"

namespace {

struct Options {
    std::vector<uint32_t> dims{3, 5, 10, 20, 40};
    std::vector<bench::Op> ops{std::begin(bench::ALL_OPS), std::end(bench::ALL_OPS)};
    double budget = 0.2;
    double cap = 10;
    std::size_t zones = 16;
};

Options parse(int argc, char** argv) {
    Options o;
    const std::vector<bench::Option> options = {
            {"dims", "D,D,...", "dimensions (clocks + 1), each 2 .. 1000 (default 3,5,10,20,40)",
             [&](const char* v) { o.dims = bench::parseDims(v, 2, 1000); }},
            {"ops", "OP,OP,...", "operations (default all): see the list above",
             [&](const char* v) {
                 o.ops.clear();
                 for (const char* end; *v != '\0'; v = *end == ',' ? end + 1 : end) {
                     end = std::strchr(v, ',');
                     if (end == nullptr) end = v + std::strlen(v);
                     const std::string name(v, end);
                     bool known = false;
                     for (bench::Op op : bench::ALL_OPS) {
                         if (name == bench::opKey(op)) {
                             o.ops.push_back(op);
                             known = true;
                         }
                     }
                     if (!known) throw std::invalid_argument("unknown operation '" + name + "'");
                 }
             }},
            {"budget", "SECONDS", "timed work per figure (default 0.2)",
             [&](const char* v) { o.budget = bench::parseNumber(v, 0); }},
            {"cap", "SECONDS", "wall-clock cap of the peer per figure (default 10)",
             [&](const char* v) { o.cap = bench::parseNumber(v, 0.001); }},
            {"zones", "N", "random zones per dimension (default 16)",
             [&](const char* v) { o.zones = (std::size_t)bench::parseWhole(v, 1, 1000000); }},
            {"smoke", nullptr, "a very short pass over dimensions 3 and 5 (for CI; figures mean nothing)",
             [&](const char*) {
                 o.dims = {3, 5};
                 o.budget = 0.001;
                 o.cap = 20;
                 o.zones = 4;
             }},
    };
    std::string usage =
            "usage: kelvo_bench [options]\n"
            "kelvo next to the Parma Polyhedra Library on the same random zones: median ns per\n"
            "operation, the peer's figure, their ratio and, for closure, a reference closure.\n"
            "Exit status 1 when the two libraries disagree on a result.\n\n"
            "operations:";
    for (bench::Op op : bench::ALL_OPS) usage += std::string(" ") + bench::opKey(op);
    bench::parseOptionsWithoutOperands(argc, argv, "kelvo_bench", usage.c_str(), options);
    return o;
}

std::string ns(double x) {
    char buf[32];
    if (x < 0) return "-";
    if (x < 100) {
        std::snprintf(buf, sizeof buf, "%.1f", x);
    } else if (x < 1e7) {
        std::snprintf(buf, sizeof buf, "%.0f", x);
    } else {
        std::snprintf(buf, sizeof buf, "%.2g", x);
    }
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    const bench::Budget budget{o.budget, 256};
    int status = 0;

    std::printf("kelvo vs PPL (BD_Shape<int32_t>; Pointset_Powerset<NNC_Polyhedron> for the fed rows), "
                "median ns/op; %zu random zones per dimension; "
                "reference closure: %s; peer cap %.3g s\n\n",
                o.zones, bench::referenceClosureName(), o.cap);
    std::printf("| operation | dim | kelvo | kelvo mixed | PPL | PPL / kelvo | reference |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (bench::Op op : o.ops) {
        for (uint32_t dim : o.dims) {
            const bench::ZoneSet weak = bench::makeZones(dim, o.zones, false, 1000 * dim);
            const bench::ZoneSet mixed = bench::makeZones(dim, o.zones, true, 1000 * dim);
            const double mine = bench::measureKelvo(op, weak, budget);
            const double mineMixed = bench::measureKelvo(op, mixed, budget);

            std::string peer = "-", ratio = "-", reference = "-";
            const bench::Capped c =
                bench::runCapped(o.cap, [&] { return bench::measurePeer(op, weak, budget); });
            if (c.kind == bench::Capped::OVER_CAP) {
                peer = "> cap";
                ratio = "> " + ns(o.cap * 1e9 / mine);
            } else if (c.kind == bench::Capped::FAILED) {
                std::fprintf(stderr, "kelvo_bench: %s\n", c.error.c_str());
                peer = "FAILED";
                status = 1;
            } else if (c.ns >= 0) {
                peer = ns(c.ns);
                char buf[32];
                std::snprintf(buf, sizeof buf, "%.1f", c.ns / mine);
                ratio = buf;
            }
            if (op == bench::Op::CLOSURE) {
                try {
                    reference = ns(bench::measureReferenceClosure(weak, budget));
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "kelvo_bench: %s\n", e.what());
                    reference = "FAILED";
                    status = 1;
                }
            }
            std::printf("| %s | %u | %s | %s | %s | %s | %s |\n", bench::opName(op), dim, ns(mine).c_str(),
                        ns(mineMixed).c_str(), peer.c_str(), ratio.c_str(), reference.c_str());
            std::fflush(stdout);
        }
    }
    return status;
}
