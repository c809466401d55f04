// Federation reductions on two families of random federations.
//
//   fed_reduce_bench [--dims=3,5,10] [--budget=SECONDS] [--smoke] [--help]
//
// "holes": a box minus a few random zones, a non-convex union cut into many
// DBMs. "tiled": a box cut into pieces by subtracting random zones and adding
// back their parts inside the box, so that the union is the box itself and
// every reduction can aim at one DBM. For each dimension and family it prints
// the median ns of each reduction, run on a fresh copy of the list, and the
// number of DBMs before and after it. Before timing, every result is checked
// to hold the same valuations as the input (exact inclusion both ways); a
// reduction that changes them makes the exit status 1.
//
// --smoke is a very short pass for CI; its figures mean nothing.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "dbm/closure.h"
#include "dbm/fed/fed.h"
#include "harness.h"

namespace {

using dbm::dbm_t;
using dbm::fdbm_t;
using dbm::fed_t;

struct Options {
    std::vector<uint32_t> dims{3, 5, 10};
    double budget = 0.2;
    uint32_t holes = 4;
};

Options parse(int argc, char** argv) {
    Options o;
    const std::vector<bench::Option> options = {
            {"dims", "D,D,...", "dimensions, each 2 .. 64 (default 3,5,10)",
             [&](const char* v) { o.dims = bench::parseDims(v, 2, 64); }},
            {"budget", "SECONDS", "timed work per figure (default 0.2)",
             [&](const char* v) { o.budget = bench::parseNumber(v, 0); }},
            {"smoke", nullptr, "a very short pass (for CI; figures mean nothing)",
             [&](const char*) {
                 o.dims = {3, 4};
                 o.budget = 0.001;
                 o.holes = 2;
             }},
    };
    const char* usage =
            "usage: fed_reduce_bench [options]\n"
            "Federation reductions on random federations: median ns of each reduction and the\n"
            "DBMs before and after. Exit status 1 when a reduction changes the valuations.";
    bench::parseOptionsWithoutOperands(argc, argv, "fed_reduce_bench", usage, options);
    return o;
}

// The box 0 <= xi <= side for every clock.
dbm_t box(uint32_t dim, int32_t side) {
    std::vector<int32_t> m(dim * dim);
    dbm_init(m.data(), dim);
    for (uint32_t i = 1; i < dim; ++i) dbm_constrain1(m.data(), dim, i, 0, encb_make(side, false));
    return dbm_t(m.data(), dim);
}

// A random zone inside [0, side]^n: a box around a random point with one or
// two diagonal bounds.
dbm_t randomZone(std::mt19937& rng, uint32_t dim, int32_t side) {
    std::uniform_int_distribution<int32_t> corner(0, side), width(1, side / 2);
    std::uniform_int_distribution<uint32_t> clock(1, dim - 1);
    for (;;) {
        std::vector<int32_t> m(dim * dim);
        dbm_init(m.data(), dim);
        bool ok = true;
        for (uint32_t i = 1; i < dim && ok; ++i) {
            const int32_t lo = corner(rng);
            ok = dbm_constrain1(m.data(), dim, 0, i, encb_make(-lo, false)) &&
                 dbm_constrain1(m.data(), dim, i, 0, encb_make(lo + width(rng), false));
        }
        for (int d = 0; d < 2 && ok && dim > 2; ++d) {
            const uint32_t i = clock(rng), j = clock(rng);
            if (i != j) ok = dbm_constrain1(m.data(), dim, i, j, encb_make(width(rng) - side / 4, rng() % 2 == 0));
        }
        if (ok) return dbm_t(m.data(), dim);
    }
}

fed_t holes(std::mt19937& rng, uint32_t dim, uint32_t count) {
    fed_t f(box(dim, 20));
    for (uint32_t k = 0; k < count; ++k) f -= randomZone(rng, dim, 20);
    return f;
}

fed_t tiled(std::mt19937& rng, uint32_t dim, uint32_t count) {
    const dbm_t whole = box(dim, 20);
    fed_t f(whole);
    for (uint32_t k = 0; k < count; ++k) {
        dbm_t z = randomZone(rng, dim, 20);
        f -= z;
        z &= whole.getDBM();
        if (!z.isEmpty()) f.append(fdbm_t::create(z, nullptr));
    }
    return f;
}

// A new record holding the same DBM handles, in the same order.
fed_t freshCopy(const fed_t& f) {
    std::vector<dbm_t> v;
    for (const dbm_t& d : f) v.push_back(d);
    fed_t out(f.getDimension());
    for (size_t k = v.size(); k-- > 0;) out.append(fdbm_t::create(v[k], nullptr));
    return out;
}

struct Reduction {
    const char* name;
    std::function<void(fed_t&)> run;
};

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    const bench::Budget budget{o.budget, 64};
    const std::vector<Reduction> reductions = {
        {"reduce", [](fed_t& f) { f.ifed()->dbmList.reduce(f.getDimension()); }},
        {"mergeReduce", [](fed_t& f) { f.ifed()->dbmList.mergeReduce(f.getDimension()); }},
        {"expensiveReduce", [](fed_t& f) { f.expensiveReduce(); }},
        {"convexReduce", [](fed_t& f) { f.convexReduce(); }},
        {"expensiveConvexReduce", [](fed_t& f) { f.expensiveConvexReduce(); }},
        {"partitionReduce", [](fed_t& f) { f.partitionReduce(); }},
    };
    int status = 0;

    std::printf("federation reductions, median ns/op (DBMs after); %u zones cut out or in\n\n", o.holes);
    std::printf("| dim | family | DBMs |");
    for (const Reduction& r : reductions) std::printf(" %s |", r.name);
    std::printf("\n|---|---|---|");
    for (size_t k = 0; k < reductions.size(); ++k) std::printf("---|");
    std::printf("\n");

    for (uint32_t dim : o.dims) {
        std::mt19937 rng(31 * dim);
        for (int family = 0; family < 2; ++family) {
            const fed_t input = family == 0 ? holes(rng, dim, o.holes) : tiled(rng, dim, o.holes);
            std::printf("| %u | %s | %u |", dim, family == 0 ? "holes" : "tiled", input.size());
            for (const Reduction& r : reductions) {
                fed_t check = freshCopy(input);
                r.run(check);
                if (!check.isSubtractionEmpty(input) || !input.isSubtractionEmpty(check)) {
                    std::fprintf(stderr, "fed_reduce_bench: %s changed the valuations (dim %u)\n", r.name, dim);
                    status = 1;
                }
                std::vector<fed_t> slots(budget.maxBatch, fed_t(dim));
                const double ns = bench::measure(
                    budget, [&](std::size_t k) { slots[k] = freshCopy(input); },
                    [&](std::size_t k) { r.run(slots[k]); });
                std::printf(" %.0f (%u) |", ns, check.size());
                std::fflush(stdout);
            }
            std::printf("\n");
        }
    }
    return status;
}
