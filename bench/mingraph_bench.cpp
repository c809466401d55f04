// Minimal constraint graphs and their compact encodings on the benchmark's
// random zones.
//
//   mingraph_bench [--dims=3,5,10,20,40,100] [--budget=SECONDS] [--zones=N] [--smoke] [--help]
//
// For each dimension it prints the median ns of dbm_analyzeForMinDBM, of
// dbm_writeToMinDBMWithOffset with minimize and try16 set, and of
// dbm_readFromMinDBM, with the mean encoding size in words against the
// matrix size. Before timing, every round trip is checked; a zone that does
// not come back is printed and makes the exit status 1.
//
// --smoke is a very short pass over dimensions 3 and 5, for CI: it checks
// that everything runs and agrees, and its figures mean nothing.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/bitstring.h"
#include "dbm/mingraph.h"
#include "dbm/mingraph_read.h"
#include "dbm/mingraph_write.h"
#include "harness.h"
#include "zones.h"

namespace {

// Hands out one reusable array big enough for any encoding of the run.
struct Arena {
    std::vector<int32_t> words;
    static int32_t* allocate(uint32_t size, void* context) {
        auto* self = static_cast<Arena*>(context);
        if (self->words.size() < size) self->words.resize(size);
        return self->words.data();
    }
    allocator_t get() { return allocator_t{this, &Arena::allocate, nullptr}; }
};

volatile uint32_t g_sink;

struct Options {
    std::vector<uint32_t> dims{3, 5, 10, 20, 40, 100};
    double budget = 0.2;
    std::size_t zones = 16;
};

Options parse(int argc, char** argv) {
    Options o;
    const std::vector<bench::Option> options = {
            {"dims", "D,D,...", "dimensions, each 3 .. 1000 (default 3,5,10,20,40,100)",
             [&](const char* v) { o.dims = bench::parseDims(v, 3, 1000); }},
            {"budget", "SECONDS", "timed work per figure (default 0.2)",
             [&](const char* v) { o.budget = bench::parseNumber(v, 0); }},
            {"zones", "N", "random zones per dimension (default 16)",
             [&](const char* v) { o.zones = (std::size_t)bench::parseWhole(v, 1, 1000000); }},
            {"smoke", nullptr, "a very short pass over dimensions 3 and 5 (for CI; figures mean nothing)",
             [&](const char*) {
                 o.dims = {3, 5};
                 o.budget = 0.001;
                 o.zones = 4;
             }},
    };
    const char* usage =
            "usage: mingraph_bench [options]\n"
            "Minimal constraint graphs and their compact encodings: median ns of the analysis,\n"
            "the write and the read, and the encoding size. Exit status 1 when a zone does not\n"
            "come back from its encoding.";
    bench::parseOptionsWithoutOperands(argc, argv, "mingraph_bench", usage, options);
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    const bench::Budget budget{o.budget, 256};
    int status = 0;

    std::printf("minimal graphs and compact encodings, median ns/op; %zu random zones per dimension\n\n",
                o.zones);
    std::printf("| dim | analysis | encode | decode | words (matrix) |\n");
    std::printf("|---|---|---|---|---|\n");
    for (uint32_t dim : o.dims) {
        const bench::ZoneSet set = bench::makeZones(dim, o.zones, true, 1000 * dim);
        const std::size_t n = set.zones.size();
        const uint32_t nwords = bits_words(dim * dim);
        std::vector<uint32_t> bits(nwords);
        std::vector<std::vector<int32_t>> encodings;
        std::vector<int32_t> back(dim * dim);
        Arena arena;
        double words = 0;
        for (const bench::Zone& z : set.zones) {
            const int32_t* enc = dbm_writeToMinDBMWithOffset(z.closed.data(), dim, 1, 1, arena.get(), 0);
            const uint32_t size = dbm_getSizeOfMinDBM(enc, 0);
            encodings.emplace_back(enc, enc + size);
            words += size;
            if (!dbm_readFromMinDBM(back.data(), dim, enc, 0) || back != z.closed) {
                std::fprintf(stderr, "mingraph_bench: dim %u: the round trip changed a zone\n", dim);
                status = 1;
            }
        }
        auto none = [](std::size_t) {};
        const double analysis = bench::measure(budget, none, [&](std::size_t k) {
            g_sink = dbm_analyzeForMinDBM(set.zones[k % n].closed.data(), dim, bits.data());
        });
        const double encode = bench::measure(budget, none, [&](std::size_t k) {
            g_sink = (uint32_t)dbm_writeToMinDBMWithOffset(set.zones[k % n].closed.data(), dim, 1, 1,
                                                           arena.get(), 0)[0];
        });
        const double decode = bench::measure(budget, none, [&](std::size_t k) {
            g_sink = (uint32_t)dbm_readFromMinDBM(back.data(), dim, encodings[k % n].data(), 0);
        });
        std::printf("| %u | %.0f | %.0f | %.0f | %.1f (%u) |\n", dim, analysis, encode, decode,
                    words / (double)n, dim * dim);
        std::fflush(stdout);
    }
    return status;
}
