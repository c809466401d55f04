// Memory churn: builds and drops millions of DBMs and federations and shows
// that their storage goes back to the free lists, so that the resident size
// of a long run stays flat once the free lists have grown to the working set.
//
//   churn [--rounds=N] [--warmup=N] [--max-growth-kib=K] [--short] [--help]
//
// Each round works in one dimension (2 to 8, cycling) on fresh random zones:
// it builds federations by union, interns some DBMs, subtracts, intersects,
// delays and reduces, copies handles so that copy on write runs, and keeps a
// few results in a ring of live federations that outlive the round, the way
// a model checker keeps passed zones while it drops the rest. The ring bounds
// what is alive at any time, so after the warm-up nothing should need new
// memory.
//
// It prints the resident size (from /proc/self/statm) at start, after the
// warm-up and after the churn, the free-list counts, and what was built.
// After the churn the ring is dropped and every federation node, federation
// record and interned DBM must be back where it was at start; the exit
// status is 1 when one is not, or when the resident size grew by more than
// --max-growth-kib after the warm-up. --short is the brief pass CI runs.
// Under AddressSanitizer, whose quarantine holds freed memory back, the
// resident size is printed but not checked.
#include <getopt.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbm/allocator.h"
#include "dbm/constraints.h"
#include "dbm/dbm_t.h"
#include "dbm/fed/fed.h"
#include "dbm/fed/ifed.h"
#include "dbm/gen.h"
#include "dbm/idbm.h"

#if defined(__SANITIZE_ADDRESS__)
#define KELVO_CHURN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVO_CHURN_ASAN 1
#endif
#endif
#ifndef KELVO_CHURN_ASAN
#define KELVO_CHURN_ASAN 0
#endif

namespace {

const uint32_t MIN_DIM = 2, MAX_DIM = 8;
const size_t RING = 256;           // federations alive across rounds
const uint32_t MAX_FED_SIZE = 64;  // a result larger than this is not kept

// Returns: the resident size in KiB.
long residentKiB() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = -1;
    std::fclose(f);
    return resident < 0 ? -1 : resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Counts {
    size_t nodesInUse, fedsInUse;
    size_t freeNodes, freeFeds, freeDBMs;
    uint32_t interned;
};

Counts counts() {
    Counts c;
    c.freeNodes = dbm::fdbm_allocator.freeCount();
    c.freeFeds = dbm::ifed_allocator.freeCount();
    c.nodesInUse = dbm::fdbm_allocator.chunkCount() * dbm::fdbm_allocator.getItemsPerChunk() - c.freeNodes;
    c.fedsInUse = dbm::ifed_allocator.chunkCount() * dbm::ifed_allocator.getItemsPerChunk() - c.freeFeds;
    c.freeDBMs = 0;
    for (uint32_t d = 0; d <= MAX_DIM; ++d) c.freeDBMs += dbm::dbm_allocator.freeCount(d);
    c.interned = dbm::dbm_table.nbEntries;
    return c;
}

void printFreeLists(const char* when) {
    Counts c = counts();
    std::printf("%-13s free DBM records by dimension:", when);
    for (uint32_t d = 1; d <= MAX_DIM; ++d) std::printf(" %u:%u", d, dbm::dbm_allocator.freeCount(d));
    std::printf("\n%-13s free nodes %zu (in use %zu), free federation records %zu (in use %zu), "
                "interned DBMs %u\n",
                "", c.freeNodes, c.nodesInUse, c.freeFeds, c.fedsInUse, c.interned);
}

struct Tally {
    uint64_t dbms = 0;      // DBMs built from matrices
    uint64_t produced = 0;  // DBMs in the results of subtractions and unions
    uint64_t feds = 0;      // federation handles made
};

// A fresh random zone of dimension dim as a handle.
dbm::dbm_t randomDBM(uint32_t dim, std::vector<int32_t>& m, Tally& t) {
    dbm_generate(m.data(), dim, 40);
    ++t.dbms;
    return dbm::dbm_t(m.data(), dim);
}

// One round in dimension dim; results may replace entries of the ring.
void round(uint32_t r, std::vector<dbm::fed_t>& ring, Tally& t) {
    const uint32_t dim = MIN_DIM + r % (MAX_DIM - MIN_DIM + 1);
    static std::vector<int32_t> m(MAX_DIM * MAX_DIM);

    dbm::fed_t a(dim), b(dim);
    t.feds += 2;
    for (int k = 0; k < 5; ++k) {
        dbm::dbm_t d = randomDBM(dim, m, t);
        if (k % 2) d.intern();  // equal zones then share one record
        a |= d;
    }
    for (int k = 0; k < 3; ++k) b |= randomDBM(dim, m, t);
    b.intern();

    // Copy on write: c shares a's record until the subtraction changes it.
    dbm::fed_t c(a);
    ++t.feds;
    c -= b;
    t.produced += c.size();

    dbm::fed_t u(b);
    ++t.feds;
    u.up();
    dbm::fed_t tmp(a);
    ++t.feds;
    u.unionWith(tmp);  // moves tmp's DBMs; a keeps its own
    t.produced += u.size();

    // A convex intersection and a constraint on the way.
    dbm::dbm_t x = randomDBM(dim, m, t);
    dbm::dbm_t y = randomDBM(dim, m, t);
    x &= y;
    if (x.constrain(1, 0, encb_make(30, 0))) u |= x;

    // Reductions rewrite the record in place, here while c may share it.
    dbm::fed_t shared(u);
    ++t.feds;
    if (r % 2) u.ifed()->dbmList.mergeReduce(dim);
    else u.expensiveReduce();

    const size_t slot = (r * 7u) % RING;
    if (c.size() <= MAX_FED_SIZE) ring[slot] = c;
    if (r % 3 == 0 && u.size() <= MAX_FED_SIZE) ring[(slot + 1) % RING] = u;
    // Occasionally drop a slot to the empty federation of another dimension.
    if (r % 11 == 0) ring[(slot + 2) % RING].setDimension(1 + r % MAX_DIM);
}

// A whole number for option name, at least lo; false (with a message) for
// anything else.
bool parseCount(const char* name, const char* text, long lo, long* out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < lo) {
        std::fprintf(stderr, "churn: --%s needs a whole number of at least %ld, not '%s'\n", name, lo, text);
        return false;
    }
    *out = v;
    return true;
}

