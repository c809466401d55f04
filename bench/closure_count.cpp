// Runs dbm_close a given number of times on the benchmark's random zones of
// one dimension, for counting instructions under callgrind
// (closure_instructions.sh): a figure that does not depend on the machine's
// speed or load.
//
//   closure_count DIM CLOSURES   (closure_count --help)
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <stdexcept>

#include "dbm/closure.h"
#include "harness.h"
#include "zones.h"

int main(int argc, char** argv) {
    const int first = bench::parseOptions(argc, argv, "closure_count",
                                          "usage: closure_count DIM CLOSURES\n"
                                          "Runs dbm_close CLOSURES times on random zones of dimension DIM\n"
                                          "(2 .. 1000) and prints how many were non-empty.",
                                          {});
    if (argc - first != 2) {
        std::fprintf(stderr, "closure_count: DIM and CLOSURES expected\nTry 'closure_count --help'.\n");
        return 2;
    }
    uint32_t dim;
    long closures;
    try {
        dim = (uint32_t)bench::parseWhole(argv[first], 2, 1000);
        closures = bench::parseWhole(argv[first + 1], 1, 1L << 40);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "closure_count: %s\n", e.what());
        return 2;
    }
    const bench::ZoneSet set = bench::makeZones(dim, 16, false, 1000 * dim);
    bench::Matrix m(dim * dim);
    int nonEmpty = 0;
    for (long c = 0; c < closures; ++c) {
        const bench::Matrix& loose = set.zones[(std::size_t)c % set.zones.size()].loose;
        std::memcpy(m.data(), loose.data(), loose.size() * sizeof(int32_t));
        nonEmpty += dbm_close(m.data(), dim);
    }
    std::printf("%d\n", nonEmpty);
    return 0;
}
