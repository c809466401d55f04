// Runs dbm_close a given number of times on the benchmark's random zones of
// one dimension, for counting instructions under callgrind
// (closure_instructions.sh): a figure that does not depend on the machine's
// speed or load.
//
//   closure_count DIM CLOSURES
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dbm/closure.h"
#include "zones.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: closure_count DIM CLOSURES\n");
        return 2;
    }
    const uint32_t dim = (uint32_t)std::atoi(argv[1]);
    const long closures = std::atol(argv[2]);
    if (dim < 2 || dim > 1000 || closures < 1) {
        std::fprintf(stderr, "closure_count: bad arguments\n");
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