void usage(FILE* out) {
    std::fprintf(out,
                 "usage: churn [options]\n"
                 "Builds and drops DBMs and federations and checks that their storage returns to the\n"
                 "free lists. Exit status 1 when it does not or the resident size grew too much.\n"
                 "  --rounds=N          rounds of work (default 400000)\n"
                 "  --warmup=N          rounds before the resident size is taken as the base (default 20000)\n"
                 "  --max-growth-kib=K  allowed growth of the resident size after the warm-up (default 2048)\n"
                 "  --short             20000 rounds after a warm-up of 4000 (what CI runs)\n"
                 "  -h, --help          this text\n");
}

}  // namespace

int main(int argc, char** argv) {
    long rounds = 400000, warmup = 20000, maxGrowthKiB = 2048;
    enum { ROUNDS = 256, WARMUP, MAX_GROWTH, SHORT };
    static const option longOptions[] = {
            {"rounds", required_argument, nullptr, ROUNDS},
            {"warmup", required_argument, nullptr, WARMUP},
            {"max-growth-kib", required_argument, nullptr, MAX_GROWTH},
            {"short", no_argument, nullptr, SHORT},
            {"help", no_argument, nullptr, 'h'},
            {nullptr, 0, nullptr, 0},
    };
    int c;
    bool argsOk = true;
    while (argsOk && (c = getopt_long(argc, argv, "h", longOptions, nullptr)) != -1) {
        switch (c) {
            case ROUNDS: argsOk = parseCount("rounds", optarg, 1, &rounds); break;
            case WARMUP: argsOk = parseCount("warmup", optarg, 0, &warmup); break;
            case MAX_GROWTH: argsOk = parseCount("max-growth-kib", optarg, 0, &maxGrowthKiB); break;
            case SHORT:
                rounds = 20000;
                warmup = 4000;
                break;
            case 'h': usage(stdout); return 0;
            default: argsOk = false; break;  // getopt_long said what was wrong
        }
    }
    if (argsOk && optind < argc) {
        std::fprintf(stderr, "churn: unexpected argument '%s'\n", argv[optind]);
        argsOk = false;
    }
    if (!argsOk) {
        std::fprintf(stderr, "Try 'churn --help'.\n");
        return 2;
    }

    std::srand(12345);
    const Counts start = counts();
    const long rssStart = residentKiB();

    Tally t;
    // The ring outlives the rounds; it is released before the final counts.
    {
        std::vector<dbm::fed_t> ring(RING);
        for (long r = 0; r < warmup; ++r) round((uint32_t)r, ring, t);
        const long rssWarm = residentKiB();
        const Tally warm = t;
        for (long r = warmup; r < warmup + rounds; ++r) round((uint32_t)r, ring, t);
        const long rssChurn = residentKiB();

        std::printf("rounds: %ld warm-up + %ld churn, dimensions %u to %u\n", warmup, rounds, MIN_DIM, MAX_DIM);
        std::printf("built: %" PRIu64 " DBMs from matrices, %" PRIu64 " DBMs in results, %" PRIu64
                    " federation handles (churn alone: %" PRIu64 ", %" PRIu64 ", %" PRIu64 ")\n",
                    t.dbms, t.produced, t.feds, t.dbms - warm.dbms, t.produced - warm.produced,
                    t.feds - warm.feds);
        std::printf("resident KiB: start %ld, after warm-up %ld, after churn %ld (growth %+ld)\n", rssStart,
                    rssWarm, rssChurn, rssChurn - rssWarm);
        printFreeLists("ring alive:");

        if (rssStart < 0 || rssWarm < 0 || rssChurn < 0) {
            std::printf("FAIL: /proc/self/statm unreadable\n");
            return 1;
        }
        if (!KELVO_CHURN_ASAN && rssChurn - rssWarm > maxGrowthKiB) {
            std::printf("FAIL: resident size grew by %ld KiB after warm-up (limit %ld)\n", rssChurn - rssWarm,
                        maxGrowthKiB);
            return 1;
        }
    }

    const Counts end = counts();
    printFreeLists("all dropped:");
    bool ok = true;
    if (end.nodesInUse != start.nodesInUse) {
        std::printf("FAIL: %zd federation nodes not returned\n", (ssize_t)(end.nodesInUse - start.nodesInUse));
        ok = false;
    }
    if (end.fedsInUse != start.fedsInUse) {
        std::printf("FAIL: %zd federation records not returned\n", (ssize_t)(end.fedsInUse - start.fedsInUse));
        ok = false;
    }
    if (end.interned != start.interned) {
        std::printf("FAIL: %d interned DBMs still linked\n", (int)(end.interned - start.interned));
        ok = false;
    }
    dbm::cleanUp();
    std::printf("resident KiB after cleanUp: %ld\n", residentKiB());
    if (ok) std::printf("OK: memory returned to the free lists\n");
    return ok ? 0 : 1;
}
